#pragma once

#include "platform/graphics/Geometry.h"
#include "window-engine/GestureBinding.h"

namespace vrel {

using platform::Point;
using platform::Rect;

// Which half of a window the pointer took hold of: near is the left (or top) half, far the right
// (or bottom) half, in top-left coordinates.
enum class Section { near, far };

// The exact middle, and a coordinate that is not a number, are far.
Section sectionOf(double coordinate, double start, double length);

// How a window was taken hold of. The halves decide which edges a resize moves, so the corner
// nearest to the pointer follows it and the opposite corner stays put.
struct Grip {
  Gesture gesture = Gesture::move;
  Rect startFrame;
  Point startPoint;
  Section horizontal = Section::near;
  Section vertical = Section::near;

  Grip() = default;
  Grip(Gesture g, Rect frame, Point point);

  // The grabbed corner lies on the top-left to bottom-right diagonal.
  bool isBackslash() const { return horizontal == vertical; }

  // The window's frame with the pointer at `point`. A resize stops at the minimum size and keeps
  // the opposite edge where it was, so the window never slides.
  Rect frame(Point point, double minimumWidth, double minimumHeight) const;

  friend bool operator==(const Grip&, const Grip&) = default;
};

}  // namespace vrel
