/*
 * Feeds touchpad swipe steps to a SwipeTranslator and checks the Dock gesture events that come
 * out. A swipe is a begin, some updates and an end; nothing is emitted until the movement shows
 * its direction, and a swipe that does not qualify stays silent to its end.
 */
#include "platform/system/X11Swipes.h"

#include <gtest/gtest.h>

#include "platform/system/DockGestures.h"

namespace platform {
namespace {

using Phase = SwipeStep::Phase;

SwipeStep step(Phase phase, double dx, double dy, std::uint32_t time, int fingers = 3) {
  SwipeStep s;
  s.phase = phase;
  s.dx = dx;
  s.dy = dy;
  s.time = time;
  s.fingers = fingers;
  return s;
}

std::int64_t phaseOf(const InputEvent& e) { return e.integerField(DockGestures::phaseField); }

// A sideways swipe of three fingers reads as the engine's Dock swipe between desktops.
TEST(SwipeTranslatorTests, ASidewaysSwipeIsADockSwipeWithProgressAndAnEndSpeed) {
  // The 1000 is the distance of a full swipe: movements of -4 and -96 add up to -100, which gives
  // a progress of 0.1 with the sign turned round.
  SwipeTranslator swipes(1000);
  EXPECT_TRUE(swipes.feed(step(Phase::begin, 0, 0, 100)).empty());
  EXPECT_TRUE(swipes.feed(step(Phase::update, -4, 1, 110)).empty()) << "too short to tell its direction";
  auto first = swipes.feed(step(Phase::update, -96, 1, 120));
  // The step that settles the direction yields two events, the start and the first progress, so a
  // receiver never sees progress without a start.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].type, InputEventType::dockGesture);
  EXPECT_EQ(first[0].integerField(DockGestures::kindField), 30);
  EXPECT_EQ(first[0].integerField(DockGestures::gestureKindField), 23);
  EXPECT_EQ(first[0].integerField(DockGestures::motionField), 1);
  EXPECT_EQ(first[0].integerField(InputEventField::sourceUnixProcessID), 0) << "the hardware's";
  EXPECT_EQ(phaseOf(first[0]), 1);
  EXPECT_EQ(phaseOf(first[1]), 2);
  EXPECT_DOUBLE_EQ(first[1].doubleField(DockGestures::progressField), 0.1) << "fingers left: towards the right";
  auto end = swipes.feed(step(Phase::end, 0, 0, 130));
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(phaseOf(end[0]), 4);
  // The last update moved 96 in 10 milliseconds, from 110 to 120, which is 9600 a second.
  EXPECT_DOUBLE_EQ(end[0].doubleField(129), 9600) << "the last step's speed, in points a second";

  // Cancelled by the fingers coming back: a cancel.
  (void)swipes.feed(step(Phase::begin, 0, 0, 200));
  (void)swipes.feed(step(Phase::update, 30, 0, 210));
  SwipeStep undone = step(Phase::end, 0, 0, 220);
  // The phase is still end; this flag alone turns the result from 4 into 8.
  undone.cancelled = true;
  auto cancel = swipes.feed(undone);
  ASSERT_EQ(cancel.size(), 1u);
  EXPECT_EQ(phaseOf(cancel[0]), 8);
}

TEST(SwipeTranslatorTests, UpAndDownAndTwoFingerSwipesGiveNothing) {
  SwipeTranslator swipes(1000);
  // The first case is mostly vertical, the second is sideways with too few fingers. Both use one
  // translator, so a begin has to clear the earlier decision.
  for (auto [dx, dy, fingers] : {std::tuple{2.0, 40.0, 3}, std::tuple{50.0, 0.0, 2}}) {
    EXPECT_TRUE(swipes.feed(step(Phase::begin, 0, 0, 0, fingers)).empty());
    EXPECT_TRUE(swipes.feed(step(Phase::update, dx, dy, 10, fingers)).empty());
    EXPECT_TRUE(swipes.feed(step(Phase::update, 80, 0, 20, fingers)).empty()) << "decided once, for the whole swipe";
    EXPECT_TRUE(swipes.feed(step(Phase::end, 0, 0, 30, fingers)).empty());
  }
  EXPECT_TRUE(swipes.feed(step(Phase::update, 80, 0, 40)).empty()) << "no swipe begun";
}

}  // namespace
}  // namespace platform
