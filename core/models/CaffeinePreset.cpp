/*
 * Converts keep-awake presets to and from property-list dictionaries and maps their targets to
 * names. Writing uses raw values; reading takes raw values alone or case names too, as the
 * caller's `CaffeineTargetNames` says. Decoding is lenient, so a decoded preset may still fail
 * `isUsable`.
 */
#include "core/models/CaffeinePreset.h"

#include <algorithm>
#include <vector>

#include "core/models/ModelValues.h"

namespace kivo {

namespace CaffeineTargets {

std::string_view rawValue(CaffeineTarget target) {
  switch (target) {
    case CaffeineTarget::display: return "PreventUserIdleDisplaySleep";
    case CaffeineTarget::system: return "PreventUserIdleSystemSleep";
    case CaffeineTarget::disk: return "PreventDiskIdle";
  }
  // Reached only by a value outside the enum; the three cases return above.
  return "PreventUserIdleSystemSleep";
}

std::optional<CaffeineTarget> fromRawValue(std::string_view name) {
  for (CaffeineTarget target : all) {
    if (rawValue(target) == name) return target;
  }
  return std::nullopt;
}

std::string_view caseName(CaffeineTarget target) {
  switch (target) {
    case CaffeineTarget::display: return "display";
    case CaffeineTarget::system: return "system";
    case CaffeineTarget::disk: return "disk";
  }
  return "system";
}

std::optional<CaffeineTarget> fromBridgeName(std::string_view name) {
  // Raw values are tried first, then case names: "disk" fails here and is found by the loop below.
  if (auto target = fromRawValue(name)) return target;
  for (CaffeineTarget target : all) {
    if (caseName(target) == name) return target;
  }
  return std::nullopt;
}

}  // namespace CaffeineTargets

bool CaffeinePreset::isUsable() const { return !ModelValues::trimmedOfSpacesAndTabs(name).empty() && !targets.empty(); }

platform::PlistDictionary CaffeinePreset::dictionary() const {
  std::vector<std::string> names;
  for (CaffeineTarget target : targets) names.emplace_back(CaffeineTargets::rawValue(target));
  // The set iterates in enum order (display, system, disk), while the written form is ordered by
  // text, which puts "PreventDiskIdle" first.
  std::sort(names.begin(), names.end());
  platform::PlistDictionary form{{"name", name}, {"targets", platform::PlistArray(names.begin(), names.end())}};
  if (seconds) form["seconds"] = *seconds;
  return form;
}

std::optional<CaffeinePreset> CaffeinePreset::fromDictionary(const platform::PlistValue& value,
                                                            CaffeineTargetNames names) {
  const std::string* name = ModelValues::text(value, "name");
  if (name == nullptr) return std::nullopt;
  CaffeinePreset preset{*name, {}, std::nullopt};
  if (const platform::PlistValue* targets = value.find("targets"); targets && targets->array()) {
    bool allStrings = std::all_of(targets->array()->begin(), targets->array()->end(),
                                  [](const platform::PlistValue& element) { return element.string() != nullptr; });
    // A single element that is not a string leaves the targets empty, though the preset is still
    // returned. An unknown string is merely skipped, so ["PreventDiskIdle", "x"] gives the disk
    // target alone.
    if (allStrings) {
      for (const auto& element : *targets->array()) {
        const std::string& text = *element.string();
        auto target = names == CaffeineTargetNames::rawValues ? CaffeineTargets::fromRawValue(text)
                                                              : CaffeineTargets::fromBridgeName(text);
        if (target) preset.targets.insert(*target);
      }
    }
  }
  // Zero or a negative number leaves `seconds` unset, which means until stopped, not a run of no
  // length.
  if (auto seconds = ModelValues::integerValue(value.find("seconds")); seconds && *seconds > 0) {
    preset.seconds = *seconds;
  }
  return preset;
}

}  // namespace kivo
