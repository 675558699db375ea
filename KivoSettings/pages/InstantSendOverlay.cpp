/*
 * Adds a copy fallback switch to a shortcut page. Replies come in through apply, which passes the
 * shortcut's part to ShortcutPage and sets the switch itself; a flip goes out through
 * onCopyFallbackChange.
 */
#include "KivoSettings/pages/InstantSendOverlay.h"

namespace kivo {

InstantSendOverlay::InstantSendOverlay(platform::ViewRef header, double sectionWidth)
    : ShortcutPage("kivo.instantSendOverlay", "kivo.instantSendOverlay.done", std::move(header), sectionWidth,
                   ShortcutOwner::instantSend, explanationText),
      copyFallbackSwitch_(std::make_shared<SquareSwitch>()) {
  box().setIdentifier("kivo.instantSendOverlay.box");
  box().setAccessibilityIdentifier(box().identifier());
  shortcutNote().setIdentifier("kivo.instantSendOverlay.shortcutNote");
  shortcutNote().setAccessibilityIdentifier(shortcutNote().identifier());
  buildRows({{"Fall back to Copy", "Presses Ctrl+C when an app does not share its selection, then restores the clipboard.",
              copyFallbackSwitch_}});
  std::weak_ptr<bool> alive = alive_;
  copyFallbackSwitch_->onAction = [this, alive](platform::Control&) {
    // The handler holds a raw this, so it stops once the page's alive_ is gone.
    if (alive.expired()) return;
    if (onCopyFallbackChange) onCopyFallbackChange(copyFallbackSwitch_->isOn());
  };
}

InstantSendOverlay::~InstantSendOverlay() {
  *alive_ = false;
  // The switch is shared and may outlive the page, so its handler is removed.
  copyFallbackSwitch_->onAction = nullptr;
}

void InstantSendOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  if (!reply) {
    // No reply clears the shortcut's state too, rather than leaving the last one shown.
    ShortcutPage::apply(std::nullopt, false, std::nullopt, false);
  } else {
    ShortcutPage::apply(reply->instantSendShortcut, reply->instantSendEnabled == true,
                        reply->instantSendShortcutShadowedBy, reply->instantSendShortcutIsTaken == true);
  }
  // Comparing with true makes a value absent from the reply count as off.
  bool enabled = reply && reply->instantSendEnabled == true;
  bool on = reply && reply->instantSendCopyFallback == true;
  // apply slides the knob (animated once a value was shown) and enables; the feature's flag
  // decides whether the switch can be used.
  copyFallbackSwitch_->apply(on);
  copyFallbackSwitch_->setEnabled(enabled);
}

}  // namespace kivo
