/*
 * Makes events field by field, leaving what a factory isn't given (window, timestamp, phases) at
 * its default for the caller to fill in. Function keys travel as private-use characters in UTF-8:
 * arrow() encodes one into the event's text and specialKey() decodes it again.
 */
#include "platform/ui/Event.h"

namespace platform {

namespace {
// Encodes one code point in one to four bytes. 0xF702 takes the three-byte branch and becomes EF
// 9C 82. Surrogates and values above 0x10FFFF are not checked for.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
}  // namespace

Event Event::key(Type type, std::uint16_t keyCode, std::string characters, std::uint64_t flags) {
  Event event;
  event.type = type;
  event.keyCode = keyCode;
  // Copied before the next line moves the string away; the other order would leave this field
  // without the text.
  event.charactersIgnoringModifiers = characters;
  event.characters = std::move(characters);
  event.modifierFlags = flags;
  return event;
}

Event Event::arrow(std::uint16_t keyCode, std::uint64_t flags) {
  char32_t c = SpecialKey::leftArrow;
  switch (keyCode) {
    case KeyCode::rightArrow: c = SpecialKey::rightArrow; break;
    case KeyCode::upArrow: c = SpecialKey::upArrow; break;
    case KeyCode::downArrow: c = SpecialKey::downArrow; break;
    // Any key code but the other three keeps the left arrow's character.
    default: break;
  }
  // Arrow keys always carry the function and numeric-pad bits, as the platform reports them.
  return key(Type::keyDown, keyCode, utf8(c), flags | ModifierFlag::function | ModifierFlag::numericPad);
}

Event Event::flagsChanged(std::uint64_t flags) {
  Event event;
  event.type = Type::flagsChanged;
  event.modifierFlags = flags;
  return event;
}

Event Event::mouse(Type type, Point locationInWindow, std::uint64_t flags, int clickCount) {
  Event event;
  event.type = type;
  event.locationInWindow = locationInWindow;
  event.modifierFlags = flags;
  event.clickCount = clickCount;
  return event;
}

Event Event::scroll(Point locationInWindow, double deltaX, double deltaY, bool precise) {
  Event event;
  event.type = Type::scrollWheel;
  event.locationInWindow = locationInWindow;
  event.scrollingDeltaX = deltaX;
  event.scrollingDeltaY = deltaY;
  event.hasPreciseScrollingDeltas = precise;
  return event;
}

std::optional<char32_t> Event::specialKey() const {
  const auto& s = charactersIgnoringModifiers;
  // The text must be exactly one three-byte character. A lead byte of EF covers 0xF000 to 0xFFFF,
  // so the range still has to be tested below.
  if (s.size() != 3 || static_cast<unsigned char>(s[0]) != 0xEF) return std::nullopt;
  char32_t c = ((static_cast<unsigned char>(s[0]) & 0x0F) << 12) |
               ((static_cast<unsigned char>(s[1]) & 0x3F) << 6) | (static_cast<unsigned char>(s[2]) & 0x3F);
  if (c >= 0xF700 && c <= 0xF8FF) return c;
  return std::nullopt;
}

}  // namespace platform
