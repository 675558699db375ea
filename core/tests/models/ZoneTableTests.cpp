/*
 * Checks the reading of time zone tables: lines are parsed into identifiers with coordinates, a
 * lookup finds one by its identifier, and an alias is resolved through a second table of links.
 * Most tests use the text below, which mixes good and bad lines; the last reads the machine's own
 * table and is skipped where there is none. The links come from a callback, so they are loaded
 * only when the direct lookup finds nothing.
 */
#include "core/models/ZoneTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace ZoneTable = kivo::ZoneTable;

// Four lines are good. The bad ones have a short longitude, no sign, a letter among the digits, 91
// degrees north, 181 degrees east, or an empty or missing identifier.
constexpr std::string_view zoneTab =
    "# tz zone descriptions\n"
    "DK\t+5540+01235\tEurope/Copenhagen_Old\n"
    "DK\t+5540+01235\tEurope/Copenhagen\n"
    "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
    "#DK\t+5540+01235\tEurope/Commented\n"
    "XX\t+5540+1235\tBad/Longitude\n"
    "XX\t5540+01235\tBad/Sign\n"
    "XX\t+55a0+01235\tBad/Digit\n"
    "XX\t+9100+00000\tBad/North\n"
    "XX\t+0000+18100\tBad/East\n"
    "XX\t+0000+00000\t\n"
    "XX\t+0000+00000\n"
    "\n"
    "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires";

TEST(ZoneTable, ParsesOnlyWellFormedLines) {
  auto zones = ZoneTable::parseZoneTab(zoneTab);
  ASSERT_EQ(zones.size(), 4u);
  EXPECT_EQ(zones[1].identifier, "Europe/Copenhagen");
  EXPECT_NEAR(zones[1].place.latitude, 55.6667, 5e-5);
  EXPECT_NEAR(zones[1].place.longitude, 12.5833, 5e-5);
  // Six digits carry seconds: +404251 is 40 degrees, 42 minutes, 51 seconds. The sign covers the
  // whole sum, so -0740023 is -(74 + 0/60 + 23/3600).
  EXPECT_NEAR(zones[2].place.latitude, 40 + 42 / 60.0 + 51 / 3600.0, 1e-9);
  EXPECT_NEAR(zones[2].place.longitude, -(74 + 23 / 3600.0), 1e-9);
  EXPECT_EQ(zones[3].identifier, "America/Argentina/Buenos_Aires");
  for (auto bad : {"", "+", "+5540", "+5540+1235", "5540+01235", "+55a0+01235", "+9100+00000", "+0000+18100",
                   "+55400+01235"}) {
    EXPECT_FALSE(ZoneTable::parseCoordinates(bad)) << bad;
  }
}

TEST(ZoneTable, LookupsMatchWholeIdentifiersAndFollowOneLink) {
  EXPECT_EQ(ZoneTable::lookup("Europe/Copenhagen", zoneTab)->place, ZoneTable::parseCoordinates("+5540+01235"));
  EXPECT_EQ(ZoneTable::lookup("America/Argentina/Buenos_Aires", zoneTab)->identifier,
            "America/Argentina/Buenos_Aires");  // the last line, without a newline
  EXPECT_FALSE(ZoneTable::lookup("Europe/Commented", zoneTab));
  EXPECT_FALSE(ZoneTable::lookup("Copenhagen", zoneTab));

  // The target comes first, then the alias. US/Alias leads to US/Eastern, which is itself an alias
  // and not in the zone table.
  constexpr std::string_view links = "L America/New_York US/Eastern\nL  US/Eastern   US/Alias\nL Europe/Copenhagen X\n";
  int loads = 0;
  auto loader = [&]() -> std::optional<std::string> {
    ++loads;
    return std::string(links);
  };
  auto eastern = ZoneTable::zone("US/Eastern", zoneTab, loader);
  ASSERT_TRUE(eastern);
  EXPECT_EQ(eastern->identifier, "America/New_York");
  EXPECT_FALSE(ZoneTable::zone("US/Alias", zoneTab, loader));  // one link only
  EXPECT_TRUE(ZoneTable::zone("Europe/Copenhagen", zoneTab, loader));
  // The two aliases each called the loader; Europe/Copenhagen was found directly and did not.
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(ZoneTable::zone("US/Eastern", zoneTab, [] { return std::optional<std::string>(); }));
}

TEST(ZoneTable, ReadableNames) {
  // The last part is the city, with underscores as spaces, and a middle part goes in parentheses.
  // Without a usable part the identifier is shown unchanged.
  EXPECT_EQ(ZoneTable::label("America/Argentina/Buenos_Aires"), "Buenos Aires (Argentina)");
  EXPECT_EQ(ZoneTable::label("Europe/Copenhagen"), "Copenhagen");
  EXPECT_EQ(ZoneTable::label("UTC"), "UTC");
  EXPECT_EQ(ZoneTable::label("//"), "//");
  EXPECT_EQ(ZoneTable::cityName("America/Argentina/Buenos_Aires"), "Buenos Aires");
  EXPECT_EQ(ZoneTable::region("Pacific/Tongatapu"), "Pacific");
  EXPECT_EQ(ZoneTable::regionName("Pacific"), "Pacific Ocean");
  EXPECT_EQ(ZoneTable::regionName("Europe"), "Europe");
}

// The machine's own tables (installed with tzdata) read as the settings page reads them.
TEST(ZoneTable, ReadsTheSystemTables) {
  std::ifstream file{std::string(ZoneTable::zoneTabPath)};
  if (!file) GTEST_SKIP() << "no zone.tab on this machine";
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_GT(ZoneTable::parseZoneTab(text.str()).size(), 300u);
  EXPECT_TRUE(ZoneTable::lookup("Europe/Copenhagen", text.str()));
}

}  // namespace
