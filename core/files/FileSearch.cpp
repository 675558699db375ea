/*
 * Reads and writes the file search options in user defaults, with a fallback for absent values,
 * and upgrades rule lists stored by earlier versions. No state is held here: migrateRules loads
 * the list through rules() and stores it through setRules() only if a step changed it.
 */
#include "core/files/FileSearch.h"

#include <cmath>

#include "core/files/FileSearchSettings.h"

namespace kivo::FileSearch {

bool isEnabled(const platform::UserDefaults& d) { return d.boolean(enabledKey).value_or(true); }
void setEnabled(bool on, platform::UserDefaults& d) { d.set(enabledKey, on); }
bool showsFilesInList(const platform::UserDefaults& d) { return d.boolean(inListKey).value_or(true); }
void setShowsFilesInList(bool on, platform::UserDefaults& d) { d.set(inListKey, on); }
bool isPrefixEnabled(const platform::UserDefaults& d) { return d.boolean(prefixEnabledKey).value_or(false); }
void setPrefixEnabled(bool on, platform::UserDefaults& d) { d.set(prefixEnabledKey, on); }

std::string prefix(const platform::UserDefaults& d) { return storedPrefix(prefixKey, defaultPrefix, d); }

bool setPrefix(std::string_view text, platform::UserDefaults& d) {
  // Refuses the emoji prefix in force, stored or default, before anything is written, so the two
  // cannot be set equal here.
  if (text == storedPrefix(emojiPrefixKey, defaultEmojiPrefix, d)) return false;
  return storePrefix(text, prefixKey, d);
}

std::vector<FileIndexRule> rules(const platform::UserDefaults& d, std::string_view home) {
  std::optional<platform::PlistValue> stored = d.object(rulesKey);
  // Only an absent value gives the defaults; a stored empty list stays empty, so removed folders
  // do not come back.
  if (!stored) return FileIndexRule::defaults(home);
  return FileSearchRules::fromPropertyList(*stored);
}

std::vector<FileIndexRule> rules(const platform::UserDefaults& d) { return rules(d, ruleHome()); }

void setRules(const std::vector<FileIndexRule>& list, platform::UserDefaults& d) {
  d.set(rulesKey, FileIndexRule::dictionaries(list));
}

bool migrateRules(platform::UserDefaults& d, std::string_view home) {
  std::int64_t version = 0;
  if (std::optional<platform::PlistValue> v = d.object(rulesVersionKey)) {
    // A real is range-checked first because casting one that does not fit is undefined; 1.9
    // becomes 1, and any other type leaves 0.
    if (const auto* i = v->integer()) version = *i;
    else if (const auto* r = v->real(); r && std::isfinite(*r) && *r > -9.2e18 && *r < 9.2e18)
      version = static_cast<std::int64_t>(*r);
  }
  if (version > 2) return false;
  // Written before the early returns, so false means the list is unchanged, not that nothing was
  // stored.
  d.set(rulesVersionKey, rulesVersion);
  if (!d.hasObject(rulesKey)) return false;
  const std::vector<FileIndexRule> before = rules(d, home);
  if (before.empty()) return false;
  std::vector<FileIndexRule> list = before;
  std::vector<FileIndexRule> standard = FileIndexRule::defaults(home);

  if (version == 0) {
    // A list from the first version kept the synced drive without the apps' folders beside it.
    // Only such a list gains them: the folders of this system's own lists are the desktop's.
    const std::string drive = FileIndexRule::iCloudDrivePath(home);
    const FileIndexRule appFolders(FileIndexRule::iCloudAppFolders(home), FileIndexRule::unlimited,
                                   FileTypeCollection::everything, FileIndexRule::standardSkips(),
                                   std::string("Documents"));
    bool present = false;
    bool hasDrive = false;
    for (const FileIndexRule& r : list) {
      if (r.folder == appFolders.folder && r.childRoot == std::optional<std::string>("Documents")) present = true;
      if (r.folder == drive) hasDrive = true;
    }
    if (!present && hasDrive) {
      auto at = list.end();
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->folder == drive) {
          at = it + 1;
          break;
        }
      }
      if (at == list.end()) {
        for (auto it = list.begin(); it != list.end(); ++it) {
          if (!it->isWatchable(home)) {
            at = it;
            break;
          }
        }
      }
      list.insert(at, appFolders);
    }
  }
  if (version <= 1) {
    for (FileIndexRule& r : list) {
      // Matches only the untouched old home rule, so an edited one stays. This must run before the
      // skip names are added below, or the empty-skip test would fail.
      if (r.folder == home && r.subfolderLevels == 0 && r.types == FileTypeCollection::folders && r.skip.empty() &&
          !r.childRoot) {
        // Replaced in place to keep its rank, as the first rule reaching a path wins; relies on
        // the defaults ending with the home rule.
        r = standard.back();  // the home's first two levels of folders
        break;
      }
    }
  }
  for (FileIndexRule& r : list) {
    for (const std::string& name : FileIndexRule::standardSkips()) {
      // Compared without regard to case: a stored "Build" would keep a standard "build" from being
      // added beside it.
      if (!r.skips(name)) r.skip.insert(name);
    }
  }
  if (list == before) return false;
  setRules(list, d);
  return true;
}

bool migrateRules(platform::UserDefaults& d) { return migrateRules(d, ruleHome()); }

}  // namespace kivo::FileSearch
