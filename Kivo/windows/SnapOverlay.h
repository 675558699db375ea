#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Window.h"

namespace kivo {

// Where a window will land: the engine's snap target drawn as a translucent rounded field above
// ordinary windows while the snap gesture is held. Clicks pass through it. Main thread.
class SnapOverlay final {
 public:
  SnapOverlay();
  ~SnapOverlay();
  SnapOverlay(const SnapOverlay&) = delete;
  SnapOverlay& operator=(const SnapOverlay&) = delete;

  // A frame in the engine's top-left coordinates, or none to hide the field.
  void show(const std::optional<platform::Rect>& frame);

  platform::Window* window() const { return window_.get(); }

 private:
  std::unique_ptr<platform::Window> window_;
};

}  // namespace kivo
