/*
 * A shortcut page that hands the switcher's fields of a reply to its base class and limits which
 * chords its recorder takes. The constructor names the parts, builds the rows and installs the
 * filter; later replies come in through apply.
 */
#include "KivoSettings/pages/WindowSwitcherOverlay.h"

namespace kivo {

WindowSwitcherOverlay::WindowSwitcherOverlay(platform::ViewRef header, double sectionWidth)
    : ShortcutPage("kivo.windowSwitcherOverlay", "kivo.windowSwitcherOverlay.done", std::move(header), sectionWidth,
                   ShortcutOwner::windowSwitcher, explanationText) {
  box().setIdentifier("kivo.windowSwitcherOverlay.box");
  box().setAccessibilityIdentifier(box().identifier());
  shortcutNote().setIdentifier("kivo.windowSwitcherOverlay.shortcutNote");
  shortcutNote().setAccessibilityIdentifier(shortcutNote().identifier());
  buildRows({});
  recorder().setIdentifier("kivo.windowSwitcherOverlay.recorder");
  recorder().setAccessibilityIdentifier(recorder().identifier());
  recorder().accepts = acceptsSwitcherShortcut;
}

bool WindowSwitcherOverlay::acceptsSwitcherShortcut(Shortcut shortcut) {
  constexpr std::uint32_t chordKeys = Shortcut::command | Shortcut::option | Shortcut::control;
  // Option with key code 40 passes; adding shift to it fails the last test, and shift alone fails
  // the chord test.
  return shortcut.keyCode < 65536 && shortcut.modifiers != 0 && (shortcut.modifiers & chordKeys) != 0 &&
         (shortcut.modifiers & Shortcut::shift) == 0;
}

void WindowSwitcherOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  // No reply turns the page off. In a reply, an empty enabled or taken flag compares unequal to
  // true and counts as false.
  if (!reply) {
    ShortcutPage::apply(std::nullopt, false, std::nullopt, false);
    return;
  }
  // Another program holding the chord (a window manager's own switcher) is told as for the
  // other shortcuts.
  ShortcutPage::apply(reply->windowSwitcherShortcut, reply->windowSwitcherEnabled == true,
                      reply->windowSwitcherShortcutShadowedBy,
                      reply->windowSwitcherShortcutIsTaken == true);
}

}  // namespace kivo
