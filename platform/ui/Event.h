#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {

class TrackingArea;
class Window;

// The modifier bits of an event, with the platform's own values so that masks stored or
// compared by the programs mean the same here.
namespace ModifierFlag {
inline constexpr std::uint64_t capsLock = 1u << 16;
inline constexpr std::uint64_t shift = 1u << 17;
inline constexpr std::uint64_t control = 1u << 18;
inline constexpr std::uint64_t option = 1u << 19;
inline constexpr std::uint64_t command = 1u << 20;
inline constexpr std::uint64_t numericPad = 1u << 21;
inline constexpr std::uint64_t function = 1u << 23;
// The bits that tell one key chord from another.
inline constexpr std::uint64_t deviceIndependentMask = 0xFFFF0000u;
}  // namespace ModifierFlag

// Virtual key codes of the keys the programs name (the platform's ANSI layout codes).
namespace KeyCode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
}  // namespace KeyCode

// Characters that function keys carry in an event's text.
namespace SpecialKey {
inline constexpr char32_t upArrow = 0xF700;
inline constexpr char32_t downArrow = 0xF701;
inline constexpr char32_t leftArrow = 0xF702;
inline constexpr char32_t rightArrow = 0xF703;
}  // namespace SpecialKey

struct Event {
  enum class Type {
    keyDown,
    keyUp,
    flagsChanged,
    leftMouseDown,
    leftMouseDragged,
    leftMouseUp,
    rightMouseDown,
    rightMouseUp,
    otherMouseDown,
    otherMouseUp,
    mouseMoved,
    scrollWheel,
    mouseEntered,
    mouseExited,
  };
  // Where a scroll event stands in a trackpad gesture; a mouse wheel's events have none.
  enum class Phase { none, mayBegin, began, changed, ended, cancelled };

  Type type = Type::keyDown;
  double timestamp = 0;
  Window* window = nullptr;
  // In the window's coordinates (bottom-left origin).
  Point locationInWindow;
  std::uint16_t keyCode = 0;
  std::string characters;
  std::string charactersIgnoringModifiers;
  std::uint64_t modifierFlags = 0;
  bool isARepeat = false;
  int clickCount = 1;
  double scrollingDeltaX = 0;
  double scrollingDeltaY = 0;
  bool hasPreciseScrollingDeltas = false;
  Phase phase = Phase::none;
  Phase momentumPhase = Phase::none;
  // The area an entered, exited or moved event reports on (see TrackingArea).
  const TrackingArea* trackingArea = nullptr;

  static Event key(Type type, std::uint16_t keyCode, std::string characters, std::uint64_t flags = 0);
  static Event keyDown(std::uint16_t keyCode, std::string characters, std::uint64_t flags = 0) {
    return key(Type::keyDown, keyCode, std::move(characters), flags);
  }
  // A key down of one of the arrow keys, with its function-key character.
  static Event arrow(std::uint16_t keyCode, std::uint64_t flags = 0);
  static Event flagsChanged(std::uint64_t flags);
  static Event mouse(Type type, Point locationInWindow, std::uint64_t flags = 0, int clickCount = 1);
  static Event scroll(Point locationInWindow, double deltaX, double deltaY, bool precise = true);

  bool isMouseDown() const {
    return type == Type::leftMouseDown || type == Type::rightMouseDown || type == Type::otherMouseDown;
  }
  // The function key an event's first character stands for, if any.
  std::optional<char32_t> specialKey() const;
};

}  // namespace platform
