#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Geometry.h"

namespace platform {

class TrackingArea;
class Window;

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
