#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/foundation/VirtualKeys.h"
#include "platform/graphics/Geometry.h"

namespace platform {

// The kinds of input event that listening taps see and that synthetic input posts, with the
// platform's raw values (the taps' masks are built from them).
namespace InputEventType {
inline constexpr std::uint32_t null = 0;
inline constexpr std::uint32_t leftMouseDown = 1;
inline constexpr std::uint32_t leftMouseUp = 2;
inline constexpr std::uint32_t rightMouseDown = 3;
inline constexpr std::uint32_t rightMouseUp = 4;
inline constexpr std::uint32_t mouseMoved = 5;
inline constexpr std::uint32_t leftMouseDragged = 6;
inline constexpr std::uint32_t rightMouseDragged = 7;
inline constexpr std::uint32_t keyDown = 10;
inline constexpr std::uint32_t keyUp = 11;
inline constexpr std::uint32_t flagsChanged = 12;
inline constexpr std::uint32_t scrollWheel = 22;
inline constexpr std::uint32_t otherMouseDown = 25;
inline constexpr std::uint32_t otherMouseUp = 26;
inline constexpr std::uint32_t otherMouseDragged = 27;
// Trackpad gestures; the Dock's swipe between desktops is the second.
inline constexpr std::uint32_t gesture = 29;
inline constexpr std::uint32_t dockGesture = 30;
// Not events but notices to a tap that it was switched off.
inline constexpr std::uint32_t tapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t tapDisabledByUserInput = 0xFFFFFFFF;

// The bit of a tap's 64-bit mask for one type (types of 64 and above have none).
constexpr std::uint64_t maskBit(std::uint32_t type) { return type < 64 ? (std::uint64_t{1} << type) : 0; }
}  // namespace InputEventType

// Numbered fields of an event, read and written as integers or as doubles (the numbers are the
// platform's, so that the Parts' own field numbers, such as those of a Dock swipe, work as given).
namespace InputEventField {
inline constexpr std::uint32_t mouseEventNumber = 0;
inline constexpr std::uint32_t mouseClickState = 1;
inline constexpr std::uint32_t mouseButtonNumber = 3;
inline constexpr std::uint32_t mouseDeltaX = 4;
inline constexpr std::uint32_t mouseDeltaY = 5;
inline constexpr std::uint32_t keyboardAutorepeat = 8;
inline constexpr std::uint32_t keyboardKeyCode = 9;
inline constexpr std::uint32_t scrollDeltaAxis1 = 11;
inline constexpr std::uint32_t scrollDeltaAxis2 = 12;
inline constexpr std::uint32_t targetUnixProcessID = 40;
// Zero for events that came from the hardware; posted events carry the poster's id (or, where
// the poster cannot be known, a negative value: still "not from the hardware").
inline constexpr std::uint32_t sourceUnixProcessID = 41;
inline constexpr std::uint32_t sourceUserData = 42;
}  // namespace InputEventField

// One input event as a tap sees it and as synthetic input posts it: the platform's event record.
// Location is in global top-left coordinates (the primary screen's top-left corner at 0,0, y
// growing downwards); the timestamp counts nanoseconds on the monotonic clock.
struct InputEvent {
  std::uint32_t type = InputEventType::null;
  std::uint64_t flags = 0;  // ModifierFlag bits
  Point location;
  std::uint64_t timestamp = 0;
  // The characters a key event types, as UTF-8 (empty for other events and for keys that type
  // nothing). A posted key-down with characters types exactly these.
  std::string characters;
  std::map<std::uint32_t, std::int64_t> integerFields;
  std::map<std::uint32_t, double> doubleFields;

  std::int64_t integerField(std::uint32_t field) const {
    auto it = integerFields.find(field);
    if (it != integerFields.end()) return it->second;
    auto dt = doubleFields.find(field);
    return dt != doubleFields.end() ? static_cast<std::int64_t>(dt->second) : 0;
  }
  double doubleField(std::uint32_t field) const {
    auto it = doubleFields.find(field);
    if (it != doubleFields.end()) return it->second;
    auto nt = integerFields.find(field);
    return nt != integerFields.end() ? static_cast<double>(nt->second) : 0.0;
  }
  void setIntegerField(std::uint32_t field, std::int64_t value) {
    doubleFields.erase(field);
    integerFields[field] = value;
  }
  void setDoubleField(std::uint32_t field, double value) {
    integerFields.erase(field);
    doubleFields[field] = value;
  }

  std::uint16_t keyCode() const { return static_cast<std::uint16_t>(integerField(InputEventField::keyboardKeyCode)); }
  std::int64_t sourcePid() const { return integerField(InputEventField::sourceUnixProcessID); }

  // A key event for a virtual key code: down or up, with the given flags.
  static InputEvent key(std::uint16_t keyCode, bool down, std::uint64_t flags = 0) {
    InputEvent e;
    e.type = down ? InputEventType::keyDown : InputEventType::keyUp;
    e.flags = flags;
    e.setIntegerField(InputEventField::keyboardKeyCode, keyCode);
    return e;
  }
  // A mouse event of the given type at a global top-left location; button 0 is the left one.
  static InputEvent mouse(std::uint32_t type, Point location, std::int64_t button = 0) {
    InputEvent e;
    e.type = type;
    e.location = location;
    e.setIntegerField(InputEventField::mouseButtonNumber, button);
    return e;
  }

  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace platform
