/*
 * Finds the display that holds the mouse by testing the pointer's location against the screens'
 * frames, and reads or applies a view's appearance when colours are set.
 */
#include "shared/ScreenHelpers.h"

#include "platform/ui/Application.h"
#include "platform/ui/DisplayServer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace kivo {

std::optional<platform::Screen> screenContaining(platform::Point point, const std::vector<platform::Screen>& screens,
                                                 const std::optional<platform::Screen>& mainScreen) {
  for (const auto& screen : screens) {
    const auto& f = screen.frame;
    // Half-open on both axes: with two screens side by side, each 1440 wide, x = 1440 belongs to
    // the second alone.
    if (point.x >= f.origin.x && point.x < f.origin.x + f.size.width && point.y >= f.origin.y &&
        point.y < f.origin.y + f.size.height) {
      return screen;
    }
  }
  return mainScreen;
}

std::optional<platform::Screen> screenWithMouse() {
  auto& display = platform::Application::shared().displayServer();
  return screenContaining(display.mouseLocation(), platform::Screen::screens(), platform::Screen::main());
}

bool isDark(const platform::Appearance& appearance) {
  auto match = appearance.bestMatch({platform::Appearance::aqua, platform::Appearance::darkAqua});
  return match && *match == platform::Appearance::darkAqua;
}

void performInEffectiveAppearance(const platform::View& view, const std::function<void()>& body) {
  view.performWithEffectiveAppearance([&] {
    platform::Transaction::begin();
    // Comes after begin and before the body, so that it governs the changes the body makes and
    // belongs to this transaction.
    platform::Transaction::setDisableActions(true);
    body();
    platform::Transaction::commit();
  });
}

}  // namespace kivo
