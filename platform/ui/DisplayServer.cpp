#include "platform/ui/DisplayServer.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Window.h"

namespace platform {

DisplayServer::~DisplayServer() {
  *alive_ = false;
  for (auto& p : pacing_) {
    if (p.timer) mainQueue().cancel(p.timer);
  }
}

void DisplayServer::requestFrame(Window& window, std::function<void(double)> ready) {
  auto it = std::find_if(pacing_.begin(), pacing_.end(), [&](const Pacing& p) { return p.window == &window; });
  if (it == pacing_.end()) {
    Pacing fresh;
    fresh.window = &window;
    pacing_.push_back(std::move(fresh));
    it = pacing_.end() - 1;
  }
  it->ready = std::move(ready);
  if (it->timer) return;  // the grant already on its way serves the new request
  auto screen = Screen::containing(window.frame());
  double rate = screen && screen->maximumFramesPerSecond > 0 ? screen->maximumFramesPerSecond : 60;
  double now = mediaTime();
  double due = it->lastGranted < 0 ? now : std::max(now, it->lastGranted + 1.0 / rate);
  auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(due - now));
  Window* target = &window;
  std::weak_ptr<bool> alive = alive_;
  it->timer = mainQueue().after(delay, [this, target, alive] {
    auto token = alive.lock();
    if (!token || !*token) return;
    auto at = std::find_if(pacing_.begin(), pacing_.end(), [&](const Pacing& p) { return p.window == target; });
    if (at == pacing_.end()) return;
    at->timer = 0;
    at->lastGranted = mediaTime();
    auto grant = std::move(at->ready);
    at->ready = nullptr;
    if (grant) grant(at->lastGranted);
  });
}

void DisplayServer::cancelFrameRequest(Window& window) {
  auto it = std::find_if(pacing_.begin(), pacing_.end(), [&](const Pacing& p) { return p.window == &window; });
  if (it == pacing_.end()) return;
  if (it->timer) mainQueue().cancel(it->timer);
  pacing_.erase(it);
}

}  // namespace platform
