#pragma once

// A keep-awake preset: what it keeps awake, and for how long.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/search/Hashing.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// Each target's raw value is the power-management assertion type that keeps it awake.
enum class CaffeineTarget { display, system, disk };

namespace CaffeineTargets {
inline constexpr CaffeineTarget all[] = {CaffeineTarget::display, CaffeineTarget::system, CaffeineTarget::disk};
// "PreventUserIdleDisplaySleep", "PreventUserIdleSystemSleep", "PreventDiskIdle".
std::string_view rawValue(CaffeineTarget target);
std::optional<CaffeineTarget> fromRawValue(std::string_view name);
// "display", "system", "disk": the names a settings peer may send instead of the raw values.
std::string_view caseName(CaffeineTarget target);
// A raw value or a case name: what the settings bridge accepts, so that a peer writing either
// form is understood (Kivo itself writes the raw values).
std::optional<CaffeineTarget> fromBridgeName(std::string_view name);
}  // namespace CaffeineTargets

// Which target names a reader takes: the stored form knows only the raw values.
enum class CaffeineTargetNames { rawValues, rawValuesOrCaseNames };

struct CaffeinePreset {
  std::string name;
  std::set<CaffeineTarget> targets;
  std::optional<std::int64_t> seconds;  // none: until stopped

  friend bool operator==(const CaffeinePreset&, const CaffeinePreset&) = default;

  // A name that is not blank, and something to keep awake.
  bool isUsable() const;
  // {"name", "targets" (raw values sorted ascending), "seconds" when present}.
  platform::PlistDictionary dictionary() const;
  // None without a string "name"; unknown targets are skipped; seconds only when above 0.
  static std::optional<CaffeinePreset> fromDictionary(const platform::PlistValue& value,
                                                      CaffeineTargetNames names = CaffeineTargetNames::rawValues);

  std::size_t hash() const {
    std::size_t seed = std::hash<std::string>{}(name);
    std::size_t targetBits = 0;  // the set's hash is independent of order
    for (CaffeineTarget target : targets) {
      targetBits |= std::size_t{1} << static_cast<int>(target);
    }
    hashCombine(seed, targetBits);
    hashCombine(seed, seconds ? std::hash<std::int64_t>{}(*seconds) + 1 : 0);
    return seed;
  }
};

}  // namespace kivo
