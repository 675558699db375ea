/*
 * Checks how a Dock swipe event is read as a move to the left or right, and how the simulated
 * desktop acts on it. The first test hands single events straight to DockGestures::swipeRight. The
 * second posts whole swipes through the simulated input and reads which Space is current
 * afterwards. It works on the shared simulated platform, which must be started before use and
 * stopped at the end.
 */
#include "platform/system/DockGestures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SystemPlatform.h"

namespace platform {
namespace {

// One phase of a swipe as the window engine posts it, in its plain or its newer encoding.
InputEvent swipe(int phase, double progress, bool newer) {
  InputEvent event;
  event.type = InputEventType::dockGesture;
  event.integerFields = {{DockGestures::kindField, 30}, {DockGestures::gestureKindField, 23},
                         {DockGestures::motionField, 1}, {DockGestures::phaseField, phase}};
  event.doubleFields = {{DockGestures::progressField, progress}};
  // The presence of this field reverses the meaning of the sign: with it -0.0001 is a swipe to the
  // right, without it a positive progress is.
  if (newer) event.doubleFields[DockGestures::styleField] = 3.0;
  return event;
}

TEST(DockGesturesTests, TheEndOfASwipeNamesItsSideInEitherEncoding) {
  // 2^-149 is the smallest positive float, so only the sign can matter here, not the distance.
  const double tiny = std::ldexp(1.0, -149);
  struct Case {
    InputEvent event;
    std::optional<bool> right;
  };
  InputEvent vertical = swipe(4, 0.0001, true);
  // Apart from the motion this event equals the one that gives false below, so the motion alone
  // makes it name no side.
  vertical.integerFields[DockGestures::motionField] = 2;
  for (const Case& c : std::vector<Case>{{swipe(4, tiny, false), true},
                                         {swipe(4, -tiny, false), false},
                                         {swipe(4, -0.0001, true), true},
                                         {swipe(4, 0.0001, true), false},
                                         {swipe(1, -0.0001, true), std::nullopt},
                                         {swipe(2, -0.0001, true), std::nullopt},
                                         {swipe(4, std::nan(""), true), std::nullopt},
                                         {vertical, std::nullopt}}) {
    // Phases 1 and 2 name no side, since only phase 4 ends a swipe. NaN has no direction either,
    // even at the end.
    EXPECT_EQ(DockGestures::swipeRight(c.event), c.right);
  }
}

TEST(DockGesturesTests, APostedSwipeMovesTheSimulatedDesktopOneSpace) {
  SystemPlatform::startSimulated();
  auto& desktop = SystemPlatform::get<SimulatedDesktop>();
  desktop.updateDisplay(1, [](SimulatedDisplay& d) {
    d.spaces = {{1, 0}, {2, 0}, {3, 0}};
    d.currentSpace = 1;
  });
  SimulatedSyntheticInput input;
  // Three events make one swipe, and the desktop moves by one Space for all of them together: from
  // 1 to 2, not further.
  for (int phase : {1, 2, 4}) ASSERT_TRUE(input.post(swipe(phase, -0.0001, true), EventPostLocation::session));
  EXPECT_EQ(desktop.currentSpaces(), (std::set<SpaceID>{2}));
  for (int phase : {1, 2, 4}) ASSERT_TRUE(input.post(swipe(phase, 0.0001, true), EventPostLocation::session));
  // The swipe before this one led from 2 back to 1; this one finds no Space on the left and leaves
  // 1 current.
  for (int phase : {1, 2, 4}) ASSERT_TRUE(input.post(swipe(phase, 0.0001, true), EventPostLocation::session));
  EXPECT_EQ(desktop.currentSpaces(), (std::set<SpaceID>{1})) << "the first Space has nothing on its left";
  SystemPlatform::stop();
}

}  // namespace
}  // namespace platform
