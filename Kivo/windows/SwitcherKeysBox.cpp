/*
 * Turns tap events into press, release and cancel events for the switcher. The bound chord opens a
 * key session, in which handle swallows the person's key presses; letting go of a held modifier or
 * pressing Escape closes it through endSession before the event is sent.
 */
#include "Kivo/windows/SwitcherKeysBox.h"

namespace kivo {

namespace Type = platform::InputEventType;

void SwitcherKeysBox::endSession() {
  active.reset();
  if (modifierTap != nullptr) modifierTap->setEnabled(false);
  if (keyTap != nullptr) keyTap->holdKeyboard(false);
}

bool SwitcherKeysBox::handle(std::uint32_t type, const platform::InputEvent& event) {
  const std::uint64_t flags = event.flags;
  if (type == Type::flagsChanged) {
    // With command and option required (0x180000), flags of 0x100000 leave 0x80000 missing, which
    // ends the session.
    if (active && (*active & ~flags) != 0) {
      endSession();
      send(SwitcherKeyEvent::release(session));
    }
    return true;
  }
  if (type != Type::keyDown) return true;
  // A key posted by a program (our own paste or throw among them) is not the person's chord.
  if (event.sourcePid() != 0) return true;

  const std::int64_t code = event.keyCode();
  const bool backwards = (flags & shiftFlag) != 0;
  if (!active) {
    if (!binding) return true;
    // chordFlags leaves shift out, so the chord with shift matches too and steps backwards.
    if (code != binding->keyCode || (flags & chordFlags) != binding->held) return true;
    active = binding->held;
    if (modifierTap != nullptr) modifierTap->setEnabled(true);
    if (keyTap != nullptr) keyTap->holdKeyboard(true);
    // Counted up before sending, so the first press already carries the new number.
    ++session;
    send(SwitcherKeyEvent::press(backwards, session));
    return false;
  }
  // Within a key session every key belongs to the switcher.
  if (binding && code == binding->keyCode) {
    send(SwitcherKeyEvent::press(backwards, session));
  } else if (code == rightArrowKey) {
    send(SwitcherKeyEvent::press(false, session));
  } else if (code == leftArrowKey) {
    send(SwitcherKeyEvent::press(true, session));
  } else if (code == escapeKey) {
    endSession();
    send(SwitcherKeyEvent::cancel(session));
  }
  return false;
}

}  // namespace kivo
