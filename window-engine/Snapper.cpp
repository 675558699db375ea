/*
 * Reads the direction of a drag as a snap target and lays that target out inside the visible
 * rectangle.
 */
#include "window-engine/Snapper.h"

#include <cmath>

namespace vrel {

std::optional<Snapper::Target> Snapper::target(Point origin, Point current) const {
  double dx = current.x - origin.x, dy = current.y - origin.y;
  if (dx * dx + dy * dy < deadzone * deadzone) return std::nullopt;
  if (std::fabs(dy) > std::fabs(dx)) {
    if (dy < 0) return Target::full;
    return std::nullopt;
  }
  return dx < 0 ? Target::left : Target::right;
}

Rect Snapper::frame(Target target, const Rect& visible) const {
  double g = gap;
  double top = visible.minY() + g;
  double height = visible.height() - 2 * g;
  // Three gaps come off the width first: 1000 with gap 15 leaves 955, floored to halves of 477,
  // and the spare unit widens the middle gap to 16.
  double w = std::floor((visible.width() - 3 * g) / 2);
  switch (target) {
    case Target::left: return {visible.minX() + g, top, w, height};
    case Target::right: return {visible.maxX() - g - w, top, w, height};
    case Target::full: return visible.insetBy(g, g);
  }
  return visible;
}

}  // namespace vrel
