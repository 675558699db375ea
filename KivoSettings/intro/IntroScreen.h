#pragma once

#include <cstddef>
#include <vector>

#include "platform/ui/Geometry.h"

namespace kivo {

// One display as the intro and the tour see it: its whole frame and the part windows may use,
// in global screen coordinates (bottom-left origin).
struct IntroScreen {
  platform::Rect frame;
  platform::Rect visibleFrame;

  // The system's screens in the system's order.
  static std::vector<IntroScreen> all();
  // Where the screen under the mouse stands in `screens` (matched by frame); 0 when there is
  // none or it is not among them.
  static std::size_t indexUnderMouse(const std::vector<IntroScreen>& screens);

  friend bool operator==(const IntroScreen&, const IntroScreen&) = default;
};

}  // namespace kivo
