/*
 * Reads the display server's current list of screens and chooses one by overlap, falling back on
 * the first entry.
 */
#include "platform/ui/Screen.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/DisplayServer.h"
#include "platform/ui/Window.h"

namespace platform {

std::vector<Screen> Screen::screens() { return Application::shared().displayServer().screens(); }

std::optional<Screen> Screen::main() {
  auto all = screens();
  if (all.empty()) return std::nullopt;
  if (auto* key = Application::shared().keyWindow()) {
    if (auto screen = containing(key->frame())) return screen;
  }
  return all.front();
}

std::optional<Screen> Screen::containing(Rect rect) {
  auto all = screens();
  if (all.empty()) return std::nullopt;
  const Screen* best = &all.front();
  double bestArea = 0;
  for (const auto& s : all) {
    double w = std::min(rect.maxX(), s.frame.maxX()) - std::max(rect.minX(), s.frame.minX());
    double h = std::min(rect.maxY(), s.frame.maxY()) - std::max(rect.minY(), s.frame.minY());
    // Both sides are tested, since two negative overlaps would multiply to a positive area.
    double area = w > 0 && h > 0 ? w * h : 0;
    // The strict comparison keeps the earlier screen on a tie, and the first one when nothing
    // overlaps.
    if (area > bestArea) {
      bestArea = area;
      best = &s;
    }
  }
  return *best;
}

}  // namespace platform
