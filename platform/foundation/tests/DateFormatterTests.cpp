#include "platform/foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/foundation/Calendar.h"

namespace {

using platform::Calendar;
using platform::DateFormatter;
using platform::PlistDate;

TEST(DateFormatter, WritesPatternsInItsLocaleAndZone) {
  Calendar copenhagen("Europe/Copenhagen");
  PlistDate monday = *copenhagen.date(2026, 3, 2, 0, 30);
  struct Case {
    const char* pattern;
    const char* zone;
    const char* expected;
  } cases[] = {
      {"EEE d MMM", "Europe/Copenhagen", "Mon 2 Mar"},
      {"d MMM yyyy", "Europe/Copenhagen", "2 Mar 2026"},
      {"d MMM", "Europe/Copenhagen", "2 Mar"},
      // Half past midnight in Copenhagen is still the 1st in London.
      {"EEE d MMM", "Europe/London", "Sun 1 Mar"},
  };
  for (const auto& c : cases) {
    DateFormatter formatter("en_US_POSIX", c.pattern, c.zone);
    EXPECT_EQ(formatter.string(monday), c.expected) << c.pattern << " " << c.zone;
  }
  // The same formatter serves again, and refuses what no calendar can write.
  DateFormatter formatter("en-US-POSIX", "d MMM", "Europe/Copenhagen");
  EXPECT_EQ(formatter.string(*copenhagen.date(2026, 12, 31)), "31 Dec");
  EXPECT_EQ(formatter.string(PlistDate{std::numeric_limits<double>::quiet_NaN()}), "");
}

}  // namespace
