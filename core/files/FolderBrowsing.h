#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The nine parts of folder browsing that can be switched off one by one, in their fixed order.
enum class FolderBrowsingOption {
  folderLine,
  openInTerminal,
  openInEditor,
  moveTo,
  copyTo,
  rename,
  moveToTrash,
  typedPaths,
  fileExtensions,
};

namespace FolderBrowsingOptions {

inline constexpr std::array<FolderBrowsingOption, 9> allCases = {
    FolderBrowsingOption::folderLine, FolderBrowsingOption::openInTerminal, FolderBrowsingOption::openInEditor,
    FolderBrowsingOption::moveTo,     FolderBrowsingOption::copyTo,         FolderBrowsingOption::rename,
    FolderBrowsingOption::moveToTrash, FolderBrowsingOption::typedPaths,    FolderBrowsingOption::fileExtensions};

std::string_view rawValue(FolderBrowsingOption option);
std::optional<FolderBrowsingOption> fromRawValue(std::string_view raw);
// "folderBrowsing" and the raw value with its first character upper-cased.
std::string key(FolderBrowsingOption option);
// Reads that one key: on when absent or not a Boolean.
bool isOn(FolderBrowsingOption option, const platform::UserDefaults& defaults);

}  // namespace FolderBrowsingOptions

namespace FolderBrowsing {

inline constexpr std::string_view title = "Folder browsing";
inline constexpr std::string_view enabledKey = "folderBrowsingEnabled";

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);
inline bool isOptionOn(FolderBrowsingOption option, const platform::UserDefaults& defaults) {
  return FolderBrowsingOptions::isOn(option, defaults);
}

}  // namespace FolderBrowsing

// Which folder-browsing options the user switched off; all others are on.
struct FolderBrowsingSettings {
  std::set<FolderBrowsingOption> off;

  friend bool operator==(const FolderBrowsingSettings&, const FolderBrowsingSettings&) = default;

  static FolderBrowsingSettings load(const platform::UserDefaults& defaults);
  // Writes all nine keys as Booleans.
  void save(platform::UserDefaults& defaults) const;
  bool isOn(FolderBrowsingOption option) const { return !off.contains(option); }
  void set(FolderBrowsingOption option, bool on);

  // Nine Booleans keyed by raw value, true when the option is on.
  platform::PlistDictionary dictionary() const;
  // None unless the value is a dictionary holding a Boolean for each of the nine raw values.
  static std::optional<FolderBrowsingSettings> fromDictionary(const platform::PlistValue& value);
};

}  // namespace kivo
