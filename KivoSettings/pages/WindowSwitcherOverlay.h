#pragma once

#include "KivoSettings/controls/ShortcutPage.h"

namespace kivo {

// The window switcher page: only the chord that shows the front app's windows from every
// desktop. Shift is kept out of the chord, as the switcher steps backwards with it.
class WindowSwitcherOverlay final : public ShortcutPage {
 public:
  static constexpr const char* explanationText = "Shows the windows of the app in front, from every desktop.";

  WindowSwitcherOverlay(platform::ViewRef header, double sectionWidth);

  // A chord with command, option or control, without shift, of a 16-bit key code.
  static bool acceptsSwitcherShortcut(Shortcut shortcut);

  using ShortcutPage::apply;
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
};

}  // namespace kivo
