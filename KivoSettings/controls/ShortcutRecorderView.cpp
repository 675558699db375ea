#include "KivoSettings/controls/ShortcutRecorderView.h"

#include "KivoSettings/controls/KeyNames.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Event.h"

namespace kivo {

ShortcutRecorderView::ShortcutRecorderView() : accepts(defaultAccepts) { refresh(); }

bool ShortcutRecorderView::defaultAccepts(Shortcut shortcut) {
  return shortcut.modifiers != 0 && shortcut.keyCode <= 0xFFFF;
}

std::uint32_t ShortcutRecorderView::carbonModifiers(std::uint64_t flags) {
  std::uint32_t bits = 0;
  if (flags & platform::ModifierFlag::control) bits |= Shortcut::control;
  if (flags & platform::ModifierFlag::option) bits |= Shortcut::option;
  if (flags & platform::ModifierFlag::shift) bits |= Shortcut::shift;
  if (flags & platform::ModifierFlag::command) bits |= Shortcut::command;
  return bits;
}

void ShortcutRecorderView::setShortcut(std::optional<Shortcut> shortcut) {
  shortcut_ = shortcut;
  refresh();
}

std::string ShortcutRecorderView::displayText(bool isRecording) const {
  if (isRecording) return prompt;
  if (!shortcut_) return "None";
  return shortcutModifierPrefix(shortcut_->modifiers) + keyName(shortcut_->keyCode);
}

void ShortcutRecorderView::handleKey(const platform::Event& event) {
  if (event.keyCode == platform::KeyCode::escape) {
    endRecording();
    return;
  }
  // A key code lent for one stroke (as a program typing a character the layout lacks does) has no
  // key behind it: no hot key can be grabbed for it, so it is passed over like any key the rule
  // refuses, whatever rule the page installed.
  if (event.keyCode == platform::KeyCode::unpositioned) return;
  Shortcut pressed{event.keyCode, carbonModifiers(event.modifierFlags)};
  if (!accepts || !accepts(pressed)) return;
  // The end is reported before the shortcut, so the hot keys are back before Kivo is asked to
  // register the new one.
  endRecording();
  if (onRecord) (void)onRecord(pressed);
}

void ShortcutRecorderView::keyDown(const platform::Event& event) {
  if (!isRecording()) {
    RecorderField::keyDown(event);
    return;
  }
  handleKey(event);
}

bool ShortcutRecorderView::performKeyEquivalent(const platform::Event& event) {
  if (!isRecording()) return RecorderField::performKeyEquivalent(event);
  handleKey(event);
  return true;
}

}  // namespace kivo
