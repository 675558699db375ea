#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/search/AppEntry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {
namespace Bookmarks {

// The kind of bookmark store, in this order.
enum class Format { safari, chromium, arc, firefox };

// Where a browser's location is taken from: the home folder, or the desktop's configuration
// folder ($XDG_CONFIG_HOME), where the Linux builds of the Chromium family keep their profiles.
enum class LocationBase { home, configHome };

// One browser Kivo knows. The desktop entries are the file ids of the browser's Linux builds: an
// installed desktop entry with one of them counts as the browser, as a bundle with the
// identifier does. A browser without a Linux build keeps the location it has elsewhere, which
// simply holds nothing here.
struct Browser {
  std::string name;
  std::string bundleIdentifier;
  std::string bundleName;
  Format format = Format::chromium;
  std::string location;  // relative to the base folder
  bool needsFullDiskAccess = false;
  std::vector<std::string> desktopEntries;
  LocationBase locationBase = LocationBase::home;
  // The sandboxed builds, which keep their profiles inside their own folders: the Flatpak
  // app id (under ~/.var/app/<id>, the configuration folder being its "config") and the snap
  // name (under ~/snap/<name>/common, or the revision's "current"); empty: no such build.
  std::string flatpak = {};
  std::string snap = {};

  friend bool operator==(const Browser&, const Browser&) = default;
  std::size_t hash() const;
};

struct InstalledBrowser {
  Browser browser;
  std::string path;  // the application bundle or desktop entry that was found
  platform::PlistDate modified = platform::Dates::distantPast;

  friend bool operator==(const InstalledBrowser&, const InstalledBrowser&) = default;
  std::size_t hash() const;
};

// The fixed table, in the order of discovery, of the settings page and of the rows.
const std::vector<Browser>& browsers();

using Identify = std::function<std::optional<std::string>(const std::string& appPath)>;

// The installed browsers in table order: found among the catalog's apps by file name, else in
// the first of `directories` that holds the bundle or entry, and taken only when `identify`
// gives the browser's identifier.
std::vector<InstalledBrowser> installedBrowsers(const std::vector<AppEntry>& apps,
                                                const std::vector<std::string>& directories,
                                                const Identify& identify);

// The bundle's "CFBundleIdentifier" from its Info.plist; for a desktop entry its file id.
std::optional<std::string> bundleIdentifier(const std::string& appPath);

// The bookmark files of a browser, in reading order. Nothing here fails: a folder that cannot
// be listed holds no profiles.
std::vector<std::string> bookmarkFiles(const Browser& browser, const std::string& home,
                                       platform::FileManager& fileManager, const std::string& configHome);
// With the desktop's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
std::vector<std::string> bookmarkFiles(const Browser& browser, const std::string& home,
                                       platform::FileManager& fileManager);

// "Default" first, then "Profile <n>" by n, then the rest in their given order.
bool profileOrder(const std::string& a, const std::string& b);

}  // namespace Bookmarks
}  // namespace kivo

template <>
struct std::hash<kivo::Bookmarks::InstalledBrowser> {
  std::size_t operator()(const kivo::Bookmarks::InstalledBrowser& value) const { return value.hash(); }
};
