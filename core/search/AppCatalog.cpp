/*
 * Scans application folders into a map keyed by path, then turns that map into a list sorted by
 * name. The entry point is build: it calls walk for each folder, prunes the name cache to the
 * paths found, lays the extra entries over the map and sorts last. On its way down, walk consults
 * the per-app preferences and resolves a bundle's names afresh when the cached ones no longer fit.
 */
#include "core/search/AppCatalog.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Folders.h"

namespace kivo {

std::optional<FileStat> readFileStat(const std::string& path) {
  struct stat facts{};
  if (::stat(path.c_str(), &facts) != 0) {
    return std::nullopt;
  }
  // Near 1.7e9 seconds a double resolves about a quarter of a microsecond, so the nanoseconds are
  // rounded. An unchanged file time gives the same rounded value, which the date comparison in
  // walk depends on.
  double unixSeconds = static_cast<double>(facts.st_mtim.tv_sec) + static_cast<double>(facts.st_mtim.tv_nsec) / 1e9;
  return FileStat{platform::Dates::fromUnixSeconds(unixSeconds), S_ISDIR(facts.st_mode)};
}

namespace AppCatalog {

std::vector<std::string> appFolders() {
  return {"/Applications", "/System/Applications", "/System/Library/CoreServices/Applications",
          platform::Folders::home().string() + "/Applications"};
}

std::vector<AppEntry> extraEntries() {
  // Made at each call: the home is the one the environment names now.
  return {AppEntry("Finder", finderPath, Opening::path(platform::Folders::home().string()), platform::Dates::distantPast)};
}

platform::PlistDate modificationDate(const std::string& path) {
  auto facts = readFileStat(path);
  return facts ? facts->modified : platform::Dates::distantPast;
}

void walk(const std::string& folder, int level, int depth, std::map<std::string, AppEntry>& results,
          const AppPreferences& preferences, const std::vector<std::string>& preferredLanguages, AppNameCache& names,
          platform::FileManager& files) {
  // Levels count from 1: with a depth of 3, /Applications/A/B/X.app is found, but the folder
  // /Applications/A/B/C is not listed. Folder links are followed, so this limit also ends a walk
  // through a link that points back up.
  if (level > depth) {
    return;
  }
  auto items = files.list(folder);
  if (!items) {
    return;
  }
  for (const auto& item : *items) {
    std::string path = folder + "/" + item.name;
    auto facts = readFileStat(path);
    if (!facts || !facts->isDirectory) {
      continue;
    }
    if (!item.name.ends_with(".app")) {
      walk(path, level + 1, depth, results, preferences, preferredLanguages, names, files);
      continue;
    }
    std::string bundleName = item.name.substr(0, item.name.size() - 4);
    AppPreference preference = preferences.preference(path);
    // Tested before any name is resolved, so a switched-off app costs no bundle reads. Its path
    // stays out of the results, and build therefore drops its cached names too.
    if (!preference.isEnabled) {
      continue;
    }
    AppNames resolved;
    auto cached = names.lookup(path);
    // Both must match: a changed language list makes the names stale even when the bundle's date
    // has not moved.
    if (cached && cached->modified == facts->modified && cached->languages == preferredLanguages) {
      resolved = cached->names;
    } else {
      // Resolved outside the cache's lock; a concurrent walk may store the same names too.
      resolved = AppNames::resolve(path, bundleName, preferredLanguages);
      names.store(path, {facts->modified, preferredLanguages, resolved});
    }
    std::vector<std::string> aliases;
    if (resolved.english != resolved.shown) aliases.push_back(resolved.english);
    if (!preference.alias.empty()) aliases.push_back(preference.alias);
    results.insert_or_assign(path, AppEntry(resolved.shown, path, Opening::path(path), facts->modified, aliases));
  }
}

std::vector<AppEntry> build(const std::vector<std::string>& folders, int depth, const std::vector<AppEntry>& extras,
                            const AppPreferences& preferences, const std::vector<std::string>& preferredLanguages,
                            AppNameCache& names, platform::FileManager& files) {
  std::map<std::string, AppEntry> results;
  for (const auto& folder : folders) {
    walk(folder, 1, depth, results, preferences, preferredLanguages, names, files);
  }
  // Collected before the extras go in, because walk alone fills the cache and extras have no names
  // there to keep.
  std::set<std::string, std::less<>> found;
  for (const auto& [path, entry] : results) found.insert(path);
  names.keepOnly(found);

  for (const auto& extra : extras) {
    if (!files.fileExists(extra.path)) continue;
    AppPreference preference = preferences.preference(extra.path);
    if (!preference.isEnabled) continue;
    AppEntry entry = extra;
    // The copy takes the date on disk, so a later scan can notice that the extra app changed.
    entry.modified = modificationDate(extra.path);
    if (!preference.alias.empty()) entry.aliases.emplace_back(preference.alias);
    // An extra at the path of a walked bundle replaces it, keeping the extra's own name and
    // opening.
    results.insert_or_assign(entry.path, std::move(entry));
  }

  std::vector<AppEntry> entries;
  entries.reserve(results.size());
  for (auto& [path, entry] : results) entries.push_back(std::move(entry));
  sortByName(entries);
  return entries;
}

void sortByName(std::vector<AppEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const AppEntry& a, const AppEntry& b) {
    auto order = NameKey::compare(a.name, a.nameKey, b.name, b.nameKey);
    if (order != 0) return order < 0;
    return a.path < b.path;
  });
}

// Compares by position, so both lists must be in the same order. The name is checked here because
// entry equality ignores it.
bool entriesDiffer(const std::vector<AppEntry>& a, const std::vector<AppEntry>& b) {
  if (a.size() != b.size()) return true;
  for (std::size_t index = 0; index < a.size(); ++index) {
    if (a[index].path != b[index].path || !(a[index].opens == b[index].opens) ||
        a[index].modified != b[index].modified || a[index].name != b[index].name) {
      return true;
    }
  }
  return false;
}

}  // namespace AppCatalog
}  // namespace kivo
