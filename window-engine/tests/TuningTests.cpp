/*
 * Checks how stored settings become tuning values: a load starts from the defaults and takes over
 * an entry only if its key matches exactly, capitals included, and its value is a finite number of
 * zero or more. Each case loads from its own in-memory store, so no entry leaks into the next.
 */
#include "window-engine/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vrel {
namespace {

TEST(TuningTests, DefaultsAndKeys) {
  auto empty = platform::makeMemoryDefaults();
  EXPECT_EQ(Tuning::load(*empty), (Tuning{6, 12, 12, 15, 0.02, 0.5}));
  EXPECT_EQ(Tunables::key(Tunable::screenMargin), "screenSwitchMargin");
  EXPECT_EQ(Tunables::fromKey("throwHoldSeconds"), Tunable::throwHold);
  EXPECT_EQ(Tunables::fromKey("SnapGap"), std::nullopt);
}

TEST(TuningTests, OnlyFiniteNonNegativeNumbersOverride) {
  struct Case {
    const char* key;
    platform::PlistValue stored;
    Tunable tunable;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A rejected entry expects the default, such as 15 for the text "20", and an accepted one
  // expects the stored number, even 1e300. Negative zero is accepted because it compares equal to
  // 0.
  for (const auto& c : std::vector<Case>{
           {"snapGap", "20", Tunable::snapGap, 15},
           {"throwHoldSeconds", -1, Tunable::throwHold, 0.5},
           {"throwHoldSeconds", 0, Tunable::throwHold, 0},
           {"throwHoldSeconds", -0.0, Tunable::throwHold, 0},
           {"gestureThreshold", 10, Tunable::threshold, 10},
           {"gestureThreshold", inf, Tunable::threshold, 6},
           {"gestureThreshold", std::nan(""), Tunable::threshold, 6},
           {"snapDeadzone", 1e300, Tunable::snapDeadzone, 1e300},
           {"snapDeadzone", platform::PlistDate{5}, Tunable::snapDeadzone, 12},
           {"SNAPGAP", 40, Tunable::snapGap, 15},
       }) {
    auto defaults = platform::makeMemoryDefaults({{c.key, c.stored}});
    EXPECT_EQ(Tunables::get(c.tunable, Tuning::load(*defaults)), c.expected) << c.key;
  }
}

}  // namespace
}  // namespace vrel
