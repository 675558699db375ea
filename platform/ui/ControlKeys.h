#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/Event.h"

namespace platform {

// The keys the controls answer to, told apart by virtual key code or by the function-key
// character the event carries, whichever a keyboard sends.
namespace ControlKeys {

enum class Key { none, up, down, left, right, home, end, pageUp, pageDown, returnKey, enter, space, escape, tab };

inline Key of(const Event& event) {
  if (auto special = event.specialKey()) {
    switch (*special) {
      case SpecialKey::upArrow: return Key::up;
      case SpecialKey::downArrow: return Key::down;
      case SpecialKey::leftArrow: return Key::left;
      case SpecialKey::rightArrow: return Key::right;
      case SpecialKey::home: return Key::home;
      case SpecialKey::end: return Key::end;
      case SpecialKey::pageUp: return Key::pageUp;
      case SpecialKey::pageDown: return Key::pageDown;
      default: break;
    }
  }
  switch (event.keyCode) {
    case KeyCode::upArrow: return Key::up;
    case KeyCode::downArrow: return Key::down;
    case KeyCode::leftArrow: return Key::left;
    case KeyCode::rightArrow: return Key::right;
    case KeyCode::home: return Key::home;
    case KeyCode::end: return Key::end;
    case KeyCode::pageUp: return Key::pageUp;
    case KeyCode::pageDown: return Key::pageDown;
    case KeyCode::returnKey: return Key::returnKey;
    case KeyCode::keypadEnter: return Key::enter;
    case KeyCode::space: return Key::space;
    case KeyCode::escape: return Key::escape;
    case KeyCode::tab: return Key::tab;
    default: break;
  }
  if (event.characters == "\r") return Key::returnKey;
  if (event.characters == "\x03") return Key::enter;
  if (event.characters == " ") return Key::space;
  if (event.characters == "\x1b") return Key::escape;
  return Key::none;
}

// Command, Control and Option: the modifiers that turn a key into a chord.
inline bool hasChordModifier(const Event& event) {
  return (event.modifierFlags & (ModifierFlag::command | ModifierFlag::control | ModifierFlag::option)) != 0;
}

}  // namespace ControlKeys
}  // namespace platform
