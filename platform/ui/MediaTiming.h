#pragma once

#include <functional>

#include "platform/foundation/Clock.h"

namespace platform {

// The media clock that every animation is timed by: seconds on the installed clock's monotonic
// reading. Tests install a ManualClock and move it; nothing here sleeps.
double mediaTime();
void setMediaClock(Clock* clock);  // null restores the system clock
Clock& mediaClock();

// How an animation's progress maps to its value: a cubic Bézier from (0, 0) to (1, 1) through
// two control points, as the platform's named curves are.
struct TimingFunction {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

  static TimingFunction linear() { return {0, 0, 1, 1}; }
  static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
  static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }

  // The eased progress for a time fraction in 0…1.
  double evaluate(double t) const;
  friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

// Everything that moves with the media clock (window frame animations, layer animations and
// their completions) registers a step here; advanceAnimations() runs them all at the current
// media time. A display calls it once per frame; tests call it after moving the clock.
namespace AnimationDriver {
using Step = std::function<bool(double now)>;  // answers false once it is finished
// When a step next has something to do, in media time; a step without one moves at every refresh.
using Due = std::function<double(double now)>;
void add(Step step, Due due = {});
void advanceAnimations();
bool hasRunningAnimations();
// The earliest media time at which a running step has something to do: `now` while one moves
// at every refresh, infinity when none runs. A display asks for no frame before it.
double nextStepTime(double now);
// Drops every running step, for tests that start afresh.
void reset();
}  // namespace AnimationDriver

}  // namespace platform
