/*
 * Tests how the screen's colour temperature is planned over a day. An evening is worked out first,
 * with its dusk, bedtime, morning and daybreak, taken from fixed times or from the sun.
 * Temperature, phase, next change and the day curve must all agree with it. Dates are built in one
 * fixed time zone, so results don't depend on the machine's.
 */
#include "core/models/NightLightSchedule.h"

#include <gtest/gtest.h>

#include "core/models/Sun.h"

namespace {

using kivo::NightLightSchedule;
using kivo::NightLightSettings;
using Phase = NightLightSettings::Phase;
using platform::PlistDate;

const platform::Calendar copenhagen("Europe/Copenhagen");

// The days used, 10 and 11 March, have no clock change, so an hour is always 3600 seconds in sums
// made from them.
PlistDate at(int day, int hour, int minute = 0, int second = 0) {
  return *copenhagen.date(2025, 3, day, hour, minute, second);
}

// Evening and wake-up are minutes after midnight: 1140 is 19:00 and 420 is 07:00.
NightLightSchedule timesSchedule(std::int64_t evening = 1140, std::int64_t wake = 420) {
  NightLightSettings settings(NightLightSettings::Mode::times, std::nullopt, evening, wake, 6500, 3400, 1900);
  return {settings, copenhagen, std::nullopt};
}

TEST(NightLightSchedule, FixedTimesWarmUpInMiredAndReturnAtWake) {
  auto schedule = timesSchedule();
  // Bedtime is nine hours before the wake-up, so 22:00, and each fade takes an hour. Fades are
  // even in mired, a million divided by kelvin: at 19:30 the mean of 153.8 and 294.1 is 224.0,
  // which gives 4464.6 K rather than the 4950 of a fade in kelvin.
  struct Case {
    int day, hour, minute;
    double kelvin;
  } cases[] = {{10, 12, 0, 6500},   {10, 18, 59, 6500}, {10, 19, 30, 4464.6}, {10, 20, 0, 3400},
               {10, 22, 0, 3400},   {10, 23, 0, 1900},  {11, 3, 0, 1900},     {11, 6, 0, 1900},
               {11, 6, 30, 2940.5}, {11, 7, 0, 6500},   {11, 9, 0, 6500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    EXPECT_NEAR(schedule.kelvin(at(c.day, c.hour, c.minute)), c.kelvin, 0.1);
  }
  // The kelvin never falls below the evening curve at bedtime's start: half way, in mired.
  EXPECT_NEAR(schedule.kelvin(at(10, 22, 30)), 1e6 / ((1e6 / 1900 - 1e6 / 3400) * 0.5 + 1e6 / 3400), 0.1);

  // During a fade the next change is one step of 30 seconds away. On a level stretch it is the
  // start of the next fade, so there is nothing to do in between.
  EXPECT_EQ(schedule.nextChange(at(10, 19, 30), 30), at(10, 19, 30, 30));
  EXPECT_EQ(schedule.nextChange(at(10, 20, 30), 30), at(10, 22));
  EXPECT_EQ(schedule.nextChange(at(10, 23, 30), 30), at(11, 6));
  auto [kelvin, next] = schedule.target(at(10, 12), 30);
  EXPECT_EQ(kelvin, 6500);
  EXPECT_EQ(next, at(10, 19));

  EXPECT_EQ(schedule.phase(at(10, 19, 30)), Phase::sunset);
  EXPECT_EQ(schedule.phase(at(10, 22, 30)), Phase::bedtime);
  // At 06:30 the phase is already day although the fade back still runs, while nextTransition
  // gives the wake-up at 07:00 for day.
  EXPECT_EQ(schedule.phase(at(11, 6, 30)), Phase::day);
  EXPECT_EQ(schedule.nextTransition(at(10, 12)), std::pair(Phase::sunset, at(10, 19)));
  EXPECT_EQ(schedule.nextTransition(at(10, 20)), std::pair(Phase::bedtime, at(10, 22)));
  EXPECT_EQ(schedule.nextTransition(at(10, 23)), std::pair(Phase::day, at(11, 7)));
}

TEST(NightLightSchedule, EveningsAfterMidnightAndLateWakeUps) {
  // Dusk at 00:30 comes after bedtime: no sunset phase is offered that evening.
  auto late = timesSchedule(30, 420);
  EXPECT_EQ(late.kelvin(at(10, 23, 30)), 1900);
  EXPECT_EQ(late.nextTransition(at(10, 23)).first, Phase::day);
  // A dusk after midnight belongs to the evening of the day before, so asking on the 10th gives a
  // time on the 11th.
  EXPECT_EQ(late.evening(at(10, 12)).dusk, at(11, 0, 30));

  auto wakeTen = timesSchedule(1140, 600);
  // Nine hours before 10:00 is 01:00, which falls on the next date.
  EXPECT_EQ(wakeTen.evening(at(10, 12)).bedtime, at(11, 1));

  // Temperatures out of order keep the warmer value.
  NightLightSettings odd(NightLightSettings::Mode::times, std::nullopt, 1140, 420, 5000, 6000, 5500);
  NightLightSchedule schedule{odd, copenhagen, std::nullopt};
  EXPECT_EQ(schedule.kelvin(at(10, 21)), 5000);
  EXPECT_EQ(schedule.kelvin(at(11, 1)), 5000);
}

TEST(NightLightSchedule, LocationModeFollowsTheSun) {
  NightLightSettings settings;  // location mode, defaults
  NightLightSchedule nowhere{settings, copenhagen, std::nullopt};
  // Without a place there is no dusk, so 21:00 stays at day level. Bedtime comes from the wake-up
  // time alone and still warms the screen.
  EXPECT_FALSE(nowhere.evening(at(10, 12)).dusk);
  EXPECT_EQ(nowhere.kelvin(at(10, 21)), 6500);
  EXPECT_EQ(nowhere.kelvin(at(10, 23, 30)), 1900);
  EXPECT_EQ(nowhere.evening(at(10, 12)).daybreak, at(11, 7));

  kivo::ZoneTable::Place place{55.6667, 12.5833};
  NightLightSchedule here{settings, copenhagen, place};
  auto evening = here.evening(at(10, 12));
  EXPECT_EQ(evening.dusk, kivo::Sun::sunset(at(10, 12), copenhagen, place.latitude, place.longitude));
  EXPECT_EQ(evening.daybreak, at(11, 7));  // the sunrise (about 06:30) is earlier than the wake-up
  // The fade that starts at sunset is complete one hour later.
  EXPECT_EQ(here.kelvin(PlistDate{evening.dusk->secondsSinceReferenceDate + 3600}), 3400);

  // In winter the sunrise after 07:00 moves daybreak and the morning return later.
  auto winter = here.evening(*copenhagen.date(2025, 12, 10, 12));
  auto sunrise = kivo::Sun::sunrise(*copenhagen.date(2025, 12, 11, 12), copenhagen, place.latitude, place.longitude);
  EXPECT_EQ(winter.daybreak, sunrise);
  // The morning fade ends at daybreak, so it starts an hour before and moves with the sunrise.
  EXPECT_EQ(winter.morning.secondsSinceReferenceDate, sunrise->secondsSinceReferenceDate - 3600);

  // The midnight sun: no dusk, and daybreak is the wake-up time.
  NightLightSchedule svalbard{settings, copenhagen, kivo::ZoneTable::Place{78, 16}};
  auto polar = svalbard.evening(*copenhagen.date(2025, 6, 21, 12));
  EXPECT_FALSE(polar.dusk);
  EXPECT_EQ(polar.daybreak, *copenhagen.date(2025, 6, 22, 7));
}

TEST(NightLightSchedule, DayCurveSamplesFromWakeToWake) {
  auto schedule = timesSchedule();
  // A curve needs both of its ends, so fewer than two samples are raised to two.
  for (int samples : {0, 1, 2}) EXPECT_EQ(schedule.day(at(10, 12), samples).kelvins.size(), 2u);
  auto day = schedule.day(at(11, 3), 25);  // before the wake-up: the day that began the morning before
  EXPECT_EQ(day.start, at(10, 7));
  EXPECT_EQ(day.end, at(11, 7));
  EXPECT_EQ(day.sunset, at(10, 19));
  EXPECT_EQ(day.bedtime, at(10, 22));
  EXPECT_TRUE(day.hasDusk);
  ASSERT_EQ(day.kelvins.size(), 25u);
  // Twenty-five samples over 24 hours, both ends included, fall one hour apart.
  for (int i = 0; i < 25; ++i) {
    EXPECT_DOUBLE_EQ(day.kelvins[i], schedule.kelvin(PlistDate{at(10, 7).secondsSinceReferenceDate + i * 3600.0}));
  }
}

}  // namespace
