#pragma once

#include <chrono>
#include <memory>
#include <ostream>

#include "QorApp/QorAppearanceController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/View.h"

namespace qor::testing {

// A control of a fixed natural size with a text-like baseline.
class FixedControl : public platform::View {
 public:
  explicit FixedControl(platform::Size natural) : natural_(natural) {}
  platform::Size intrinsicContentSize() const override { return natural_; }
  std::optional<double> firstBaselineOffsetFromTop() const override { return natural_.height * 0.7; }
  void setNatural(platform::Size s) {
    natural_ = s;
    invalidateIntrinsicContentSize();
  }

 private:
  platform::Size natural_;
};

// Fresh application state, light system appearance, a manual clock behind the media clock and
// the main queue, and in-memory defaults behind an appearance controller.
struct SettingsEnvironment {
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::shared_ptr<QorAppearanceController> appearance =
      std::make_shared<QorAppearanceController>(QorAppearanceStore(*defaults));

  SettingsEnvironment() {
    platform::setMainQueue(&loop);
    platform::Application::resetForTesting();
    platform::displayOptions() = platform::DisplayOptions{};
    platform::AnimationDriver::reset();
    platform::setMediaClock(&clock);
  }
  ~SettingsEnvironment() {
    platform::AnimationDriver::reset();
    platform::setMediaClock(nullptr);
    platform::displayOptions() = platform::DisplayOptions{};
    platform::Application::resetForTesting();
    platform::setMainQueue(nullptr);
  }
  void advance(double seconds) {
    clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    platform::AnimationDriver::advanceAnimations();
  }
};

// A pixel by window coordinates (y from the bottom), at the image's scale.
inline platform::Rgba8 pixelAt(const platform::Image& image, double x, double yFromBottom) {
  int px = static_cast<int>(x * image.scale());
  int py = image.pixelHeight() - 1 - static_cast<int>(yFromBottom * image.scale());
  return image.pixel(px, py);
}

}  // namespace qor::testing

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
