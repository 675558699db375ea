#pragma once

#include <cstdint>

namespace platform {

class RunLoop;

// The display's heartbeat for animations: while anything runs on the animation driver (layer
// animations, window frame animations, display links), it ticks on the main run loop at the
// main screen's refresh rate (60 Hz where the screen reports none), advances every animation to
// the media clock, and asks for a frame of each shown window whose layers are moving. It stops
// when nothing runs; a still screen costs nothing.
//
// Windows draw themselves: a view that needs display or layout asks its window for a frame
// (Window::scheduleFrame), which the display server grants at the next refresh.
namespace FrameScheduler {

// The driver got a step: make sure a tick is on its way.
void animationsDidStart();
// Runs one tick now (tests and the tick's own timer).
void tick();
// Whether a tick is waiting on the main run loop.
bool isTicking();
// Forgets a pending tick, for tests that start afresh with a new main queue.
void reset();

}  // namespace FrameScheduler
}  // namespace platform
