/*
 * Finds out which of a fixed table of browsers are present and where each keeps its bookmarks.
 * installedBrowsers() walks the table, picks one candidate path per browser by file name, and
 * keeps it when the identify callback, for which bundleIdentifier() can serve, confirms it.
 * bookmarkFiles() then turns a table row into base folders for the native and sandboxed builds,
 * and filesUnder() expands each base into store paths by format. The returned paths are candidates
 * that may not exist, so a caller has to cope with missing files. The table is constant after its
 * first use; no other state is kept here.
 */
#include "core/sources/BookmarkBrowsers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "core/search/Hashing.h"
#include "platform/foundation/Folders.h"

namespace kivo::Bookmarks {

// Mixes the fields in a fixed order. The desktop entries and the location base are left out
// although equality compares them: equal browsers still hash alike, and two that differ only there
// merely collide.
std::size_t Browser::hash() const {
  std::size_t seed = 0;
  hashAppend(seed, name);
  hashAppend(seed, bundleIdentifier);
  hashAppend(seed, bundleName);
  hashAppend(seed, static_cast<int>(format));
  hashAppend(seed, location);
  hashAppend(seed, needsFullDiskAccess);
  hashAppend(seed, flatpak);
  hashAppend(seed, snap);
  return seed;
}

// Starts from the browser's own hash, so the same browser found at another path, or changed on
// disk since, gives another seed.
std::size_t InstalledBrowser::hash() const {
  std::size_t seed = browser.hash();
  hashAppend(seed, path);
  hashAppend(seed, modified.secondsSinceReferenceDate);
  return seed;
}

const std::vector<Browser>& browsers() {
  using enum Format;
  // The initialisers are positional and follow the field order of Browser. Rows that stop early
  // get the defaults: Safari and Arc have no location base given, so theirs is the home folder,
  // and no sandboxed builds.
  static const std::vector<Browser> table = {
      {"Safari", "com.apple.Safari", "Safari.app", safari, "Library/Safari/Bookmarks.plist", true, {}},
      {"Arc", "company.thebrowser.Browser", "Arc.app", arc, "Library/Application Support/Arc/StorableSidebar.json",
       false, {}},
      {"Google Chrome", "com.google.Chrome", "Google Chrome.app", chromium, "google-chrome", false,
       {"google-chrome.desktop", "com.google.Chrome.desktop"}, LocationBase::configHome, "com.google.Chrome"},
      {"Chromium", "org.chromium.Chromium", "Chromium.app", chromium, "chromium", false,
       {"chromium.desktop", "chromium-browser.desktop", "org.chromium.Chromium.desktop", "chromium_chromium.desktop"},
       LocationBase::configHome, "org.chromium.Chromium", "chromium"},
      {"Brave Browser", "com.brave.Browser", "Brave Browser.app", chromium, "BraveSoftware/Brave-Browser", false,
       {"brave-browser.desktop", "com.brave.Browser.desktop", "brave_brave.desktop"}, LocationBase::configHome,
       "com.brave.Browser", "brave"},
      {"Microsoft Edge", "com.microsoft.edgemac", "Microsoft Edge.app", chromium, "microsoft-edge", false,
       {"microsoft-edge.desktop", "com.microsoft.Edge.desktop"}, LocationBase::configHome, "com.microsoft.Edge"},
      {"Vivaldi", "com.vivaldi.Vivaldi", "Vivaldi.app", chromium, "vivaldi", false,
       {"vivaldi-stable.desktop", "com.vivaldi.Vivaldi.desktop", "vivaldi_vivaldi-stable.desktop"},
       LocationBase::configHome, "com.vivaldi.Vivaldi", "vivaldi"},
      {"Opera", "com.operasoftware.Opera", "Opera.app", chromium, "opera", false,
       {"opera.desktop", "com.opera.Opera.desktop", "opera_opera.desktop"}, LocationBase::configHome, "com.opera.Opera",
       "opera"},
      {"Firefox", "org.mozilla.firefox", "Firefox.app", firefox, ".mozilla/firefox", false,
       {"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop", "firefox_firefox.desktop"},
       LocationBase::home, "org.mozilla.firefox", "firefox"},
  };
  return table;
}

namespace {

// Matches by file name alone, which is cheap but not proof; installedBrowsers() confirms the match
// by identifier afterwards.
bool namesBrowser(const Browser& browser, const std::string& fileName) {
  return fileName == browser.bundleName ||
         std::ranges::find(browser.desktopEntries, fileName) != browser.desktopEntries.end();
}

// A desktop entry's identifier is its file name, so the same list of entries serves here as in
// namesBrowser().
bool isBrowsersIdentifier(const Browser& browser, const std::string& identifier) {
  return identifier == browser.bundleIdentifier ||
         std::ranges::find(browser.desktopEntries, identifier) != browser.desktopEntries.end();
}

bool exists(const std::string& path) {
  auto status = platform::defaultFileManager().linkStatus(path);
  return status.has_value();
}

// A path whose status cannot be read gets the distant past, the same value an InstalledBrowser has
// by default.
platform::PlistDate modificationDate(const std::string& path) {
  auto status = platform::defaultFileManager().status(path);
  if (!status) return platform::Dates::distantPast;
  return platform::Dates::fromUnixSeconds(status->modified.secondsSinceEpoch());
}

// Gives the sort key behind profileOrder(): "Default" is -1, "Profile 2" is 2 and "Profile 10" is
// 10, so numbers sort by value and not as text. A name that is neither gets the largest value and
// goes last.
std::int64_t profileKey(const std::string& name) {
  if (name == "Default") return -1;
  constexpr std::string_view prefix = "Profile ";
  if (!name.starts_with(prefix)) return std::numeric_limits<std::int64_t>::max();
  std::string_view digits = std::string_view(name).substr(prefix.size());
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is taken off first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole rest must be a number. "Profile 2b" parses as 2 but stops before the end, and a
  // number too large for 64 bits reports an error; both are sorted last.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return value;
}

// A folder that cannot be listed gives no names, the same as an empty one.
std::vector<std::string> listedNames(platform::FileManager& files, const std::string& folder) {
  std::vector<std::string> names;
  if (auto listing = files.list(folder)) {
    for (const auto& entry : *listing) names.push_back(entry.name);
  }
  return names;
}

// The bookmark files of one profile folder of a browser.
std::vector<std::string> filesUnder(Format format, const std::string& base, platform::FileManager& fileManager) {
  switch (format) {
    case Format::safari:
    case Format::arc:
      return {base};
    case Format::chromium: {
      std::vector<std::string> profiles;
      for (auto& name : listedNames(fileManager, base)) {
        if (name == "Default" || name.starts_with("Profile ")) profiles.push_back(std::move(name));
      }
      // The sort has to be stable because names with equal keys, such as two without a valid
      // number, keep the order of the listing.
      std::ranges::stable_sort(profiles, profileOrder);
      // The base folder itself is tried before its profiles. With "Default" and "Profile 2" in it,
      // six paths come out: two for the base, two for "Default" and two for "Profile 2".
      std::vector<std::string> folders{base};
      for (const auto& name : profiles) folders.push_back(base + "/" + name);
      std::vector<std::string> paths;
      for (const auto& folder : folders) {
        paths.push_back(folder + "/Bookmarks");
        paths.push_back(folder + "/AccountBookmarks");
      }
      return paths;
    }
    case Format::firefox: {
      auto names = listedNames(fileManager, base);
      // Sorted so that the reading order does not depend on the order of the listing. Names are
      // not filtered: plain files and folders without a database give paths too, which the reader
      // must skip.
      std::ranges::sort(names);
      std::vector<std::string> paths;
      for (const auto& name : names) paths.push_back(base + "/" + name + "/places.sqlite");
      return paths;
    }
  }
  return {};
}

}  // namespace

std::vector<InstalledBrowser> installedBrowsers(const std::vector<AppEntry>& apps,
                                                const std::vector<std::string>& directories,
                                                const Identify& identify) {
  std::vector<InstalledBrowser> found;
  for (const auto& browser : browsers()) {
    std::optional<std::string> candidate;
    // The first app with a matching name wins, and the directories are then not searched.
    for (const auto& app : apps) {
      if (namesBrowser(browser, AppEntry::lastPathComponent(app.path))) {
        candidate = app.path;
        break;
      }
    }
    if (!candidate) {
      std::vector<std::string> fileNames{browser.bundleName};
      fileNames.insert(fileNames.end(), browser.desktopEntries.begin(), browser.desktopEntries.end());
      // The directory order outranks the name order: a desktop entry in the first directory is
      // taken before a bundle in the second.
      for (const auto& directory : directories) {
        for (const auto& fileName : fileNames) {
          std::string path = directory + "/" + fileName;
          if (exists(path)) {
            candidate = std::move(path);
            break;
          }
        }
        if (candidate) break;
      }
    }
    if (!candidate) continue;
    auto identifier = identify(*candidate);
    // There is one candidate per browser. If its identifier is missing or belongs to something
    // else, the browser is left out and no other path is tried.
    if (!identifier || !isBrowsersIdentifier(browser, *identifier)) continue;
    found.push_back({browser, *candidate, modificationDate(*candidate)});
  }
  return found;
}

std::optional<std::string> bundleIdentifier(const std::string& appPath) {
  std::string fileName = AppEntry::lastPathComponent(appPath);
  if (fileName.ends_with(".desktop")) {
    // A desktop entry is identified by its file id; it must be there to count.
    if (!platform::defaultFileManager().fileExists(appPath)) return std::nullopt;
    return fileName;
  }
  auto bytes = platform::defaultFileManager().contents(appPath + "/Contents/Info.plist");
  if (!bytes) return std::nullopt;
  auto list = platform::PropertyList::decode(*bytes);
  if (!list) return std::nullopt;
  const platform::PlistValue* identifier = list->find("CFBundleIdentifier");
  // Both checks are needed: the key may be absent, or its value may be something other than a
  // string.
  if (identifier == nullptr || identifier->string() == nullptr) return std::nullopt;
  return *identifier->string();
}

bool profileOrder(const std::string& a, const std::string& b) { return profileKey(a) < profileKey(b); }

std::vector<std::string> bookmarkFiles(const Browser& browser, const std::string& home,
                                       platform::FileManager& fileManager) {
  return bookmarkFiles(browser, home, fileManager, platform::Folders::configHome().string());
}

std::vector<std::string> bookmarkFiles(const Browser& browser, const std::string& home,
                                       platform::FileManager& fileManager, const std::string& configHome) {
  // The native build's folder first, then the sandboxed builds' own: a person may have more
  // than one, and each keeps bookmarks of its own.
  const bool inConfig = browser.locationBase == LocationBase::configHome;
  // The native folder must stay first, since the loop below exempts the front element from the
  // existence check.
  std::vector<std::string> bases{(inConfig ? configHome : home) + "/" + browser.location};
  if (!browser.flatpak.empty()) {
    const std::string app = home + "/.var/app/" + browser.flatpak;
    // For Chrome this gives ".var/app/com.google.Chrome/config/google-chrome" under the home
    // folder; for Firefox, based on home, ".var/app/org.mozilla.firefox/.mozilla/firefox".
    bases.push_back((inConfig ? app + "/config" : app) + "/" + browser.location);
  }
  if (!browser.snap.empty()) {
    // A snap's configuration folder is its common folder; its home is the revision's folder,
    // and newer builds keep their profiles in the common folder, which outlives revisions.
    const std::string snap = home + "/snap/" + browser.snap;
    if (inConfig) {
      bases.push_back(snap + "/common/" + browser.location);
      bases.push_back(snap + "/current/.config/" + browser.location);
    } else {
      bases.push_back(snap + "/common/" + browser.location);
      bases.push_back(snap + "/current/" + browser.location);
    }
  }
  std::vector<std::string> paths;
  for (const auto& base : bases) {
    // A sandboxed build that is not there adds nothing, not even its fixed names.
    if (base != bases.front() && !fileManager.fileExists(base)) continue;
    // The native base gets here even when it does not exist, so a Chromium browser yields at least
    // its two fixed names there.
    auto found = filesUnder(browser.format, base, fileManager);
    paths.insert(paths.end(), found.begin(), found.end());
  }
  return paths;
}

}  // namespace kivo::Bookmarks
