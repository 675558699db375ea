#include "Kivo/panel/LauncherPanel.h"

#include "Kivo/panel/PanelShape.h"
#include "platform/ui/Event.h"
#include "platform/foundation/VirtualKeys.h"

namespace kivo {

using platform::Event;
namespace ModifierFlag = platform::ModifierFlag;

LauncherPanel::LauncherPanel()
    : Panel({0, 0, PanelShape::standard().size().width, PanelShape::standard().size().height},
            platform::WindowStyle::borderless | platform::WindowStyle::nonactivatingPanel) {
  setTitle("Kivo");
  setFloatingPanel(true);
  setLevel(platform::WindowLevel::modalPanel);
  setOpaque(false);
  setHasShadow(true);
  setHidesOnDeactivate(false);
  setReleasedWhenClosed(false);
  setCollectionBehavior(platform::WindowCollection::moveToActiveSpace | platform::WindowCollection::fullScreenAuxiliary);
}

void LauncherPanel::sendEvent(const Event& event) {
  // Inside our own windows Control stands for Command as well, as Linux users press it.
  bool command = (event.modifierFlags & (ModifierFlag::command | ModifierFlag::control)) != 0;
  if (event.type == Event::Type::keyDown && command) {
    const std::string& key = event.charactersIgnoringModifiers.empty() ? event.characters
                                                                        : event.charactersIgnoringModifiers;
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
      if (onShortcut) heldChoice_ = onShortcut(key[0] - '0');
      return;
    }
    if (key == "," && onSettings) {
      onSettings();
      return;
    }
    if ((key == "k" || key == "K") && onActions && onActions()) return;
    if (event.keyCode == platform::KeyCode::returnKey && onCopy && onCopy()) return;
  }
  if (event.type == Event::Type::flagsChanged && heldChoice_ &&
      (event.modifierFlags & (ModifierFlag::command | ModifierFlag::control)) == 0) {
    auto held = *heldChoice_;
    heldChoice_.reset();
    if (onShortcutRelease) onShortcutRelease(held);
    return;
  }
  Panel::sendEvent(event);
}

void LauncherPanel::cancelOperation() {
  if (onCancel) onCancel();
}

void LauncherPanel::orderOut() {
  heldChoice_.reset();
  Panel::orderOut();
}

void LauncherPanel::resignKeyWindow() {
  Panel::resignKeyWindow();
  if (onResignKey) onResignKey();
}

}  // namespace kivo
