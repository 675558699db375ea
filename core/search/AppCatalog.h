#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/search/AppNames.h"
#include "core/search/AppPreferences.h"
#include "platform/foundation/FileManager.h"

namespace kivo {

// A path's modification date and whether it is a folder (links followed); none when the path
// cannot be examined.
struct FileStat {
  platform::PlistDate modified;
  bool isDirectory = false;
};
std::optional<FileStat> readFileStat(const std::string& path);

// The installed applications the launcher offers.
namespace AppCatalog {

inline constexpr int walkDepth = 3;
inline constexpr const char* finderPath = "/System/Library/CoreServices/Finder.app";

// "/Applications", "/System/Applications", "/System/Library/CoreServices/Applications" and the
// home folder's "Applications".
std::vector<std::string> appFolders();
// Finder, which opens the home folder ($HOME as it is at the call).
std::vector<AppEntry> extraEntries();

// Every application bundle in the folders down to `depth` levels (bundles are never entered),
// named in the user's languages, with the apps switched off left out, the extra entries added
// and the list sorted by name as the file viewer sorts (then by path). Never fails.
std::vector<AppEntry> build(const std::vector<std::string>& folders, int depth, const std::vector<AppEntry>& extras,
                            const AppPreferences& preferences, const std::vector<std::string>& preferredLanguages,
                            AppNameCache& names, platform::FileManager& files);

// Sorts entries by name in the user's locale's standard order (numbers by value: "App 2"
// before "App 10"), equal names by path; stable.
void sortByName(std::vector<AppEntry>& entries);

void walk(const std::string& folder, int level, int depth, std::map<std::string, AppEntry>& results,
          const AppPreferences& preferences, const std::vector<std::string>& preferredLanguages, AppNameCache& names,
          platform::FileManager& files);

// The date of readFileStat, or the distant past.
platform::PlistDate modificationDate(const std::string& path);

// Whether two scans differ in length or, at some index, in path, opening, date or name
// (aliases, haystacks and icons are not compared).
bool entriesDiffer(const std::vector<AppEntry>& a, const std::vector<AppEntry>& b);

}  // namespace AppCatalog
}  // namespace kivo
