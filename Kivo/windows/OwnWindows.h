#pragma once

#include <chrono>
#include <optional>

#include "platform/ui/Geometry.h"

namespace kivo::OwnWindows {

// Whether a visible window of ours that takes the mouse holds the point, given in the window
// engine's coordinates (origin top-left of the primary screen, y downwards). Callable from any
// thread: off the main thread the question is asked on the main queue and waited for at most
// `patience`; a main thread too busy to answer counts as yes, so a drag never grabs our own
// window by mistake.
inline constexpr std::chrono::milliseconds patience{50};
bool contains(double x, double y);

// The test itself; main thread only.
bool containsOnMain(double x, double y);

// A rectangle of the window engine's coordinates in our screen coordinates (bottom-left origin,
// y upwards); none without screens. Main thread only.
std::optional<platform::Rect> appKitRectFromTopLeft(const platform::Rect& rect);

}  // namespace kivo::OwnWindows
