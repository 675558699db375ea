#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// How the night light finds the evening, where the sun is, when the user wakes and the three
// colour temperatures. Every value made here went through the validating constructor.
struct NightLightSettings {
  enum class Mode { location, times };
  enum class Phase { day, sunset, bedtime };

  static constexpr int defaultEvening = 1140;
  static constexpr int defaultWake = 420;
  static constexpr double minimumKelvin = 1700;
  static constexpr double maximumKelvin = 6500;
  static constexpr double kelvinStep = 100;
  static constexpr int sleepMinutes = 540;
  static constexpr int minutesPerDay = 1440;

  Mode mode = Mode::location;
  std::optional<std::string> zone;
  std::int64_t evening = defaultEvening;
  std::int64_t wake = defaultWake;
  double dayKelvin = 6500;
  double sunsetKelvin = 3400;
  double bedtimeKelvin = 1900;

  NightLightSettings() = default;
  // Out-of-range values fall back to their defaults; an empty zone is none.
  NightLightSettings(Mode mode, std::optional<std::string> zone, std::int64_t evening, std::int64_t wake,
                     double dayKelvin, double sunsetKelvin, double bedtimeKelvin);

  static NightLightSettings load(const platform::UserDefaults& defaults);
  void save(platform::UserDefaults& defaults) const;

  platform::PlistDictionary propertyList() const;
  static std::optional<NightLightSettings> initFromPropertyList(const std::optional<platform::PlistValue>& value);

  double phaseKelvin(Phase phase) const;
  // Stores the value only when it lies in 1700…6500.
  void setPhaseKelvin(Phase phase, double kelvin);
  static std::string_view kelvinKey(Phase phase);
  static double defaultKelvin(Phase phase);
  // To the nearest 100 (halves away from zero), then into 1700…6500.
  static double snappedKelvin(double kelvin);
  // The older single strength as a temperature.
  static double legacyKelvin(Phase phase, std::optional<double> strength);

  // (wake − 540) modulo a day.
  std::int64_t bedtimeMinute() const;
  std::string zoneOrSystem(const std::string& fallback) const;

  std::size_t hash() const;
  friend bool operator==(const NightLightSettings&, const NightLightSettings&) = default;
};

std::string_view rawValue(NightLightSettings::Mode mode);

namespace NightLight {
inline constexpr std::string_view title = "Night Light";
inline constexpr std::string_view enabledKey = "nightLightEnabled";
bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);
}  // namespace NightLight

}  // namespace kivo
