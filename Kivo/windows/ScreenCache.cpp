/*
 * Keeps a locked copy of the screen layout, converted to top-left coordinates on construction and
 * at each change of screen parameters, for snapshot to hand out.
 */
#include "Kivo/windows/ScreenCache.h"

namespace kivo {

ScreenCache::ScreenCache() {
  refresh();
  observer_ = platform::Application::shared().observeScreenParameters([this] { refresh(); });
}

ScreenCache::~ScreenCache() {
  if (observer_) platform::Application::shared().removeScreenParametersObserver(*observer_);
}

vrel::ScreenSet ScreenCache::snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

vrel::ScreenSet ScreenCache::snapshotOf(const std::vector<platform::Screen>& screens) {
  vrel::ScreenSet set;
  if (screens.empty()) return set;
  const double primaryMaxY = screens.front().frame.maxY();
  auto topLeft = [&](const platform::Rect& r) {
    // With the primary screen's top edge at 900, a rectangle from y 100 to 300 starts at 900 - 300
    // = 600.
    return platform::Rect{r.minX(), primaryMaxY - r.maxY(), r.width(), r.height()};
  };
  for (const auto& screen : screens) set.screens.push_back({topLeft(screen.frame), topLeft(screen.visibleFrame)});
  return set;
}

void ScreenCache::refresh() {
  auto screens = platform::Screen::screens();
  if (screens.empty()) return;
  // Converted before locking, so callers of snapshot wait only for the move.
  auto set = snapshotOf(screens);
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(set);
}

}  // namespace kivo
