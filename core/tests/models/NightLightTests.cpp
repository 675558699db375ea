/*
 * Tests the Night Light settings and the rows and texts that depend on them. The same settings
 * have two readers: load takes saved defaults and replaces each bad value with its own fallback,
 * while the property-list form is refused whole if one member is wrong. Saving completes the move
 * from an older single strength to separate temperatures. The last test covers the pause and
 * resume rows and the tracking of another running app.
 */
#include "core/models/NightLight.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kivo::NightLightSettings;
using Phase = NightLightSettings::Phase;
using platform::PlistDictionary;
using platform::PlistValue;

TEST(NightLightSettings, LoadsWithFallbacksAndConvertsTheOldStrength) {
  auto empty = platform::makeMemoryDefaults();
  EXPECT_EQ(NightLightSettings::load(*empty), NightLightSettings{});
  EXPECT_FALSE(kivo::NightLight::isEnabled(*empty));

  // Each value is judged alone. Minutes end at 1439 and temperatures start at 1700, so 1440 and
  // 1699 fall back, as does a number stored as text, while the good wake-up, mode and zone are
  // kept.
  auto odd = platform::makeMemoryDefaults({{"nightLightEvening", 1440},
                                           {"nightLightWake", 1439},
                                           {"nightLightSunsetKelvin", 1699.0},
                                           {"nightLightBedtimeKelvin", "3000"},
                                           {"nightLightMode", "times"},
                                           {"nightLightZone", "Europe/Copenhagen"}});
  auto loaded = NightLightSettings::load(*odd);
  EXPECT_EQ(loaded.evening, 1140);
  EXPECT_EQ(loaded.wake, 1439);
  EXPECT_EQ(loaded.sunsetKelvin, 3400);
  EXPECT_EQ(loaded.bedtimeKelvin, 1900);
  EXPECT_EQ(loaded.mode, NightLightSettings::Mode::times);
  EXPECT_EQ(loaded.zone, "Europe/Copenhagen");

  // A zero means that the temperature isn't checked for that case.
  struct Case {
    double strength, sunset, bedtime;
  };
  // The strength scales the distance from 6500 in mired, and the result is snapped. At 0.5, sunset
  // lands half way to 3400, near 4465, and becomes 4500. Strengths of 0.1 and 1.5 lie outside the
  // accepted range and give the defaults, as does NaN; 1.19 is still taken and ends at the 1700
  // limit.
  for (auto test : {Case{0.5, 4500, 2900}, Case{0.2, 5500, 0}, Case{0.1, 3400, 1900}, Case{1.5, 3400, 1900},
                    Case{1.0, 3400, 1900}, Case{1.19, 0, 1700}, Case{NAN, 3400, 1900}}) {
    auto defaults = platform::makeMemoryDefaults({{"nightLightStrength", test.strength}});
    auto settings = NightLightSettings::load(*defaults);
    EXPECT_EQ(settings.dayKelvin, 6500);
    if (test.sunset != 0) {
      EXPECT_EQ(settings.sunsetKelvin, test.sunset) << test.strength;
    }
    if (test.bedtime != 0) {
      EXPECT_EQ(settings.bedtimeKelvin, test.bedtime) << test.strength;
    }
  }

  auto legacy = platform::makeMemoryDefaults({{"nightLightStrength", 0.5}, {"nightLightSunsetKelvin", 3000.0}});
  auto settings = NightLightSettings::load(*legacy);
  EXPECT_EQ(settings.sunsetKelvin, 3000);  // a stored temperature wins over the strength
  // Saving removes the old strength, so it can't be converted again, and an unset zone leaves no
  // key behind.
  settings.save(*legacy);
  EXPECT_FALSE(legacy->hasObject("nightLightStrength"));
  EXPECT_FALSE(legacy->hasObject("nightLightZone"));
  EXPECT_EQ(NightLightSettings::load(*legacy), settings);
}

TEST(NightLightSettings, ValidatesAndSnaps) {
  // The constructor repairs its input: an empty zone becomes none, and the evening of -5 and the
  // NaN day temperature become their defaults.
  NightLightSettings settings(NightLightSettings::Mode::location, std::string(""), -5, 600, NAN, 6500, 1700);
  EXPECT_EQ(settings.zone, std::nullopt);
  EXPECT_EQ(settings.zoneOrSystem("UTC"), "UTC");
  EXPECT_EQ(settings.evening, 1140);
  EXPECT_EQ(settings.dayKelvin, 6500);
  // Nine hours before 10:00 is minute 60. For the default wake-up, 420 - 540 is negative and wraps
  // round midnight to 1320, or 22:00.
  EXPECT_EQ(settings.bedtimeMinute(), 60);
  EXPECT_EQ(NightLightSettings{}.bedtimeMinute(), 1320);
  // A temperature below 1700 is ignored rather than raised to the limit, so the sunset stays at
  // 6500.
  settings.setPhaseKelvin(Phase::sunset, 1600);
  EXPECT_EQ(settings.sunsetKelvin, 6500);
  settings.setPhaseKelvin(Phase::sunset, 1700);
  EXPECT_EQ(settings.sunsetKelvin, 1700);
  // Snapping goes to the nearest hundred, with halves going up, and then limits the result to 1700
  // to 6500.
  for (auto [in, out] : std::initializer_list<std::pair<double, double>>{
           {3449.9, 3400}, {3450, 3500}, {1234, 1700}, {9000, 6500}}) {
    EXPECT_EQ(NightLightSettings::snappedKelvin(in), out);
  }
}

TEST(NightLightSettings, DictionaryFormIsStrictAndRoundTrips) {
  NightLightSettings value(NightLightSettings::Mode::times, std::string("Europe/Oslo"), 1200, 390, 6000, 3000, 2000);
  EXPECT_EQ(NightLightSettings::initFromPropertyList(PlistValue(value.propertyList())), value);
  EXPECT_EQ(NightLightSettings::initFromPropertyList(PlistValue(NightLightSettings{}.propertyList())),
            NightLightSettings{});
  // Replaces one member, or erases it when none is given, so each refusal below has a single
  // cause.
  auto changed = [&](const char* key, std::optional<PlistValue> member) {
    PlistDictionary form = value.propertyList();
    if (member) {
      form[key] = *member;
    } else {
      form.erase(std::string(key));
    }
    return NightLightSettings::initFromPropertyList(PlistValue(form));
  };
  EXPECT_FALSE(changed("nightLightEvening", PlistValue(1440)));
  EXPECT_FALSE(changed("nightLightDayKelvin", std::nullopt));
  EXPECT_FALSE(changed("nightLightZone", PlistValue("")));
  EXPECT_FALSE(changed("nightLightMode", PlistValue("sun")));
  EXPECT_FALSE(NightLightSettings::initFromPropertyList(PlistValue(PlistDictionary{})));
  EXPECT_FALSE(NightLightSettings::initFromPropertyList(std::nullopt));
}

TEST(NightLight, RowsStatusAndFluxDetection) {
  namespace NightLight = kivo::NightLight;
  platform::PlistDate until{800'000'000};
  // No current temperature means no row, even with a pause date set. At the full 6500 there is
  // nothing to pause either, but 6499.9 is already enough.
  EXPECT_TRUE(NightLight::rows(std::nullopt, until, "/Kivo.app").empty());
  EXPECT_TRUE(NightLight::rows(6500, std::nullopt, "/Kivo.app").empty());
  auto pause = NightLight::rows(6499.9, std::nullopt, "/Kivo.app");
  ASSERT_EQ(pause.size(), 1u);
  EXPECT_EQ(pause[0].name, "Disable for an hour");
  ASSERT_EQ(pause[0].aliases.size(), 1u);
  // The pause row's name doesn't contain "Night Light", so the alias lets a search for those words
  // find it.
  EXPECT_EQ(pause[0].aliases[0], kivo::Haystack("Night Light"));
  auto resume = NightLight::rows(1900, until, "/Kivo.app");
  ASSERT_EQ(resume.size(), 1u);
  EXPECT_EQ(resume[0].name, "Resume Night Light");
  EXPECT_EQ(resume[0].opens.as<kivo::Opening::NightLight>()->row, kivo::NightLightRow::resume(until));

  EXPECT_EQ(NightLight::statusTitle(std::nullopt), "Night Light");
  // Only the start is compared, which leaves the format of the time free.
  EXPECT_TRUE(NightLight::statusTitle(until, "en_US", "UTC").starts_with("Night Light · Off until "));

  std::optional<std::string> flux = "org.herf.Flux", other = "com.example.app", none;
  // With 1, a first list without flux clears a true state. With 3, a true state lasts until flux
  // appears in the second list. With 4, flux in both lists counts as running.
  EXPECT_TRUE(NightLight::fluxRunningAfterChange(2, {flux}, {}, false));
  EXPECT_TRUE(NightLight::fluxRunningAfterChange(3, {}, {other}, true));
  EXPECT_FALSE(NightLight::fluxRunningAfterChange(1, {other, none}, {}, true));
  EXPECT_FALSE(NightLight::fluxRunningAfterChange(3, {}, {flux}, true));
  EXPECT_TRUE(NightLight::fluxRunningAfterChange(4, {flux}, {flux}, false));
}

}  // namespace
