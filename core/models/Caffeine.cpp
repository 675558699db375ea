/*
 * Reads and writes the keep-awake settings and turns the stored presets into launcher rows. A
 * stored list passes through `decodePresets`, which hands each element to
 * `CaffeinePreset::fromDictionary`, and goes back through `presetDictionaries`. The functions keep
 * no state: the defaults store and the held preset come from the caller.
 */
#include "core/models/Caffeine.h"

#include <algorithm>

#include "core/models/ModelValues.h"

namespace kivo::Caffeine {

// An absent value reads as off here, but as shown for the menu bar item below.
bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }
void setEnabled(platform::UserDefaults& defaults, bool enabled) { defaults.set(enabledKey, enabled); }
bool showsMenuBarItem(const platform::UserDefaults& defaults) { return defaults.boolean(menuBarKey).value_or(true); }
void setShowsMenuBarItem(platform::UserDefaults& defaults, bool shows) { defaults.set(menuBarKey, shows); }

std::vector<CaffeinePreset> presets(const platform::UserDefaults& defaults) {
  return decodePresets(defaults.object(presetsKey));
}

void setPresets(platform::UserDefaults& defaults, const std::vector<CaffeinePreset>& list) {
  defaults.set(presetsKey, presetDictionaries(list));
}

platform::PlistArray presetDictionaries(const std::vector<CaffeinePreset>& list) {
  platform::PlistArray array;
  for (const auto& preset : list) array.emplace_back(preset.dictionary());
  return array;
}

std::vector<CaffeinePreset> decodePresets(const std::optional<platform::PlistValue>& value, CaffeineTargetNames names) {
  std::vector<CaffeinePreset> list;
  if (!value || !value->array()) return list;
  for (const auto& element : *value->array()) {
    // One element that is not a dictionary voids the whole list, so this check must finish before
    // decoding starts. A dictionary that fails to decode costs only itself.
    if (!element.dictionary()) return {};  // not an array of dictionaries
  }
  for (const auto& element : *value->array()) {
    if (auto preset = CaffeinePreset::fromDictionary(element, names)) list.push_back(std::move(*preset));
  }
  return list;
}

std::vector<CaffeinePreset> decodeBridgePresets(const platform::PlistValue& value) {
  return decodePresets(value, CaffeineTargetNames::rawValuesOrCaseNames);
}

std::vector<CaffeinePreset> usablePresets(const std::vector<CaffeinePreset>& list) {
  std::vector<CaffeinePreset> usable;
  std::copy_if(list.begin(), list.end(), std::back_inserter(usable), [](const auto& preset) { return preset.isUsable(); });
  return usable;
}

std::string rowName(std::string_view presetName, bool isActive) {
  return std::string(presetName) + " - " + (isActive ? "Deactivate" : "Activate");
}

std::string subtitle(bool isActive) { return isActive ? "Stay awake · Active" : "Stay awake"; }

std::vector<AppEntry> rows(const std::vector<CaffeinePreset>& list, const std::optional<CaffeinePreset>& held,
                           const std::string& path) {
  std::vector<AppEntry> entries;
  for (const auto& preset : list) {
    // The whole preset is compared, so one whose name, targets or seconds changed while held shows
    // "Activate" again. The stop row below carries the held value itself and still appears.
    bool active = held && *held == preset;
    entries.emplace_back(rowName(preset.name, active), path, Opening(Opening::Caffeine{preset, active}));
  }
  if (held) entries.emplace_back(std::string(stopTitle), path, Opening(Opening::StopCaffeine{*held}));
  return entries;
}

}  // namespace kivo::Caffeine
