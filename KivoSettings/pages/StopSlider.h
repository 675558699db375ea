#pragma once

#include <functional>

#include "platform/ui/Slider.h"

namespace kivo {

// A slider that says when a person is dragging it, so that a drag previews and its end saves,
// while a keyboard or accessibility step saves at once.
class StopSlider final : public platform::Slider {
 public:
  bool isTracking() const { return isTracking_; }
  std::function<void()> onTrackingEnded;

 protected:
  void didBeginTracking() override { isTracking_ = true; }
  void didEndTracking() override {
    isTracking_ = false;
    if (onTrackingEnded) onTrackingEnded();
  }

 private:
  bool isTracking_ = false;
};

}  // namespace kivo
