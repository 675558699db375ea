/*
 * Turns key events into the launcher's callbacks before the focused view can take them. sendEvent
 * first tries to rewrite a Control press as an arrow key, then offers key-downs with Command or
 * Control to performKeyEquivalent, and passes on what neither consumed. A digit chord works in two
 * stages through heldChoice_: the press stores a result, and letting go of the modifiers delivers
 * it.
 */
#include "Kivo/panel/LauncherPanel.h"

#include "Kivo/panel/PanelShape.h"
#include "core/settings/ControlKeyNavigation.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextView.h"

namespace kivo {

using platform::Event;
namespace ModifierFlag = platform::ModifierFlag;

namespace {

// The modifiers that tell one chord from another; Caps Lock and the key's own bits do not.
constexpr std::uint64_t chordMask =
    ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command | ModifierFlag::function;

std::uint64_t chordFlags(const Event& event) { return event.modifierFlags & chordMask; }

// Inside our own windows Control stands for Command as well, as Linux users press it.
bool commandAlone(const Event& event) {
  std::uint64_t flags = chordFlags(event);
  // Equality, not a bit test: Command-Shift-K or Command and Control together match neither side.
  return flags == ModifierFlag::command || flags == ModifierFlag::control;
}

bool holdsCommand(std::uint64_t flags) { return (flags & (ModifierFlag::command | ModifierFlag::control)) != 0; }

platform::Size firstContentSize() {
  const PanelShape& shape = PanelShape::standard();
  return {shape.width(), shape.paneHeight() + 14};
}

}  // namespace

LauncherPanel::LauncherPanel(platform::UserDefaults& defaults)
    : Panel({0, 0, firstContentSize().width, firstContentSize().height},
            platform::WindowStyle::borderless | platform::WindowStyle::nonactivatingPanel),
      defaults_(defaults) {
  setTitle("Kivo");
  setFloatingPanel(true);
  // Above other floating windows, as a menu is; the card draws its own shadow.
  setLevel(platform::WindowLevel::popUpMenu);
  // Ordering the panel in brings it to the Space in use, and it may appear beside a full-screen
  // window.
  setCollectionBehavior(platform::WindowCollection::moveToActiveSpace | platform::WindowCollection::fullScreenAuxiliary);
  setOpaque(false);
  setHasShadow(false);
  // The panel takes keys while another program stays active, so it must not vanish for that
  // reason.
  setHidesOnDeactivate(false);
  setReleasedWhenClosed(false);
}

std::optional<std::uint16_t> LauncherPanel::arrowKey(ControlKeyNavigation::Arrow arrow) {
  using ControlKeyNavigation::Arrow;
  switch (arrow) {
    case Arrow::left: return platform::KeyCode::leftArrow;
    case Arrow::down: return platform::KeyCode::downArrow;
    case Arrow::up: return platform::KeyCode::upArrow;
    case Arrow::right: return platform::KeyCode::rightArrow;
  }
  return std::nullopt;
}

std::optional<Event> LauncherPanel::controlNavigationEvent(const Event& event) const {
  // Control must be the only chord modifier, so Control-Shift-H stays an ordinary key press.
  if (event.type != Event::Type::keyDown || chordFlags(event) != ModifierFlag::control) return std::nullopt;
  auto arrow = ControlKeyNavigation::arrow(event.characters);
  if (!arrow) return std::nullopt;
  // A composition in progress keeps its keys.
  if (const auto* editor = dynamic_cast<const platform::TextView*>(firstResponder()); editor && editor->hasMarkedText()) {
    return std::nullopt;
  }
  // Read at each press, so a changed setting counts from the next key.
  if (!ControlKeyNavigation::isEnabled(defaults_)) return std::nullopt;
  auto code = arrowKey(*arrow);
  if (!code) return std::nullopt;
  Event replaced = Event::arrow(*code);
  replaced.charactersIgnoringModifiers = replaced.characters;
  replaced.locationInWindow = event.locationInWindow;
  replaced.timestamp = event.timestamp;
  replaced.window = event.window;
  // Keeps a held-down key repeating as an arrow would.
  replaced.isARepeat = event.isARepeat;
  return replaced;
}

bool LauncherPanel::performKeyEquivalent(const Event& event) {
  // Any chord lets go of a choice held by Command-digit.
  heldChoice_.reset();
  if (!commandAlone(event) || (event.characters.empty() && event.charactersIgnoringModifiers.empty())) return false;
  // With Control down, `characters` may be a control code (Control-K gives 0x0B), so the plain key
  // is preferred.
  const std::string& key = event.charactersIgnoringModifiers.empty() ? event.characters : event.charactersIgnoringModifiers;
  if (key == ",") {
    if (onSettings) onSettings();
    return true;
  }
  // onCopy and onActions may decline by answering false; the key then goes on to the later checks.
  if ((key == "\r" || event.keyCode == platform::KeyCode::returnKey) && onCopy && onCopy()) return true;
  if ((key == "k" || key == "K") && onActions && onActions()) return true;
  // Only a single byte from '1' to '9' passes; '7' - '0' gives row 7, and 0 is no shortcut.
  if (key.size() == 1 && key[0] >= '1' && key[0] <= '9' && onShortcut) {
    // A digit whose row has no result holds nothing and goes on to the field.
    if (auto result = onShortcut(key[0] - '0')) {
      heldChoice_ = std::move(result);
      return true;
    }
  }
  return false;
}

void LauncherPanel::sendEvent(const Event& event) {
  if (auto arrow = controlNavigationEvent(event)) {
    // Goes straight to the base class, so the arrow is not examined here again.
    Panel::sendEvent(*arrow);
    return;
  }
  bool chord = event.type == Event::Type::keyDown &&
               holdsCommand(event.modifierFlags);
  if (chord && performKeyEquivalent(event)) return;
  // Waits until neither Command nor Control is down; releasing Shift alone delivers nothing.
  if (event.type == Event::Type::flagsChanged && heldChoice_ && !holdsCommand(event.modifierFlags)) {
    auto held = std::move(*heldChoice_);
    // Emptied before the callback runs, so a callback that hides the panel or sends events finds
    // nothing left to deliver twice.
    heldChoice_.reset();
    if (onShortcutRelease) onShortcutRelease(held);
  }
  Panel::sendEvent(event);
}

void LauncherPanel::cancelOperation() {
  if (onCancel) onCancel();
}

void LauncherPanel::orderOut() {
  // Without this, releasing Command after the panel is hidden would still deliver the choice.
  heldChoice_.reset();
  Panel::orderOut();
}

void LauncherPanel::resignKeyWindow() {
  Panel::resignKeyWindow();
  if (onResignKey) onResignKey();
}

}  // namespace kivo
