#include "platform/foundation/Calendar.h"
#include "platform/foundation/Dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using platform::Calendar;
using platform::PlistDate;
namespace Dates = platform::Dates;

TEST(Dates, ReferenceDateAndIso8601) {
  EXPECT_DOUBLE_EQ(Dates::unixSeconds(PlistDate{0}), 978307200.0);
  EXPECT_EQ(Dates::iso8601(PlistDate{0}), "2001-01-01T00:00:00Z");
  EXPECT_EQ(Dates::iso8601(PlistDate{-1.5}), "2000-12-31T23:59:58Z");
  auto parsed = Dates::parseIso8601("2026-03-05T13:04:05+01:00");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(Dates::iso8601(*parsed), "2026-03-05T12:04:05Z");
  EXPECT_EQ(Dates::parseIso8601("2001-01-01T00:00:00.250Z")->secondsSinceReferenceDate, 0.25);
  for (const char* bad : {"", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2026-03-05T13:04:05",
                          "2026-03-05 13:04:05Z", "2026-03-05T13:04:05Zjunk"}) {
    EXPECT_FALSE(Dates::parseIso8601(bad)) << bad;
  }
}

// Dates read from outside (defaults, bridge bodies, clip records) may hold any double: not a
// number, infinities and 1e300 once overflowed the ISO 8601 writer and aborted the program.
TEST(Dates, OutOfRangeValuesAreRefusedNotOverflowed) {
  const double hostile[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -1e300, 1.7976931348623157e308,
                            Dates::distantFuture.secondsSinceReferenceDate + 1,
                            Dates::distantPast.secondsSinceReferenceDate - 1};
  Calendar calendar("Europe/Copenhagen");
  for (double value : hostile) {
    PlistDate date{value};
    EXPECT_FALSE(Dates::isRepresentable(date)) << value;
    EXPECT_EQ(Dates::iso8601(date), "") << value;
    EXPECT_EQ(Dates::shortTime(date, "da_DK", "UTC"), "") << value;
    EXPECT_EQ(Dates::format(date, Dates::Style::full, Dates::Style::full, "en_US", "UTC"), "") << value;
    auto time = Dates::systemTime(date);
    EXPECT_TRUE(time == std::chrono::system_clock::time_point::min() ||
                time == std::chrono::system_clock::time_point::max())
        << value;
    (void)calendar.components(date);
    (void)calendar.startOfDay(date);
    (void)calendar.addingDays(date, 1);
    (void)calendar.daysBetween(date, PlistDate{0});
    (void)calendar.isSameDay(date, date);
    (void)calendar.dayKey(date);
  }
  // The ends of the range are dates still.
  // (The platform counts the distant past in the Julian calendar; the writer is Gregorian.)
  EXPECT_EQ(Dates::iso8601(Dates::distantPast), "0000-12-30T00:00:00Z");
  EXPECT_EQ(Dates::iso8601(Dates::distantFuture), "4001-01-01T00:00:00Z");
  EXPECT_EQ(Dates::systemTime(Dates::distantFuture), std::chrono::system_clock::time_point::max());
  EXPECT_EQ(Dates::systemTime(PlistDate{0}), std::chrono::system_clock::time_point(std::chrono::seconds(978307200)));
}

TEST(Calendar, DaysAcrossDaylightSavingChange) {
  Calendar calendar("Europe/Copenhagen");
  // Summer time began on 29 March 2026 at 02:00, which became 03:00.
  auto before = calendar.date(2026, 3, 28, 12, 0);
  ASSERT_TRUE(before);
  auto after = calendar.addingDays(*before, 1);
  ASSERT_TRUE(after);
  EXPECT_EQ(calendar.components(*after).hour, 12);  // the wall clock is kept
  EXPECT_DOUBLE_EQ(Dates::interval(*before, *after), 23 * 3600.0);
  EXPECT_EQ(calendar.dayKey(*after), "2026-03-29");
  EXPECT_EQ(calendar.daysBetween(*before, *after), 1);

  PlistDate start = calendar.startOfDay(*after);
  EXPECT_EQ(calendar.components(start), (Calendar::Components{2026, 3, 29, 0, 0, 0, 1}));
  auto nextStart = calendar.addingDays(start, 1);
  EXPECT_DOUBLE_EQ(Dates::interval(start, *nextStart), 23 * 3600.0);
  // 02:30 did not exist that night: it resolves to the first moment after the gap.
  EXPECT_EQ(calendar.components(*calendar.date(2026, 3, 29, 2, 30)).hour, 3);

  // Back to winter time on 25 October: that day has 25 hours.
  auto autumn = calendar.date(2026, 10, 25);
  EXPECT_DOUBLE_EQ(Dates::interval(*autumn, *calendar.addingDays(*autumn, 1)), 25 * 3600.0);
}

TEST(Calendar, StartOfDayWhenMidnightIsSkipped) {
  // In São Paulo summer time began at midnight on 4 November 2018: the day began at 01:00.
  Calendar calendar("America/Sao_Paulo");
  auto noon = calendar.date(2018, 11, 4, 12);
  ASSERT_TRUE(noon);
  auto start = calendar.components(calendar.startOfDay(*noon));
  EXPECT_EQ(start.day, 4);
  EXPECT_EQ(start.hour, 1);
}

TEST(Calendar, ZonesDecideTheDay) {
  PlistDate lateUtc = *Dates::parseIso8601("2026-01-31T23:30:00Z");
  EXPECT_EQ(Calendar("UTC").dayKey(lateUtc), "2026-01-31");
  EXPECT_EQ(Calendar("Europe/Copenhagen").dayKey(lateUtc), "2026-02-01");
  EXPECT_EQ(Calendar("America/New_York").dayKey(lateUtc), "2026-01-31");
  // Fields out of range roll over.
  EXPECT_EQ(Calendar("UTC").dayKey(*Calendar("UTC").date(2026, 13, 1)), "2027-01-01");
  EXPECT_TRUE(Dates::isKnownTimeZone("Europe/Copenhagen"));
  EXPECT_FALSE(Dates::isKnownTimeZone("Mars/Olympus"));
}

// The process's own zone (TZ) is read apart from named zones: both must tell the same days and
// wall times, around each kind of change too (an hour skipped or repeated, a skipped midnight,
// half an hour of summer time, none at all).
TEST(Calendar, CurrentZoneAgreesWithTheSameZoneNamed) {
  const char* saved = std::getenv("TZ");
  std::string previous = saved != nullptr ? saved : "";
  struct Zone {
    const char* name;
    const char* around;  // a change of the zone, or any day
  };
  const Zone zones[] = {{"Europe/Copenhagen", "2026-03-29T01:00:00Z"}, {"Europe/Copenhagen", "2026-10-25T01:00:00Z"},
                        {"America/Sao_Paulo", "2018-11-04T03:00:00Z"}, {"America/New_York", "2026-11-01T06:00:00Z"},
                        {"Australia/Lord_Howe", "2026-04-05T15:00:00Z"}, {"Asia/Kolkata", "2026-06-01T00:00:00Z"},
                        {"UTC", "2026-01-31T23:30:00Z"}};
  for (const Zone& zone : zones) {
    ::setenv("TZ", zone.name, 1);
    Calendar current;
    Calendar named(zone.name);
    PlistDate change = *Dates::parseIso8601(zone.around);
    // Every 20 minutes and a quarter of a second over two days around the change.
    for (double step = -24 * 3600; step <= 24 * 3600; step += 1200) {
      PlistDate date{change.secondsSinceReferenceDate + step + 0.25};
      SCOPED_TRACE(std::string(zone.name) + " " + Dates::iso8601(date));
      EXPECT_EQ(current.components(date), named.components(date));
      EXPECT_EQ(current.dayKey(date), named.dayKey(date));
      EXPECT_EQ(current.startOfDay(date), named.startOfDay(date));
      for (int days : {-400, -1, 1, 30}) {
        EXPECT_EQ(current.addingDays(date, days), named.addingDays(date, days)) << days;
      }
      EXPECT_EQ(current.daysBetween(change, date), named.daysBetween(change, date));
      Calendar::Components wall = named.components(date);
      // Each wall time of the two days, in or out of a gap or a repeated hour, and fields that
      // roll over into the next month, year or day.
      EXPECT_EQ(current.date(wall.year, wall.month, wall.day, wall.hour, wall.minute),
                named.date(wall.year, wall.month, wall.day, wall.hour, wall.minute));
      EXPECT_EQ(current.date(wall.year, wall.month + 12, wall.day + 40, wall.hour + 25, wall.minute - 90),
                named.date(wall.year, wall.month + 12, wall.day + 40, wall.hour + 25, wall.minute - 90));
    }
    // Every half hour of the change's local day by the wall clock, the skipped ones included.
    Calendar::Components day = named.components(change);
    for (int minutes = 0; minutes < 24 * 60; minutes += 30) {
      SCOPED_TRACE(std::string(zone.name) + " minute " + std::to_string(minutes));
      EXPECT_EQ(current.date(day.year, day.month, day.day, 0, minutes), named.date(day.year, day.month, day.day, 0, minutes));
    }
  }
  if (saved != nullptr) {
    ::setenv("TZ", previous.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(Dates, LocaleFormats) {
  PlistDate date = *Dates::parseIso8601("2026-03-05T13:04:00Z");
  EXPECT_EQ(Dates::shortTime(date, "da_DK", "Europe/Copenhagen"), "14.04");
  std::string american = Dates::shortTime(date, "en_US", "America/New_York");
  EXPECT_NE(american.find("8:04"), std::string::npos) << american;
  EXPECT_NE(american.find("AM"), std::string::npos) << american;
  EXPECT_EQ(Dates::format(date, Dates::Style::none, Dates::Style::none), "");
  std::string medium = Dates::format(date, Dates::Style::medium, Dates::Style::none, "en_US", "UTC");
  EXPECT_EQ(medium, "Mar 5, 2026");
}

}  // namespace
