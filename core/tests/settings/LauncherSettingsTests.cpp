/*
 * Checks how launcher preferences are read from a defaults store and written back, and how control
 * characters map to arrows. Each test makes its own in-memory store, so nothing carries over
 * between tests. Reading tolerates unknown text and wrong types, while saving writes the exact raw
 * value that loading recognises.
 */
#include "core/settings/ControlKeyNavigation.h"
#include "core/settings/FeaturesSegment.h"
#include "core/settings/IdleListOrder.h"

#include <gtest/gtest.h>

namespace {

using namespace kivo;

TEST(LauncherSettings, IdleListOrderFallsBackToMostUsed) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_EQ(IdleListOrders::load(*defaults), IdleListOrder::mostUsed);
  // Matching is exact, so wrong case or a shortened name gives the default instead of an error.
  for (const char* stored : {"LatestUsed", "latestused", "latest", ""}) {
    defaults->set("idleListOrder", stored);
    EXPECT_EQ(IdleListOrders::load(*defaults), IdleListOrder::mostUsed) << stored;
  }
  // A value of the wrong type under the key is treated like an unknown one.
  defaults->set("idleListOrder", true);
  EXPECT_EQ(IdleListOrders::load(*defaults), IdleListOrder::mostUsed);
  IdleListOrders::save(*defaults, IdleListOrder::latestUsed);
  EXPECT_EQ(defaults->string("idleListOrder"), "latestUsed");
  EXPECT_EQ(IdleListOrders::load(*defaults), IdleListOrder::latestUsed);
}

TEST(LauncherSettings, FeaturesSegment) {
  auto defaults = platform::makeMemoryDefaults();
  // Unlike the idle list order, this setting has no default: absent or unknown text gives an empty
  // result, and the caller decides what to show.
  EXPECT_FALSE(FeaturesSegments::load(*defaults));
  defaults->set("settingsFeaturesSegment", "utility");
  EXPECT_EQ(FeaturesSegments::load(*defaults), FeaturesSegment::utility);
  defaults->set("settingsFeaturesSegment", "Search");
  EXPECT_FALSE(FeaturesSegments::load(*defaults));
  FeaturesSegments::save(*defaults, FeaturesSegment::search);
  EXPECT_EQ(defaults->string("settingsFeaturesSegment"), "search");
}

TEST(LauncherSettings, ControlKeyNavigation) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_FALSE(ControlKeyNavigation::isEnabled(*defaults));
  // The text "true" does not count as enabled; a real boolean, as setEnabled stores, does.
  defaults->set("controlKeyNavigationEnabled", "true");
  EXPECT_FALSE(ControlKeyNavigation::isEnabled(*defaults));
  ControlKeyNavigation::setEnabled(*defaults, true);
  EXPECT_TRUE(ControlKeyNavigation::isEnabled(*defaults));

  using ControlKeyNavigation::Arrow;
  // In ASCII, control with H, J, K and L gives backspace, line feed, vertical tab and form feed,
  // so these are the left, down, up and right keys known from vi.
  EXPECT_EQ(ControlKeyNavigation::arrow("\b"), Arrow::left);
  EXPECT_EQ(ControlKeyNavigation::arrow("\n"), Arrow::down);
  EXPECT_EQ(ControlKeyNavigation::arrow("\v"), Arrow::up);
  EXPECT_EQ(ControlKeyNavigation::arrow("\f"), Arrow::right);
  // Exactly one control character is accepted; two arrows in one string or the plain letter give
  // none.
  EXPECT_FALSE(ControlKeyNavigation::arrow("\b\n"));
  EXPECT_FALSE(ControlKeyNavigation::arrow("h"));
  EXPECT_FALSE(ControlKeyNavigation::arrow(""));
}

}  // namespace
