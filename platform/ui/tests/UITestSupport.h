#pragma once

#include <memory>
#include <ostream>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/HoverTracking.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/View.h"

namespace platform::testing {

// A leaf view of a fixed natural size.
class Box : public View {
 public:
  explicit Box(Size natural, std::optional<double> baseline = std::nullopt)
      : natural_(natural), baseline_(baseline) {}
  Size intrinsicContentSize() const override { return natural_; }
  std::optional<double> firstBaselineOffsetFromTop() const override { return baseline_; }
  void setNatural(Size s) {
    natural_ = s;
    invalidateIntrinsicContentSize();
  }

 private:
  Size natural_;
  std::optional<double> baseline_;
};

// Each test starts with a fresh application state and headless display, light system
// appearance, and a manual clock that times both the media clock and the main queue.
struct UIEnvironment {
  ManualClock clock;
  RunLoop loop{clock};
  UIEnvironment() {
    setMainQueue(&loop);
    Application::resetForTesting();
    displayOptions() = DisplayOptions{};
    AnimationDriver::reset();
    HoverTracking::reset();
    MenuTracker::shared().reset();
    EventMonitor::reset();
    setMediaClock(&clock);
  }
  ~UIEnvironment() {
    HoverTracking::reset();
    MenuTracker::shared().reset();
    EventMonitor::reset();
    AnimationDriver::reset();
    setMediaClock(nullptr);
    displayOptions() = DisplayOptions{};
    Application::resetForTesting();
    setMainQueue(nullptr);
  }
  void advance(double seconds) {
    clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    AnimationDriver::advanceAnimations();
  }
};

}  // namespace platform::testing

namespace platform {
// Readable failure messages for the geometry and pixel values tests compare.
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
inline void PrintTo(const Rgba8& c, std::ostream* os) {
  *os << "rgba(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
}  // namespace platform
