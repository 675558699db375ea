#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/CaffeinePreset.h"
#include "core/search/AppEntry.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

struct CaffeineSettings {
  std::vector<CaffeinePreset> presets;
  friend bool operator==(const CaffeineSettings&, const CaffeineSettings&) = default;
};

// Keep-awake's keys, stored presets and launcher rows.
namespace Caffeine {

inline constexpr std::string_view enabledKey = "caffeineEnabled";
inline constexpr std::string_view menuBarKey = "caffeineMenuBar";
inline constexpr std::string_view presetsKey = "caffeinePresets";
inline constexpr std::string_view stopTitle = "Stop staying awake";

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(platform::UserDefaults& defaults, bool enabled);
bool showsMenuBarItem(const platform::UserDefaults& defaults);
void setShowsMenuBarItem(platform::UserDefaults& defaults, bool shows);
std::vector<CaffeinePreset> presets(const platform::UserDefaults& defaults);
void setPresets(platform::UserDefaults& defaults, const std::vector<CaffeinePreset>& presets);

platform::PlistArray presetDictionaries(const std::vector<CaffeinePreset>& presets);
// An array of dictionaries decoded element by element (undecodable ones dropped); anything
// else is no presets.
std::vector<CaffeinePreset> decodePresets(const std::optional<platform::PlistValue>& value,
                                          CaffeineTargetNames names = CaffeineTargetNames::rawValues);
// The settings bridge's reading: targets by raw value or by case name.
std::vector<CaffeinePreset> decodeBridgePresets(const platform::PlistValue& value);

std::vector<CaffeinePreset> usablePresets(const std::vector<CaffeinePreset>& presets);

// "<name> - Activate" or "<name> - Deactivate".
std::string rowName(std::string_view presetName, bool isActive);
// "Stay awake" or "Stay awake · Active".
std::string subtitle(bool isActive);

// One row per preset (active when it equals the held one), then the stop row while one is held.
std::vector<AppEntry> rows(const std::vector<CaffeinePreset>& presets, const std::optional<CaffeinePreset>& held,
                           const std::string& path);

}  // namespace Caffeine
}  // namespace kivo
