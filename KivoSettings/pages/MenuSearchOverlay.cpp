/*
 * Builds a shortcut page with fixed identifiers and hands the menu search fields of a settings
 * reply to ShortcutPage's four-argument apply, which does the showing.
 */
#include "KivoSettings/pages/MenuSearchOverlay.h"

namespace kivo {

MenuSearchOverlay::MenuSearchOverlay(platform::ViewRef header, double sectionWidth)
    : ShortcutPage("kivo.menuSearchOverlay", "kivo.menuSearchOverlay.done", std::move(header), sectionWidth,
                   ShortcutOwner::menuSearch, explanationText) {
  box().setIdentifier("kivo.menuSearchOverlay.box");
  box().setAccessibilityIdentifier(box().identifier());
  shortcutNote().setIdentifier("kivo.menuSearchOverlay.shortcutNote");
  shortcutNote().setAccessibilityIdentifier(shortcutNote().identifier());
  buildRows({});
  recorder().setIdentifier("kivo.menuSearchOverlay.recorder");
  recorder().setAccessibilityIdentifier(recorder().identifier());
}

void MenuSearchOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  if (!reply) {
    ShortcutPage::apply(std::nullopt, false, std::nullopt, false);
    return;
  }
  // An optional flag equals true just when it is present and set, so one left out of the reply
  // counts as off.
  ShortcutPage::apply(reply->menuSearchShortcut, reply->menuSearchEnabled == true, reply->menuSearchShortcutShadowedBy,
                      reply->menuSearchShortcutIsTaken == true);
}

}  // namespace kivo
