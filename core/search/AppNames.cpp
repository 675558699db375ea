/*
 * Works out the name an app is shown under and its English name, and keeps the results in a cache
 * guarded by a lock. The path through resolve goes from Info.plist, which decides whether
 * localized names apply at all, to the bundle's language folders, then to the name table and the
 * strings files. Failures along the way leave a simpler name in place instead of stopping. The
 * cache knows nothing of resolving: callers look up, judge whether the entry is still fresh, and
 * store.
 */
#include "core/search/AppNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <unicode/uchar.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

namespace Text = platform::TextServices;

// The order is the priority: a display name beats a bundle name, and within each the macOS variant
// comes first.
constexpr const char* nameKeys[] = {"CFBundleDisplayName-macos", "CFBundleDisplayName", "CFBundleName-macos",
                                    "CFBundleName"};

// The first name key that holds a text; a value of another type counts as absent.
std::optional<std::string> nameOf(const platform::PlistValue& dictionary) {
  for (const char* key : nameKeys) {
    if (const auto* value = dictionary.find(key); value != nullptr && value->string() != nullptr) {
      return *value->string();
    }
  }
  return std::nullopt;
}

// An unreadable file, undecodable bytes and a root that is no dictionary all give none, so callers
// can search the result by key without further checks.
std::optional<platform::PlistValue> readDictionary(const std::filesystem::path& path) {
  auto bytes = platform::defaultFileManager().contents(path);
  if (!bytes) return std::nullopt;
  auto value = platform::PropertyList::decode(*bytes);
  if (!value || value->dictionary() == nullptr) return std::nullopt;
  return value;
}

struct InfoRecord {
  std::optional<std::string> name;
  bool isLocalized = false;
};

std::optional<InfoRecord> readInfo(const std::filesystem::path& path) {
  auto info = readDictionary(path);
  if (!info) return std::nullopt;
  InfoRecord record{nameOf(*info), false};
  // The mere presence of a display name key is enough, whatever its type. A bundle with just
  // CFBundleName and no true flag stays unlocalized, and resolve then uses its file name.
  if (info->find("CFBundleDisplayName-macos") != nullptr || info->find("CFBundleDisplayName") != nullptr) {
    record.isLocalized = true;
  } else if (const auto* flag = info->find("LSHasLocalizedDisplayName"); flag != nullptr && flag->boolean()) {
    record.isLocalized = *flag->boolean();
  }
  return record;
}

// The table's name for each wanted language (none for an empty slot or a missing language).
std::vector<std::optional<std::string>> tableNames(const std::filesystem::path& path,
                                                   const std::vector<std::optional<std::string>>& wanted) {
  // Sized before the table is read, so slot i answers language i even when there is no table.
  std::vector<std::optional<std::string>> names(wanted.size());
  auto table = readDictionary(path);
  if (!table) return names;
  for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
    if (!wanted[slot]) continue;
    if (const auto* entry = table->find(*wanted[slot]); entry != nullptr && entry->dictionary() != nullptr) {
      names[slot] = nameOf(*entry);
    }
  }
  return names;
}

}  // namespace

std::string AppNames::removingFormatCharacters(std::string_view text) {
  // No ASCII character is a format character: most names need no look at ICU's properties.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(text);
  }
  auto scalars = Text::scalars(text);
  // Text without format characters is returned byte for byte, with no round trip through scalars.
  if (std::none_of(scalars.begin(), scalars.end(), [](char32_t c) { return u_charType(c) == U_FORMAT_CHAR; })) {
    return std::string(text);
  }
  std::erase_if(scalars, [](char32_t c) { return u_charType(c) == U_FORMAT_CHAR; });
  return Text::utf8(scalars);
}

std::vector<std::string> AppNames::lprojLanguages(const std::filesystem::path& folder) {
  std::vector<std::string> languages;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return languages;
  constexpr std::string_view ending = ".lproj";
  while (const dirent* item = ::readdir(directory)) {
    std::string_view name = item->d_name;
    // Strictly longer, so an item named just ".lproj" yields no empty language. "en.lproj" has 8
    // characters against 6 and gives "en".
    if (name.size() > ending.size() && name.ends_with(ending)) {
      // Names are bytes; invalid UTF-8 is repaired rather than dropped.
      languages.push_back(Text::utf8(Text::scalars(name.substr(0, name.size() - ending.size()))));
    }
  }
  ::closedir(directory);
  return languages;
}

std::vector<std::optional<std::string>> AppNames::preferredLanguages(
    const std::vector<std::string>& available, const std::vector<std::vector<std::string>>& preferenceLists) {
  std::vector<std::optional<std::string>> chosen;
  // One result is pushed per list even when nothing is available, which lets resolve index the
  // slots by position.
  chosen.reserve(preferenceLists.size());
  for (const auto& list : preferenceLists) {
    chosen.push_back(available.empty() ? std::nullopt : platform::Languages::preferredLocalization(available, list));
  }
  return chosen;
}

AppNames AppNames::resolve(const std::string& path, const std::string& bundleName,
                           const std::vector<std::string>& preferredLanguages) {
  std::string plain = removingFormatCharacters(bundleName);
  AppNames fallback{plain, plain};

  struct stat facts{};
  // Unlike stat, lstat describes the link itself; with stat the link test could not succeed.
  if (::lstat(path.c_str(), &facts) != 0 || S_ISLNK(facts.st_mode)) {
    return fallback;  // a link keeps the link's own name
  }
  std::filesystem::path bundle(path);
  // The name in Info.plist serves twice: compared without regard to case, it tells whether the
  // bundle was renamed, and later it is the last resort for a language without a name. With
  // "Safari" inside, a bundle called "Safari 2" keeps "Safari 2".
  auto info = readInfo(bundle / "Contents" / "Info.plist");
  // A bundle the user renamed keeps the name the user gave it.
  if (!info || !info->isLocalized || !info->name || Text::lowercased(*info->name) != Text::lowercased(bundleName)) {
    return fallback;
  }

  std::filesystem::path resources = bundle / "Contents" / "Resources";
  // Slot 0 is for the user's languages and slot 1 for English; the return at the end relies on
  // this order.
  auto chosen = AppNames::preferredLanguages(lprojLanguages(resources), {preferredLanguages, {"en"}});
  auto fromTable = tableNames(resources / "InfoPlist.loctable", chosen);
  std::vector<std::string> names;
  for (std::size_t slot = 0; slot < chosen.size(); ++slot) {
    // The table wins, then the language's strings file, then Info.plist. If the table covers "de"
    // but not "en", the German name comes from the table and the English one from en.lproj.
    std::optional<std::string> name = fromTable[slot];
    if (!name && chosen[slot]) {
      if (auto strings = readDictionary(resources / (*chosen[slot] + ".lproj") / "InfoPlist.strings")) {
        name = nameOf(*strings);
      }
    }
    names.push_back(removingFormatCharacters(name.value_or(*info->name)));
  }
  return {names[0], names[1]};
}

std::string AppNames::shownName(const std::string& path, const std::vector<std::string>& preferredLanguages) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.ends_with(".app")) name.resize(name.size() - 4);
  return resolve(path, name, preferredLanguages).shown;
}

AppNameCache& AppNameCache::shared() {
  // A local static is initialised once even when several threads arrive together.
  static AppNameCache cache;
  return cache;
}

std::optional<AppNameCache::Entry> AppNameCache::lookup(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(path);
  if (found == entries_.end()) return std::nullopt;
  // Returns a copy, so the caller can go on using the names after the lock is released and another
  // thread replaces or drops the entry.
  return found->second;
}

void AppNameCache::store(const std::string& path, Entry entry) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(path, std::move(entry));
}

void AppNameCache::keepOnly(const std::set<std::string, std::less<>>& paths) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return !paths.contains(entry.first); });
}

std::size_t AppNameCache::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace kivo
