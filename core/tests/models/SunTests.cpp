/*
 * Checks sunrise and sunset for a place and a day, then the colour gains derived from a
 * temperature in kelvin and how they scale a gamma table. The sun tests build their dates through
 * a Calendar for the place's zone, so the expected times are local clock times. The gamma test
 * takes its gains from WhitePoint, whose numbers are checked on their own.
 */
#include "core/models/Sun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/models/GammaTable.h"
#include "core/models/WhitePoint.h"

namespace {

using platform::Calendar;
using platform::PlistDate;

// North and east are positive, south and west negative. The date and both times are read in the
// given zone.
struct Place {
  const char* zone;
  double latitude, longitude;
  int year, month, day;
  int riseHour, riseMinute, setHour, setMinute;
};

// Sunrise and sunset agree with the published NOAA tables to within a minute, also where the
// zone's clock is far from the longitude's solar time, and whatever the time of the given date.
TEST(Sun, RiseAndSetAgreeWithPublishedTimes) {
  const Place places[] = {
      {"Europe/Copenhagen", 55.6667, 12.5833, 2025, 6, 21, 4, 25, 21, 57},
      {"Europe/Copenhagen", 55.6667, 12.5833, 2025, 12, 21, 8, 37, 15, 38},
      {"America/New_York", 40.7142, -74.0064, 2025, 3, 20, 6, 58, 19, 8},
      {"Pacific/Tongatapu", -21.1667, -175.1667, 2025, 6, 21, 7, 17, 18, 7},
      {"Australia/Sydney", -33.8667, 151.2167, 2025, 1, 1, 5, 47, 20, 9},
      {"America/Sao_Paulo", -23.5333, -46.6167, 2025, 9, 23, 5, 55, 18, 2},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(p.zone + std::string(" ") + std::to_string(p.month));
    Calendar calendar(p.zone);
    // All three times must give the events of the same local day. Tongatapu is the hard case:
    // 00:30 there is still the day before in UTC.
    for (int hour : {0, 12, 23}) {
      PlistDate given = *calendar.date(p.year, p.month, p.day, hour, 30);
      auto rise = kivo::Sun::sunrise(given, calendar, p.latitude, p.longitude);
      auto set = kivo::Sun::sunset(given, calendar, p.latitude, p.longitude);
      ASSERT_TRUE(rise && set);
      // Aims at the middle of the listed minute, so with the 60 seconds allowed, a rise at 4:25
      // accepts 4:24:30 to 4:26:30.
      double expectedRise = calendar.date(p.year, p.month, p.day, p.riseHour, p.riseMinute, 30)->secondsSinceReferenceDate;
      double expectedSet = calendar.date(p.year, p.month, p.day, p.setHour, p.setMinute, 30)->secondsSinceReferenceDate;
      EXPECT_LE(std::abs(rise->secondsSinceReferenceDate - expectedRise), 60.0);
      EXPECT_LE(std::abs(set->secondsSinceReferenceDate - expectedSet), 60.0);
    }
  }
}

TEST(Sun, PolarDayAndNightHaveNoEvents) {
  Calendar calendar("Arctic/Longyearbyen");
  for (int month : {6, 12}) {
    PlistDate date = *calendar.date(2025, month, 21, 12);
    EXPECT_FALSE(kivo::Sun::sunrise(date, calendar, 78, 16));
    EXPECT_FALSE(kivo::Sun::sunset(date, calendar, 78, 16));
  }
  // Near the equinox the sun does rise at 78 degrees north, so the missing events above come from
  // the season and not from the latitude alone.
  PlistDate march = *calendar.date(2025, 3, 21, 12);
  EXPECT_TRUE(kivo::Sun::sunrise(march, calendar, 78, 16));
}

TEST(WhitePoint, GainsFollowTheBlackBody) {
  EXPECT_EQ(kivo::WhitePoint(6500), kivo::WhitePoint::neutral());
  struct Case {
    double kelvin, red, green, blue;
  } cases[] = {{5000, 1, 0.9238, 0.8129}, {3400, 1, 0.7845, 0.5213}, {2700, 1, 0.6901, 0.3523},
               {1900, 1, 0.5282, 0},      {1700, 1, 0.4750, 0},      {1000, 1, 0.4658, 0},
               {1667, 1, 0.4658, 0},      {30000, 0.64, 0.7551, 1}};
  // The strongest channel is 1: red below 6500 K, blue at 30000 K. 1000 K gives the same gains as
  // 1667 K, so colder input is held at that end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kelvin);
    kivo::WhitePoint white(c.kelvin);
    EXPECT_NEAR(white.red, c.red, 5e-5);
    EXPECT_NEAR(white.green, c.green, 5e-5);
    EXPECT_NEAR(white.blue, c.blue, 5e-5);
  }
  // The raw blue is below zero here, which is why the gain for 1900 K in the table is cut to
  // exactly 0.
  EXPECT_LT(kivo::WhitePoint::linearRGB(1900)[2], 0);
}

TEST(GammaTable, ScalesEachChannelByItsGain) {
  kivo::GammaTable table{{0, 0.5f, 1}, {0, 0.5f, 1}, {0, 0.5f, 1}};
  // At 1900 K red is 1 and blue is 0, so one table shows a channel kept, one scaled and one
  // emptied.
  auto warm = table.scaled(kivo::WhitePoint(1900));
  EXPECT_EQ(warm.red, table.red);
  EXPECT_FLOAT_EQ(warm.green[2], static_cast<float>(kivo::WhitePoint(1900).green));
  EXPECT_EQ(warm.blue, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(table.scaled(kivo::WhitePoint::neutral()), table);
  EXPECT_EQ(kivo::GammaTable{}.scaled(kivo::WhitePoint(3000)), kivo::GammaTable{});
}

}  // namespace
