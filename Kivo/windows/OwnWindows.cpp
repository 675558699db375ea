#include "Kivo/windows/OwnWindows.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace kivo::OwnWindows {

namespace {

// Shared by the asking thread and the main thread; the answer is yes until the main thread says.
struct Answer {
  std::mutex mutex;
  std::condition_variable answered;
  bool value = true;
  bool done = false;
};

}  // namespace

bool containsOnMain(double x, double y) {
  auto screens = platform::Screen::screens();
  if (screens.empty()) return false;
  // The primary screen starts at the origin, so its top edge turns one way of counting y into
  // the other.
  platform::Point point{x, screens.front().frame.maxY() - y};
  for (platform::Window* window : platform::Application::shared().orderedWindows()) {
    if (!window->isVisible() || window->ignoresMouseEvents()) continue;
    if (window->frame().contains(point)) return true;
  }
  return false;
}

bool contains(double x, double y) {
  auto& main = platform::mainQueue();
  if (main.isCurrent()) return containsOnMain(x, y);
  auto answer = std::make_shared<Answer>();
  main.post([answer, x, y] {
    bool value = containsOnMain(x, y);
    std::lock_guard lock(answer->mutex);
    answer->value = value;
    answer->done = true;
    answer->answered.notify_all();
  });
  std::unique_lock lock(answer->mutex);
  // A late answer still lands in the shared slot and is dropped with it.
  answer->answered.wait_for(lock, patience, [&] { return answer->done; });
  return answer->done ? answer->value : true;
}

std::optional<platform::Rect> appKitRectFromTopLeft(const platform::Rect& rect) {
  auto screens = platform::Screen::screens();
  if (screens.empty()) return std::nullopt;
  double top = screens.front().frame.maxY();
  return platform::Rect{rect.minX(), top - rect.maxY(), rect.width(), rect.height()};
}

}  // namespace kivo::OwnWindows
