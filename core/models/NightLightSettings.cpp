/*
 * Checks, reads and writes the night light's settings in two forms, the user defaults and a
 * property list for the bridge. The two readers differ: load repairs, putting a default or a
 * derived value where one is missing or out of range, while initFromPropertyList refuses the whole
 * list over one bad member. Both end in the validating constructor, and setPhaseKelvin repeats its
 * range check for later changes.
 */
#include "core/models/NightLightSettings.h"

#include <cmath>

#include "core/models/ModelValues.h"
#include "core/search/Hashing.h"

namespace kivo {
namespace {

using Phase = NightLightSettings::Phase;
constexpr std::string_view modeKey = "nightLightMode";
constexpr std::string_view zoneKey = "nightLightZone";
constexpr std::string_view eveningKey = "nightLightEvening";
constexpr std::string_view wakeKey = "nightLightWake";
constexpr std::string_view strengthKey = "nightLightStrength";
// The order matches the enum's values 0, 1 and 2, which load and initFromPropertyList use as
// indexes into their three temperatures.
constexpr Phase phases[] = {Phase::day, Phase::sunset, Phase::bedtime};
constexpr double neutralMired = 1000000.0 / 6500.0;

// A NaN fails both comparisons and so counts as out of range.
bool inKelvinRange(double kelvin) {
  return kelvin >= NightLightSettings::minimumKelvin && kelvin <= NightLightSettings::maximumKelvin;
}

bool inDay(std::int64_t minute) { return minute >= 0 && minute <= 1439; }

std::optional<double> storedNumber(const platform::UserDefaults& defaults, std::string_view key) {
  auto stored = defaults.object(key);
  return stored ? ModelValues::number(&*stored) : std::nullopt;
}

}  // namespace

std::string_view rawValue(NightLightSettings::Mode mode) {
  return mode == NightLightSettings::Mode::times ? "times" : "location";
}

// Inside these initialisers the names mean the parameters, not the members, so each raw argument
// is checked before it is stored. An evening of 1440 becomes 1140, and a day temperature of 9000
// becomes 6500.
NightLightSettings::NightLightSettings(Mode mode, std::optional<std::string> zone, std::int64_t evening,
                                       std::int64_t wake, double dayKelvin, double sunsetKelvin, double bedtimeKelvin)
    : mode(mode),
      zone(zone && zone->empty() ? std::nullopt : std::move(zone)),
      evening(inDay(evening) ? evening : defaultEvening),
      wake(inDay(wake) ? wake : defaultWake),
      dayKelvin(inKelvinRange(dayKelvin) ? dayKelvin : defaultKelvin(Phase::day)),
      sunsetKelvin(inKelvinRange(sunsetKelvin) ? sunsetKelvin : defaultKelvin(Phase::sunset)),
      bedtimeKelvin(inKelvinRange(bedtimeKelvin) ? bedtimeKelvin : defaultKelvin(Phase::bedtime)) {}

// A missing temperature is derived from the older single strength, if there is one. A stored
// temperature wins even when out of range; the constructor then puts in the default, not the
// strength's value. Any mode text but "times" reads as location.
NightLightSettings NightLightSettings::load(const platform::UserDefaults& defaults) {
  std::optional<double> strength = storedNumber(defaults, strengthKey);
  Mode mode = defaults.string(modeKey) == "times" ? Mode::times : Mode::location;
  auto integerOr = [&](std::string_view key, std::int64_t fallback) {
    auto stored = defaults.object(key);
    auto value = stored ? ModelValues::integerValue(&*stored) : std::nullopt;
    return value.value_or(fallback);
  };
  double kelvins[3];
  for (Phase phase : phases) {
    kelvins[static_cast<int>(phase)] = storedNumber(defaults, kelvinKey(phase)).value_or(legacyKelvin(phase, strength));
  }
  return NightLightSettings(mode, defaults.string(zoneKey), integerOr(eveningKey, defaultEvening),
                            integerOr(wakeKey, defaultWake), kelvins[0], kelvins[1], kelvins[2]);
}

// Without a zone the key is removed, or a zone saved earlier would come back at the next load. The
// old strength goes last, once the temperatures that replace it have been set.
void NightLightSettings::save(platform::UserDefaults& defaults) const {
  defaults.set(modeKey, std::string(rawValue(mode)));
  if (zone) {
    defaults.set(zoneKey, *zone);
  } else {
    defaults.remove(zoneKey);
  }
  defaults.set(eveningKey, evening);
  defaults.set(wakeKey, wake);
  for (Phase phase : phases) defaults.set(kelvinKey(phase), phaseKelvin(phase));
  defaults.remove(strengthKey);
}

platform::PlistDictionary NightLightSettings::propertyList() const {
  platform::PlistDictionary form{{std::string(modeKey), std::string(rawValue(mode))},
                                 {std::string(eveningKey), evening},
                                 {std::string(wakeKey), wake}};
  for (Phase phase : phases) form[std::string(kelvinKey(phase))] = phaseKelvin(phase);
  if (zone) form[std::string(zoneKey)] = *zone;
  return form;
}

std::optional<NightLightSettings> NightLightSettings::initFromPropertyList(
    const std::optional<platform::PlistValue>& value) {
  if (!value || !value->dictionary() || value->dictionary()->empty()) return std::nullopt;
  const std::string* modeName = ModelValues::text(*value, modeKey);
  if (!modeName || (*modeName != "location" && *modeName != "times")) return std::nullopt;
  // Stricter than load: the member must be held as an integer, so a real 420.0 is refused.
  auto minute = [&](std::string_view key) -> std::optional<std::int64_t> {
    const platform::PlistValue* member = value->find(key);
    if (!member || !member->integer() || !inDay(*member->integer())) return std::nullopt;
    return *member->integer();
  };
  auto evening = minute(eveningKey);
  auto wake = minute(wakeKey);
  if (!evening || !wake) return std::nullopt;
  double kelvins[3];
  for (Phase phase : phases) {
    const platform::PlistValue* member = value->find(kelvinKey(phase));
    // A whole number is a number of kelvin too; the bridge may carry it either way.
    auto kelvin = member && !member->boolean() ? ModelValues::number(member) : std::nullopt;
    if (!kelvin || !inKelvinRange(*kelvin)) return std::nullopt;
    kelvins[static_cast<int>(phase)] = *kelvin;
  }
  std::optional<std::string> zone;
  // The zone is the one member that may be missing. An empty text is refused here, where the
  // constructor would have turned it into none.
  if (const platform::PlistValue* member = value->find(zoneKey)) {
    if (!member->string() || member->string()->empty()) return std::nullopt;
    zone = *member->string();
  }
  return NightLightSettings(*modeName == "times" ? Mode::times : Mode::location, zone, *evening, *wake, kelvins[0],
                            kelvins[1], kelvins[2]);
}

double NightLightSettings::phaseKelvin(Phase phase) const {
  switch (phase) {
    case Phase::day: return dayKelvin;
    case Phase::sunset: return sunsetKelvin;
    case Phase::bedtime: return bedtimeKelvin;
  }
  return dayKelvin;
}

// An out-of-range value leaves the old temperature in place, where the constructor would have used
// the default.
void NightLightSettings::setPhaseKelvin(Phase phase, double kelvin) {
  if (!inKelvinRange(kelvin)) return;
  switch (phase) {
    case Phase::day: dayKelvin = kelvin; break;
    case Phase::sunset: sunsetKelvin = kelvin; break;
    case Phase::bedtime: bedtimeKelvin = kelvin; break;
  }
}

std::string_view NightLightSettings::kelvinKey(Phase phase) {
  switch (phase) {
    case Phase::day: return "nightLightDayKelvin";
    case Phase::sunset: return "nightLightSunsetKelvin";
    case Phase::bedtime: return "nightLightBedtimeKelvin";
  }
  return "nightLightDayKelvin";
}

double NightLightSettings::defaultKelvin(Phase phase) {
  switch (phase) {
    case Phase::day: return 6500;
    case Phase::sunset: return 3400;
    case Phase::bedtime: return 1900;
  }
  return 6500;
}

// Clamping comes after rounding: 6560 rounds to 6600 and ends at 6500. With the arguments in this
// order a NaN comes out as 1700.
double NightLightSettings::snappedKelvin(double kelvin) {
  double snapped = std::round(kelvin / kelvinStep) * kelvinStep;
  return std::min(maximumKelvin, std::max(minimumKelvin, snapped));
}

// Scales the distance from neutral in mireds. Strength 0.5 at sunset: 3400 K is 294.1 mired and
// neutral is 153.8, so halfway is 224.0, about 4465 K, which snaps to 4500. The negated range test
// also sends a NaN to the default.
double NightLightSettings::legacyKelvin(Phase phase, std::optional<double> strength) {
  if (!strength || phase == Phase::day || !(*strength >= 0.2 && *strength <= 1.19)) return defaultKelvin(phase);
  double base = phase == Phase::sunset ? 3400 : 1900;
  if (*strength == 1.0) return base;
  double kelvin = 1000000.0 / ((1000000.0 / base - neutralMired) * *strength + neutralMired);
  return snappedKelvin(kelvin);
}

std::int64_t NightLightSettings::bedtimeMinute() const {
  // A negative number's remainder is negative in C++, hence the added day and the second modulo:
  // wake 420 gives -120, then 1320 (22:00).
  return ((wake - sleepMinutes) % minutesPerDay + minutesPerDay) % minutesPerDay;
}

std::string NightLightSettings::zoneOrSystem(const std::string& fallback) const { return zone.value_or(fallback); }

std::size_t NightLightSettings::hash() const {
  std::size_t seed = std::hash<std::string_view>{}(rawValue(mode));
  hashAppend(seed, zone.has_value());
  if (zone) hashAppend(seed, *zone);
  hashAppend(seed, evening);
  hashAppend(seed, wake);
  // Adding 0.0 turns -0.0 into 0.0. The two compare equal, so they must hash alike.
  for (double kelvin : {dayKelvin, sunsetKelvin, bedtimeKelvin}) hashAppend(seed, kelvin + 0.0);
  return seed;
}

namespace NightLight {
// Without a stored Boolean the night light counts as off.
bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }
void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }
}  // namespace NightLight

}  // namespace kivo
