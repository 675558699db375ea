/*
 * Checks how a grip picks the edges it drags from the point where the window was grabbed, and
 * which frame it then gives for a pointer position. A resize moves the nearer edges and leaves the
 * opposite ones fixed, down to a minimum size.
 */
#include "window-engine/Grip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vrel {
namespace {

TEST(GripTests, SectionsAndTheCentre) {
  EXPECT_EQ(sectionOf(50, 0, 100), Section::far);  // the exact middle
  EXPECT_EQ(sectionOf(49.9, 0, 100), Section::near);
  EXPECT_EQ(sectionOf(std::nan(""), 0, 100), Section::far);
  Grip centre(Gesture::resize, {0, 0, 100, 80}, {50, 40});
  EXPECT_EQ(centre.horizontal, Section::far);
  EXPECT_EQ(centre.vertical, Section::far);
  EXPECT_TRUE(centre.isBackslash());
  // At {90, 10} the grab is far across but near the top, so it pulls along the other diagonal.
  EXPECT_FALSE(Grip(Gesture::resize, {0, 0, 100, 80}, {90, 10}).isBackslash());
}

TEST(GripTests, FramesForEachGestureAndCorner) {
  const Rect f{100, 100, 400, 300};
  struct Case {
    const char* name;
    Gesture gesture;
    Point start;
    Point to;
    Rect expected;
  };
  for (const auto& c : std::vector<Case>{
           {"move ignores the minimum", Gesture::move, {150, 150}, {-300, -300}, {-350, -350, 400, 300}},
           {"snap keeps the start frame", Gesture::snap, {150, 150}, {400, 10}, f},
           {"top-left grows up and left", Gesture::resize, {150, 150}, {120, 130}, {70, 80, 430, 320}},
           {"bottom-right follows", Gesture::resize, {450, 350}, {470, 380}, {100, 100, 420, 330}},
           {"left edge past the right edge stops at 80", Gesture::resize, {150, 150}, {900, 150}, {420, 100, 80, 300}},
           {"top edge past the bottom stops at 60", Gesture::resize, {150, 150}, {150, 900}, {100, 340, 400, 60}},
           {"NaN gives the minimum", Gesture::resize, {450, 350}, {std::nan(""), 350}, {100, 100, 80, 300}},
       }) {
    // The minimum is 80 by 60. Dragging the left edge past the right one, fixed at 500, gives x =
    // 500 - 80 = 420, so the window stops there instead of being pushed along.
    EXPECT_EQ(Grip(c.gesture, f, c.start).frame(c.to, 80, 60), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vrel
