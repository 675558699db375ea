/*
 * Computes a window's frame while the pointer drags it. The constructor fixes the start frame, the
 * start point and the grabbed halves; frame() derives every result from those and the present
 * pointer, so rounding errors do not add up during a drag.
 */
#include "window-engine/Grip.h"

#include <cmath>

namespace vrel {

Section sectionOf(double coordinate, double start, double length) {
  return coordinate < start + length * 0.5 ? Section::near : Section::far;
}

Grip::Grip(Gesture g, Rect frame, Point point)
    : gesture(g),
      startFrame(frame),
      startPoint(point),
      horizontal(sectionOf(point.x, frame.minX(), frame.width())),
      vertical(sectionOf(point.y, frame.minY(), frame.height())) {}

namespace {
// The larger of the two, and the minimum when the proposal is not a number.
double atLeast(double minimum, double proposed) { return std::isnan(proposed) || proposed < minimum ? minimum : proposed; }
}  // namespace

Rect Grip::frame(Point p, double minimumWidth, double minimumHeight) const {
  double dx = p.x - startPoint.x, dy = p.y - startPoint.y;
  switch (gesture) {
    case Gesture::move: return startFrame.offsetBy(dx, dy);
    case Gesture::snap: return startFrame;
    case Gesture::resize: break;
  }
  Rect f = startFrame.standardized();
  double x = f.minX(), y = f.minY(), width = 0, height = 0;
  if (horizontal == Section::far) {
    width = atLeast(minimumWidth, f.width() + dx);
  } else {
    width = atLeast(minimumWidth, f.width() - dx);
    // x follows from the clamped width, which holds the right edge: x 100, width 400, dx 350 and
    // minimum 200 give width 200 and x 300, so the edge stays at 500.
    x = f.minX() + f.width() - width;
  }
  if (vertical == Section::far) {
    height = atLeast(minimumHeight, f.height() + dy);
  } else {
    height = atLeast(minimumHeight, f.height() - dy);
    y = f.minY() + f.height() - height;
  }
  return {x, y, width, height};
}

}  // namespace vrel
