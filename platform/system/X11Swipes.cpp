/*
 * Turns swipe steps into gesture events with a small state machine. A begin step clears the sums
 * and takes or ignores the swipe by its finger count; updates add up the motion until its
 * direction is clear; an end step goes back to idle and closes the gesture if one was opened. So a
 * changed, ended or cancelled event follows a began one.
 */
#include "platform/system/X11Swipes.h"

#include <cmath>

#include "platform/system/DockGestures.h"

namespace platform {
namespace {

// How far the fingers travel before the swipe's direction is judged.
constexpr double decidingDistance = 8;
constexpr std::uint32_t velocityField = 129;
constexpr std::int64_t began = 1, changed = 2, ended = 4, cancelled = 8;

}  // namespace

InputEvent SwipeTranslator::event(const SwipeStep& step, std::int64_t phase) const {
  InputEvent e;
  e.type = InputEventType::dockGesture;
  e.location = step.location;
  e.flags = step.flags;
  e.setIntegerField(DockGestures::kindField, 30);
  e.setIntegerField(DockGestures::gestureKindField, 23);
  e.setIntegerField(DockGestures::motionField, 1);
  e.setIntegerField(DockGestures::phaseField, phase);
  e.setIntegerField(InputEventField::sourceUnixProcessID, 0);
  // A travel of -480 on a width of 1920 gives a progress of 0.25.
  if (phase == changed) e.setDoubleField(DockGestures::progressField, -sumX_ / width_);
  if (phase == ended) e.setDoubleField(velocityField, -velocity_);
  return e;
}

std::vector<InputEvent> SwipeTranslator::feed(const SwipeStep& step) {
  std::vector<InputEvent> out;
  switch (step.phase) {
    case SwipeStep::Phase::begin:
      state_ = step.fingers >= 3 ? State::deciding : State::ignored;
      sumX_ = sumY_ = velocity_ = 0;
      lastTime_ = step.time;
      return out;
    case SwipeStep::Phase::update: {
      if (state_ == State::idle || state_ == State::ignored) return out;
      sumX_ += step.dx;
      sumY_ += step.dy;
      // Unsigned subtraction stays right when the server's clock wraps. A dx of 12 in 8 ms gives
      // 1500 a second; with no time elapsed the earlier velocity stands.
      std::uint32_t elapsed = step.time - lastTime_;
      if (elapsed > 0) velocity_ = step.dx * 1000.0 / elapsed;
      lastTime_ = step.time;
      if (state_ == State::deciding) {
        if (std::hypot(sumX_, sumY_) < decidingDistance) return out;
        if (std::abs(sumX_) < std::abs(sumY_)) {
          state_ = State::ignored;
          return out;
        }
        state_ = State::sideways;
        out.push_back(event(step, began));
      }
      // The step that settles the direction gives this too, right after its began.
      out.push_back(event(step, changed));
      return out;
    }
    case SwipeStep::Phase::end: {
      bool following = state_ == State::sideways;
      state_ = State::idle;
      if (following) out.push_back(event(step, step.cancelled ? cancelled : ended));
      return out;
    }
  }
  return out;
}

}  // namespace platform
