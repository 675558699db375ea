#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/models/IntroOutline.h"
#include "platform/foundation/Log.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo::testing {

// A fresh headless application on the manual clock, a log kept in memory, and screens the test
// chooses. Time moves only when the test moves it: the main queue's timers and the animations
// both follow.
struct IntroEnvironment : platform::testing::UIEnvironment {
  std::shared_ptr<platform::HeadlessDisplayServer> display = std::make_shared<platform::HeadlessDisplayServer>();
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();

  IntroEnvironment() {
    platform::Application::shared().setDisplayServer(display);
    platform::setLogSink(log);
  }
  ~IntroEnvironment() { platform::setLogSink(nullptr); }

  // Moves the clock to media time `t` in steps of at most `step`, running due timers and
  // animation frames on the way.
  void runUntil(double t, double step = 0.1) {
    // Whole nanoseconds, rounded, so that a sum of steps lands exactly on the time asked for.
    auto target = static_cast<std::int64_t>(std::llround(t * 1e9));
    auto stepNs = static_cast<std::int64_t>(std::llround(step * 1e9));
    while (true) {
      auto now = static_cast<std::int64_t>(std::llround(platform::mediaTime() * 1e9));
      if (now >= target) break;
      clock.advance(std::chrono::nanoseconds(std::min(stepNs, target - now)));
      platform::AnimationDriver::advanceAnimations();
      loop.drain();
    }
    loop.drain();
    platform::AnimationDriver::advanceAnimations();
    loop.drain();
  }
  std::vector<std::string> introLines() const { return log->messages("intro"); }
};

// A screen with a 24-point bar at its top.
inline platform::Screen screen(double x, double y, double width, double height, std::uint32_t id = 1) {
  platform::Screen s;
  s.id = id;
  s.frame = {x, y, width, height};
  s.visibleFrame = {x, y, width, height - 24};
  s.backingScaleFactor = 1;
  return s;
}

// A small launcher panel: the card, its search field and two rows. With `latestAppear` the last
// row lies far enough down that it is due at that time.
inline IntroOutline smallOutline(double width = 240, double height = 150) {
  IntroOutline o;
  o.frames.push_back({{0, 0, width, height}, 14, false});
  o.frames.push_back({{12, 12, width - 24, 30}, 8, true});
  o.frames.push_back({{12, 54, width - 24, 36}, 8, false});
  o.frames.push_back({{12, 96, width - 24, 36}, 8, false});
  o.caret = {22, 19, 2, 16};
  return o;
}

// What a person sees of transparent windows over a dark desktop, written as "<name>.png" into
// KIVO_ARTIFACTS when that is set.
inline void writeOnDesktop(const std::vector<platform::Window*>& windows, const std::string& name,
                           platform::Color desktop = platform::Color::rgb255(38, 42, 54)) {
  const char* folder = std::getenv("KIVO_ARTIFACTS");
  if (!folder || !*folder || windows.empty()) return;
  platform::Rect area = windows.front()->frame();
  for (auto* w : windows) area = area.unionWith(w->frame());
  double scale = windows.front()->backingScaleFactor();
  auto bitmap = platform::BitmapContext::make(area.size, scale, platform::Origin::bottomLeft);
  if (!bitmap) return;
  auto& c = bitmap->context();
  c.setFillColor(desktop);
  c.fillRect({0, 0, area.width(), area.height()});
  for (auto* w : windows) {
    if (!w->isVisible()) continue;
    auto image = platform::HeadlessDisplay::snapshot(*w, scale);
    if (!image) continue;
    platform::Rect f = w->frame();
    c.drawImage(*image, {f.minX() - area.minX(), f.minY() - area.minY(), f.width(), f.height()});
  }
  auto image = bitmap->makeImage();
  if (!image) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  (void)image->writePNG(std::filesystem::path(folder) / (name + ".png"));
}

}  // namespace kivo::testing
