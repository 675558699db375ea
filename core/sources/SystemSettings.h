#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/AppEntry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// One searchable settings pane.
struct SystemSettingsPane {
  std::string identifier;
  std::string path;
  std::string name;
  std::vector<std::string> aliases;
  std::optional<std::string> iconType;
  std::string url;

  AppEntry entry() const;
  friend bool operator==(const SystemSettingsPane&, const SystemSettingsPane&) = default;
};

// The panes of the system settings as launcher rows. Settings extensions are read where the
// system keeps them; on this desktop that folder holds nothing, and the desktop's own settings
// panels (its desktop entries of the Settings category), handed in by the app layer, serve.
namespace SystemSettings {

// The switch's title: on this desktop the settings program is "Settings".
inline constexpr std::string_view title = "Settings search";
inline constexpr std::string_view enabledKey = "systemSettingsEnabled";
inline constexpr std::string_view extensionsDirectory = "/System/Library/ExtensionKit/Extensions";
inline constexpr std::string_view urlScheme = "x-apple.systempreferences:";
const std::set<std::string>& excludedIdentifiers();

struct PaneInfo {
  std::string identifier;
  std::optional<std::string> nameKey;
  std::vector<std::string> otherNameKeys;
  bool bundleNameIsAlias = false;
  std::optional<std::string> iconType;
  std::optional<std::string> displayName;
  friend bool operator==(const PaneInfo&, const PaneInfo&) = default;
};

// A settings panel of the desktop: its desktop entry, names and icon.
struct DesktopPanel {
  std::string identifier;  // desktop file id
  std::string path;        // the entry file
  std::string name;        // in the user's language
  std::vector<std::string> otherNames;  // the English name, keywords
  std::optional<std::string> iconType;
};

using Strings = std::map<std::string, std::string>;

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);

std::vector<std::string> extensionPaths(const std::filesystem::path& folder);
std::optional<PaneInfo> paneInfo(const platform::PlistDictionary& info);
std::optional<Strings> strings(const std::string& language, const std::filesystem::path& resources,
                               std::string_view table, const std::optional<platform::PlistValue>& loctable);
std::optional<std::string> localized(const std::string& key, const std::optional<Strings>& table);
std::optional<SystemSettingsPane> readPane(const std::string& path, const std::vector<std::string>& languages);
std::vector<SystemSettingsPane> panes(const std::filesystem::path& folder, const std::vector<std::string>& languages);
// The desktop's panels as panes, opened through their entries.
std::vector<SystemSettingsPane> desktopPanes(const std::vector<DesktopPanel>& panels);
// Aliases that differ from the name and from each other beyond case, with a "-" variant of
// names holding a non-breaking hyphen.
std::vector<std::string> aliases(const std::string& name, const std::vector<std::optional<std::string>>& candidates);

}  // namespace SystemSettings

// The rows of the settings panes, kept until the extensions folder or the language list changes.
class SystemSettingsCache final {
 public:
  explicit SystemSettingsCache(std::string directory) : directory_(std::move(directory)) {}
  std::vector<AppEntry> entries(const std::vector<std::string>& languages);
  void invalidate();

 private:
  struct Entry {
    platform::PlistDate modified;
    std::vector<std::string> languages;
    std::vector<AppEntry> panes;
  };
  std::mutex lock_;
  std::optional<Entry> entry_;
  std::string directory_;
};

}  // namespace kivo
