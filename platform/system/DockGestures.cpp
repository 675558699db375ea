/*
 * Turns the end of a horizontal Dock swipe into one step of the window server's Spaces.
 */
#include "platform/system/DockGestures.h"

namespace platform::DockGestures {

namespace {

bool isDockSwipe(const InputEvent& event) {
  return (event.type == InputEventType::dockGesture || event.integerField(kindField) == 30) &&
         event.integerField(gestureKindField) == 23 && event.integerField(motionField) == 1;
}

}  // namespace

std::optional<bool> swipeRight(const InputEvent& event) {
  if (!isDockSwipe(event) || event.integerField(phaseField) != 4) return std::nullopt;
  double progress = event.doubleField(progressField);
  if (!(progress > 0 || progress < 0)) return std::nullopt;  // no side, or NaN
  bool newer = event.doubleField(styleField) == 3.0;
  // With style 3 a progress of -0.4 gives true (right); with any other style it gives false.
  return newer ? progress < 0 : progress > 0;
}

bool perform(const InputEvent& event, WindowServer& server) {
  if (!isDockSwipe(event)) return false;
  if (auto right = swipeRight(event)) server.stepSpace(*right);
  // Other phases and an end without a side also answer true, but step nothing.
  return true;
}

}  // namespace platform::DockGestures
