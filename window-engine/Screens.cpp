/*
 * Decides which screen a point or window belongs to, and keeps rectangles from starting above a
 * screen's visible top. ownership() asks screen() twice about the window's centre, without and
 * with the current screen's margin, and calls the answer settled only when both agree.
 */
#include "window-engine/Screens.h"

#include <algorithm>

namespace vrel {

Rect Screen::clampTop(const Rect& r) const {
  if (r.minY() < visible.minY()) return {r.minX(), visible.minY(), r.width(), r.height()};
  return r;
}

Rect Screen::trimTop(const Rect& r) const {
  // With the visible top at 25, a rectangle from 0 to 100 becomes 25 to 100, height 75; one ending
  // above 25 gets height 0.
  if (r.minY() < visible.minY()) return {r.minX(), visible.minY(), r.width(), std::max(r.maxY() - visible.minY(), 0.0)};
  return r;
}

std::optional<Screen> ScreenSet::screen(Point p, const std::optional<Screen>& current, double margin) const {
  if (current) {
    Rect grown = current->frame.insetBy(-margin, -margin);
    if (grown.contains(p)) return current;
  }
  for (const Screen& s : screens) {
    if (s.frame.contains(p)) return s;
  }
  if (screens.empty()) return std::nullopt;
  auto distance = [&](const Rect& f) {
    double dx = p.x < f.minX() ? f.minX() - p.x : p.x > f.maxX() ? p.x - f.maxX() : 0;
    double dy = p.y < f.minY() ? f.minY() - p.y : p.y > f.maxY() ? p.y - f.maxY() : 0;
    return dx * dx + dy * dy;
  };
  const Screen* best = &screens.front();
  double bestDistance = distance(best->frame);
  for (const Screen& s : screens) {
    double d = distance(s.frame);
    // Strictly less, so the earlier screen wins a tie.
    if (d < bestDistance) {
      best = &s;
      bestDistance = d;
    }
  }
  return *best;
}

Ownership ScreenSet::ownership(const Rect& window, const std::optional<Screen>& current, double margin) const {
  Point centre{window.midX(), window.midY()};
  auto plain = screen(centre);
  if (!plain) return {Ownership::Unknown{}};
  auto kept = screen(centre, current, margin);
  if (kept && *kept == *plain) return {Ownership::Settled{*plain}};
  return {Ownership::Uncertain{}};
}

}  // namespace vrel
