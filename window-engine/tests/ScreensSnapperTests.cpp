/*
 * Checks which screen a point or a window belongs to, how frames are kept below the top of a
 * screen's visible area, and how pointer travel turns into a snap target and its frame. The
 * previous screen is passed in by the caller and keeps its claim for a margin beyond its edge, so
 * a pointer on the border does not flicker between two screens.
 */
#include <gtest/gtest.h>

#include "window-engine/Screens.h"
#include "window-engine/Snapper.h"

namespace vrel {
namespace {

const Screen left{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
const Screen right{{1440, 0, 1280, 800}, {1440, 0, 1280, 800}};

TEST(ScreensTests, ScreenOfAPointWithHysteresis) {
  ScreenSet one{{left}};
  // The right edge is outside the frame; the nearest screen still takes it.
  EXPECT_FALSE(left.frame.contains({1440, 10}));
  EXPECT_EQ(one.screen({1440, 10}), left);

  ScreenSet two{{left, right}};
  // The left screen ends at 1440: 1450 is 10 past it, within the margin of 12, while 1453 is 13
  // past it.
  EXPECT_EQ(two.screen({1450, 100}, left, 12), left);
  EXPECT_EQ(two.screen({1453, 100}, left, 12), right);
  EXPECT_EQ(ScreenSet{}.screen({0, 0}), std::nullopt);

  // A gap between two screens: equal distance goes to the first listed.
  Screen a{{0, 0, 100, 100}, {0, 0, 100, 100}}, b{{200, 0, 100, 100}, {200, 0, 100, 100}};
  EXPECT_EQ((ScreenSet{{a, b}}.screen({150, 50})), a);
  EXPECT_EQ((ScreenSet{{b, a}}.screen({150, 50})), b);
}

TEST(ScreensTests, Ownership) {
  ScreenSet two{{left, right}};
  // The window's centre is at x = 1395 + 50 = 1445, already on the right screen but within the
  // margin of the left one, so neither owns it yet.
  EXPECT_EQ(two.ownership({1445 - 50, 100, 100, 100}, left, 12), (Ownership{Ownership::Uncertain{}}));
  EXPECT_EQ(two.ownership({1500, 100, 100, 100}, left, 12), (Ownership{Ownership::Settled{right}}));
  EXPECT_EQ(ScreenSet{}.ownership({0, 0, 10, 10}, std::nullopt, 12), (Ownership{Ownership::Unknown{}}));
}

TEST(ScreensTests, ClampAndTrimTheTop) {
  EXPECT_EQ(left.clampTop({10, 5, 200, 100}), Rect(10, 25, 200, 100));
  EXPECT_EQ(left.trimTop({10, 5, 200, 100}), Rect(10, 25, 200, 80));
  // The whole window lies above the visible top, so the height stops at 0 rather than going
  // negative.
  EXPECT_EQ(left.trimTop({10, -300, 200, 100}), Rect(10, 25, 200, 0));
  EXPECT_EQ(left.clampTop({10, 30, 200, 100}), Rect(10, 30, 200, 100));
}

TEST(SnapperTests, TargetsAndFrames) {
  Snapper s{15, 12};
  struct Case {
    Point travel;
    std::optional<Snapper::Target> expected;
  };
  for (const auto& c : std::vector<Case>{{{8, 0}, std::nullopt},
                                         {{-30, -30}, Snapper::Target::left},
                                         {{0, -30}, Snapper::Target::full},
                                         {{0, 30}, std::nullopt},
                                         {{30, 5}, Snapper::Target::right}}) {
    EXPECT_EQ(s.target({100, 100}, Point{100 + c.travel.x, 100 + c.travel.y}), c.expected)
        << c.travel.x << "," << c.travel.y;
  }
  // With a threshold of 0 even no travel picks a target, and a zero direction counts as right.
  EXPECT_EQ((Snapper{15, 0}.target({5, 5}, {5, 5})), Snapper::Target::right);

  Rect visible{0, 25, 1440, 875};
  // Three gaps of 15 leave 1440 - 45 = 1395, and half of that is rounded down to 697. The right
  // half starts at 1440 - 15 - 697 = 728.
  EXPECT_EQ(s.frame(Snapper::Target::left, visible), Rect(15, 40, 697, 845));
  EXPECT_EQ(s.frame(Snapper::Target::right, visible), Rect(728, 40, 697, 845));
  EXPECT_EQ(s.frame(Snapper::Target::full, visible), Rect(15, 40, 1410, 845));
}

}  // namespace
}  // namespace vrel
