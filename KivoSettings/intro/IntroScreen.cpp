/*
 * Takes a plain snapshot of the displays' frames and finds the one under the mouse in such a list.
 */
#include "KivoSettings/intro/IntroScreen.h"

#include "platform/ui/Screen.h"
#include "shared/ScreenHelpers.h"

namespace kivo {

std::vector<IntroScreen> IntroScreen::all() {
  std::vector<IntroScreen> screens;
  for (const auto& s : platform::Screen::screens()) screens.push_back({s.frame, s.visibleFrame});
  return screens;
}

std::size_t IntroScreen::indexUnderMouse(const std::vector<IntroScreen>& screens) {
  auto under = screenWithMouse();
  if (!under) return 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    // Exact comparison: a display rearranged since the list was made may not match.
    if (screens[i].frame == under->frame) return i;
  }
  return 0;
}

}  // namespace kivo
