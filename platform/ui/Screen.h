#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

// One display a window can be on, as the application's display server reports it. Frames are
// global screen coordinates with a bottom-left origin: the primary screen's bottom-left corner
// is (0, 0) and y grows upwards, on every display server.
struct Screen {
  // Stable while the screen stays connected; tells screens apart across change notifications.
  std::uint32_t id = 0;
  std::string localizedName;
  Rect frame;
  // The frame less what the desktop keeps for itself (menu bar, panels, docks): where windows
  // are placed.
  Rect visibleFrame;
  double backingScaleFactor = 1;
  // Frames per second; 60 when the screen reports none.
  double maximumFramesPerSecond = 60;

  friend bool operator==(const Screen&, const Screen&) = default;

  // Every connected screen, the primary one (the one with the menu bar) first. Empty when the
  // display has none (a headless machine told so by a test).
  static std::vector<Screen> screens();
  // The screen of the key window, else the primary screen; none without screens.
  static std::optional<Screen> main();
  // The screen holding the largest part of `rect`, else the primary screen.
  static std::optional<Screen> containing(Rect rect);
};

}  // namespace platform
