#pragma once

#include <optional>

#include "platform/graphics/Geometry.h"

namespace vrel {

using platform::Point;
using platform::Rect;

// Turns a snap gesture's travel into a target and the target into a frame.
struct Snapper {
  enum class Target { left, right, full };

  double gap = 15;
  double deadzone = 12;

  // Travel within the deadzone chooses nothing; mostly upwards means the whole screen, mostly
  // downwards nothing, otherwise the half on the side of travel (a tie counts as sideways).
  std::optional<Target> target(Point origin, Point current) const;
  // The target's frame inside a visible rectangle, leaving `gap` around and between halves.
  Rect frame(Target target, const Rect& visible) const;
};

}  // namespace vrel
