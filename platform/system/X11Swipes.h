#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/system/InputEvent.h"

namespace platform {

// One step of a touchpad swipe as XInput 2.4 reports it.
struct SwipeStep {
  enum class Phase { begin, update, end };
  Phase phase = Phase::begin;
  int fingers = 0;
  double dx = 0, dy = 0;      // the fingers' motion since the last step, in pixels
  std::uint32_t time = 0;     // the server's milliseconds
  bool cancelled = false;     // an end that undoes the swipe
  Point location;             // the pointer, in global top-left coordinates
  std::uint64_t flags = 0;    // the modifier flags held
};

// Turns the touchpad swipes of three or more fingers that run sideways into the horizontal Dock
// swipe events the window engine reads (what a swipe between desktops is): began once the swipe
// shows it runs sideways, changed with the progress across the screen (positive as the fingers
// move left, towards the desktop on the right), ended with the fingers' last speed in points a
// second (same sign), or cancelled. Upward, downward and two-finger swipes give nothing.
class SwipeTranslator {
 public:
  explicit SwipeTranslator(double screenWidth) : width_(screenWidth > 0 ? screenWidth : 1) {}

  std::vector<InputEvent> feed(const SwipeStep& step);

 private:
  InputEvent event(const SwipeStep& step, std::int64_t phase) const;

  enum class State { idle, deciding, sideways, ignored };
  State state_ = State::idle;
  double width_;
  double sumX_ = 0, sumY_ = 0;
  double velocity_ = 0;
  std::uint32_t lastTime_ = 0;
};

}  // namespace platform
