/*
 * Translates a key press in both directions between X and the platform by stateless lookups. One
 * constant table pairs key names with key codes; virtualKey searches it by name and xkbKeyName by
 * code, so an entry added there serves both. Modifier state is converted bit by bit in a pair of
 * mirrored functions, which must be changed together. The remaining functions classify a platform
 * code by switch: the flags it adds, the character it fixes, and whether it is a modifier. Codes
 * they don't list get a neutral answer (0, none or false), so a new table entry compiles without
 * being classified and needs checking against each switch.
 */
#include "platform/x11/X11KeyCodes.h"

#include <array>
#include <utility>

#include "platform/foundation/VirtualKeys.h"

namespace platform::X11KeyCodes {

namespace {

// One pairing of the table. Writing Entry out for each element lets std::array deduce both its
// element type and its length, so adding a line needs no count to be updated.
struct Entry {
  // Views a string literal, so it stays valid for the whole run of the program.
  std::string_view name;
  std::uint16_t code;
};

// The first entry naming a code is the one a code maps back to.
constexpr std::array kTable{
    Entry{"AC01", KeyCode::a}, Entry{"AC02", KeyCode::s}, Entry{"AC03", KeyCode::d}, Entry{"AC04", KeyCode::f},
    Entry{"AC05", KeyCode::g}, Entry{"AC06", KeyCode::h}, Entry{"AC07", KeyCode::j}, Entry{"AC08", KeyCode::k},
    Entry{"AC09", KeyCode::l}, Entry{"AC10", KeyCode::semicolon}, Entry{"AC11", KeyCode::quote},
    Entry{"AB01", KeyCode::z}, Entry{"AB02", KeyCode::x}, Entry{"AB03", KeyCode::c}, Entry{"AB04", KeyCode::v},
    Entry{"AB05", KeyCode::b}, Entry{"AB06", KeyCode::n}, Entry{"AB07", KeyCode::m}, Entry{"AB08", KeyCode::comma},
    Entry{"AB09", KeyCode::period}, Entry{"AB10", KeyCode::slash}, Entry{"AB11", KeyCode::jisUnderscore},
    Entry{"AD01", KeyCode::q}, Entry{"AD02", KeyCode::w}, Entry{"AD03", KeyCode::e}, Entry{"AD04", KeyCode::r},
    Entry{"AD05", KeyCode::t}, Entry{"AD06", KeyCode::y}, Entry{"AD07", KeyCode::u}, Entry{"AD08", KeyCode::i},
    Entry{"AD09", KeyCode::o}, Entry{"AD10", KeyCode::p}, Entry{"AD11", KeyCode::leftBracket},
    Entry{"AD12", KeyCode::rightBracket},
    Entry{"AE01", KeyCode::digit1}, Entry{"AE02", KeyCode::digit2}, Entry{"AE03", KeyCode::digit3},
    Entry{"AE04", KeyCode::digit4}, Entry{"AE05", KeyCode::digit5}, Entry{"AE06", KeyCode::digit6},
    Entry{"AE07", KeyCode::digit7}, Entry{"AE08", KeyCode::digit8}, Entry{"AE09", KeyCode::digit9},
    Entry{"AE10", KeyCode::digit0}, Entry{"AE11", KeyCode::minus}, Entry{"AE12", KeyCode::equal},
    Entry{"AE13", KeyCode::jisYen},
    Entry{"TLDE", KeyCode::grave}, Entry{"BKSL", KeyCode::backslash}, Entry{"LSGT", KeyCode::isoSection},
    Entry{"RTRN", KeyCode::returnKey}, Entry{"TAB", KeyCode::tab}, Entry{"SPCE", KeyCode::space},
    Entry{"BKSP", KeyCode::deleteKey}, Entry{"ESC", KeyCode::escape},
    Entry{"LWIN", KeyCode::command}, Entry{"RWIN", KeyCode::rightCommand}, Entry{"LFSH", KeyCode::shift},
    Entry{"RTSH", KeyCode::rightShift}, Entry{"CAPS", KeyCode::capsLock}, Entry{"LALT", KeyCode::option},
    Entry{"RALT", KeyCode::rightOption}, Entry{"LCTL", KeyCode::control}, Entry{"RCTL", KeyCode::rightControl},
    Entry{"COMP", KeyCode::contextualMenu}, Entry{"MENU", KeyCode::contextualMenu},
    Entry{"FK01", KeyCode::f1}, Entry{"FK02", KeyCode::f2}, Entry{"FK03", KeyCode::f3}, Entry{"FK04", KeyCode::f4},
    Entry{"FK05", KeyCode::f5}, Entry{"FK06", KeyCode::f6}, Entry{"FK07", KeyCode::f7}, Entry{"FK08", KeyCode::f8},
    Entry{"FK09", KeyCode::f9}, Entry{"FK10", KeyCode::f10}, Entry{"FK11", KeyCode::f11}, Entry{"FK12", KeyCode::f12},
    Entry{"FK13", KeyCode::f13}, Entry{"FK14", KeyCode::f14}, Entry{"FK15", KeyCode::f15}, Entry{"FK16", KeyCode::f16},
    Entry{"FK17", KeyCode::f17}, Entry{"FK18", KeyCode::f18}, Entry{"FK19", KeyCode::f19}, Entry{"FK20", KeyCode::f20},
    // PC keyboards' Print Screen, Scroll Lock and Pause sit where the platform's F13–F15 are.
    Entry{"PRSC", KeyCode::f13}, Entry{"SCLK", KeyCode::f14}, Entry{"PAUS", KeyCode::f15},
    // Insert sits where the platform's Help key is, and reports as it.
    Entry{"INS", KeyCode::help}, Entry{"HELP", KeyCode::help},
    Entry{"HOME", KeyCode::home}, Entry{"PGUP", KeyCode::pageUp}, Entry{"DELE", KeyCode::forwardDelete},
    Entry{"END", KeyCode::end}, Entry{"PGDN", KeyCode::pageDown},
    Entry{"LEFT", KeyCode::leftArrow}, Entry{"RGHT", KeyCode::rightArrow}, Entry{"DOWN", KeyCode::downArrow},
    Entry{"UP", KeyCode::upArrow},
    // Num Lock sits where the platform's keypad Clear is.
    Entry{"NMLK", KeyCode::keypadClear},
    Entry{"KPDV", KeyCode::keypadDivide}, Entry{"KPMU", KeyCode::keypadMultiply}, Entry{"KPSU", KeyCode::keypadMinus},
    Entry{"KPAD", KeyCode::keypadPlus}, Entry{"KPEN", KeyCode::keypadEnter}, Entry{"KPDL", KeyCode::keypadDecimal},
    Entry{"KPEQ", KeyCode::keypadEquals}, Entry{"KPCO", KeyCode::jisKeypadComma},
    Entry{"KP0", KeyCode::keypad0}, Entry{"KP1", KeyCode::keypad1}, Entry{"KP2", KeyCode::keypad2},
    Entry{"KP3", KeyCode::keypad3}, Entry{"KP4", KeyCode::keypad4}, Entry{"KP5", KeyCode::keypad5},
    Entry{"KP6", KeyCode::keypad6}, Entry{"KP7", KeyCode::keypad7}, Entry{"KP8", KeyCode::keypad8},
    Entry{"KP9", KeyCode::keypad9},
    Entry{"MUTE", KeyCode::mute}, Entry{"VOL-", KeyCode::volumeDown}, Entry{"VOL+", KeyCode::volumeUp},
    Entry{"HKTG", KeyCode::jisKana}, Entry{"HNGL", KeyCode::jisKana}, Entry{"HJCV", KeyCode::jisEisu},
    Entry{"MUHE", KeyCode::jisEisu},
};

}  // namespace

// Names are compared exactly, case and length included: "TAB" matches, while "TAB" padded with a
// zero byte to XKB's four characters does not, so padding has to be cut off before the call. Each
// name stands once in the table, so order plays no part in this direction.
std::optional<std::uint16_t> virtualKey(std::string_view xkbKeyName) {
  for (const Entry& entry : kTable) {
    if (entry.name == xkbKeyName) return entry.code;
  }
  // A key the table doesn't name has no platform code; callers must handle the empty result rather
  // than take it for code 0.
  return std::nullopt;
}

// Several names can share a code, so a round trip may change the name: "MENU" gives
// contextualMenu, which comes back as "COMP", and "HELP" comes back as "INS". Moving entries in
// the table changes these answers. The returned view points at a literal and may be kept.
std::optional<std::string_view> xkbKeyName(std::uint16_t virtualKey) {
  for (const Entry& entry : kTable) {
    if (entry.code == virtualKey) return entry.name;
  }
  return std::nullopt;
}

// Each X bit is tested on its own, so combinations add up: 0x45 is superMask (0x40), controlMask
// (0x04) and shiftMask (0x01), and gives command, control and shift. Bits without a test here are
// dropped, among them Num Lock and the pointer button bits that X events carry in the same field.
std::uint64_t modifierFlags(std::uint16_t xState) {
  std::uint64_t flags = 0;
  if (xState & shiftMask) flags |= ModifierFlag::shift;
  if (xState & lockMask) flags |= ModifierFlag::capsLock;
  if (xState & controlMask) flags |= ModifierFlag::control;
  if (xState & altMask) flags |= ModifierFlag::option;
  if (xState & superMask) flags |= ModifierFlag::command;
  return flags;
}

// The result holds no bits outside 0x4F, the five masks used here together. Num Lock has no
// platform flag to come from, so a state of 0x51 turned into flags and back returns as 0x41; code
// comparing it with a live X state must mask out Num Lock first.
std::uint16_t xModifiers(std::uint64_t flags) {
  std::uint16_t state = 0;
  if (flags & ModifierFlag::shift) state |= shiftMask;
  if (flags & ModifierFlag::capsLock) state |= lockMask;
  if (flags & ModifierFlag::control) state |= controlMask;
  if (flags & ModifierFlag::option) state |= altMask;
  if (flags & ModifierFlag::command) state |= superMask;
  return state;
}

std::uint64_t keyFlags(std::uint16_t code) {
  switch (code) {
    case KeyCode::leftArrow:
    case KeyCode::rightArrow:
    case KeyCode::upArrow:
    case KeyCode::downArrow:
      // Two flags at once, which is why the arrows can't join either of the larger groups below.
      return ModifierFlag::numericPad | ModifierFlag::function;
    case KeyCode::keypad0: case KeyCode::keypad1: case KeyCode::keypad2: case KeyCode::keypad3:
    case KeyCode::keypad4: case KeyCode::keypad5: case KeyCode::keypad6: case KeyCode::keypad7:
    case KeyCode::keypad8: case KeyCode::keypad9: case KeyCode::keypadDecimal: case KeyCode::keypadMultiply:
    case KeyCode::keypadPlus: case KeyCode::keypadDivide: case KeyCode::keypadMinus: case KeyCode::keypadEquals:
    case KeyCode::keypadEnter: case KeyCode::jisKeypadComma:
      return ModifierFlag::numericPad;
    // Kept apart from the other keypad keys because it also counts as a function key. Num Lock
    // arrives here, as the table maps it to this code.
    case KeyCode::keypadClear:
      return ModifierFlag::numericPad | ModifierFlag::function;
    case KeyCode::f1: case KeyCode::f2: case KeyCode::f3: case KeyCode::f4: case KeyCode::f5:
    case KeyCode::f6: case KeyCode::f7: case KeyCode::f8: case KeyCode::f9: case KeyCode::f10:
    case KeyCode::f11: case KeyCode::f12: case KeyCode::f13: case KeyCode::f14: case KeyCode::f15:
    case KeyCode::f16: case KeyCode::f17: case KeyCode::f18: case KeyCode::f19: case KeyCode::f20:
    // Insert is covered by help, the code the table gives it.
    case KeyCode::help: case KeyCode::home: case KeyCode::end: case KeyCode::pageUp: case KeyCode::pageDown:
    case KeyCode::forwardDelete:
      return ModifierFlag::function;
    // Letters, digits, return, tab and the modifier keys themselves add nothing.
    default:
      return 0;
  }
}

// Every code to which keyFlags gives the function flag has a character here, and the two lists
// should stay in step. Return, keypad Enter, tab, delete and escape have one without that flag.
std::optional<char32_t> fixedCharacter(std::uint16_t code) {
  switch (code) {
    case KeyCode::returnKey: return U'\r';
    // Differs from the main return key's carriage return, so the two can be told apart by
    // character alone.
    case KeyCode::keypadEnter: return U'\x03';
    case KeyCode::tab: return U'\t';
    // This is the Backspace key ("BKSP" in the table); the Delete key of the navigation block is
    // forwardDelete below.
    case KeyCode::deleteKey: return U'\x7f';
    case KeyCode::escape: return U'\x1b';
    case KeyCode::leftArrow: return SpecialKey::leftArrow;
    case KeyCode::rightArrow: return SpecialKey::rightArrow;
    case KeyCode::upArrow: return SpecialKey::upArrow;
    case KeyCode::downArrow: return SpecialKey::downArrow;
    case KeyCode::home: return SpecialKey::home;
    case KeyCode::end: return SpecialKey::end;
    case KeyCode::pageUp: return SpecialKey::pageUp;
    case KeyCode::pageDown: return SpecialKey::pageDown;
    case KeyCode::forwardDelete: return SpecialKey::forwardDelete;
    case KeyCode::help: return SpecialKey::help;
    case KeyCode::keypadClear: return SpecialKey::clearLine;
    case KeyCode::f1: return SpecialKey::f1;
    case KeyCode::f2: return SpecialKey::f2;
    case KeyCode::f3: return SpecialKey::f3;
    case KeyCode::f4: return SpecialKey::f4;
    case KeyCode::f5: return SpecialKey::f5;
    case KeyCode::f6: return SpecialKey::f6;
    case KeyCode::f7: return SpecialKey::f7;
    case KeyCode::f8: return SpecialKey::f8;
    case KeyCode::f9: return SpecialKey::f9;
    case KeyCode::f10: return SpecialKey::f10;
    case KeyCode::f11: return SpecialKey::f11;
    case KeyCode::f12: return SpecialKey::f12;
    case KeyCode::f13: return SpecialKey::f13;
    case KeyCode::f14: return SpecialKey::f14;
    case KeyCode::f15: return SpecialKey::f15;
    case KeyCode::f16: return SpecialKey::f16;
    case KeyCode::f17: return SpecialKey::f17;
    case KeyCode::f18: return SpecialKey::f18;
    case KeyCode::f19: return SpecialKey::f19;
    case KeyCode::f20: return SpecialKey::f20;
    // Space and the keypad's digits and operators also end here, so their characters have to come
    // from the layout.
    default: return std::nullopt;
  }
}

bool isModifierKey(std::uint16_t code) {
  switch (code) {
    case KeyCode::command: case KeyCode::rightCommand: case KeyCode::shift: case KeyCode::rightShift:
    case KeyCode::capsLock: case KeyCode::option: case KeyCode::rightOption: case KeyCode::control:
    // No table entry yields KeyCode::function, so virtualKey never returns it; the case serves
    // codes obtained another way. Caps Lock counts as a modifier, but Num Lock doesn't: it is
    // keypadClear, which has a character of its own.
    case KeyCode::rightControl: case KeyCode::function:
      return true;
    default:
      return false;
  }
}

}  // namespace platform::X11KeyCodes
