#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/PropertyList.h"
#include "window-engine/Modifier.h"

namespace vrel {

// One of the desktop's own shortcuts: a virtual key code and its event flags as stored.
struct SystemHotkey {
  std::uint16_t keyCode = 0;
  std::uint64_t flags = 0;

  // One entry of the symbolic hot-key dictionary: enabled, with at least three integer
  // parameters (character, key code, flags); anything else is none.
  static std::optional<SystemHotkey> parse(const platform::PlistValue& entry);

  friend bool operator==(const SystemHotkey&, const SystemHotkey&) = default;
};

enum class SpaceDirection { left, right };

// The shortcuts that move one Space left or right.
struct SpaceShortcuts {
  struct Pair {
    std::optional<SystemHotkey> primary;
    std::optional<SystemHotkey> shifted;
    // Key code and modifier bits equal, the function bit dropped on both sides (arrow keys
    // carry it); the primary is tried first.
    bool matches(std::uint16_t keyCode, Modifier modifiers) const;
    friend bool operator==(const Pair&, const Pair&) = default;
  };

  Pair left;
  Pair right;

  // Control-Left and Control-Right, each also with Shift.
  static SpaceShortcuts defaults();
  // The desktop's shortcuts now. Linux desktops keep no shared, readable table of these, so the
  // defaults serve; they are the chords Space control holds back.
  static SpaceShortcuts current();
  // From the symbolic hot-key dictionary (entries "79", "80", "81", "82"); a missing or malformed
  // dictionary gives the defaults, a present entry that does not parse switches that one off.
  static SpaceShortcuts from(const std::optional<platform::PlistValue>& symbolicHotKeys);

  const Pair& pair(SpaceDirection direction) const { return direction == SpaceDirection::left ? left : right; }
  std::optional<SpaceDirection> direction(std::uint16_t keyCode, std::uint64_t eventFlags) const;

  friend bool operator==(const SpaceShortcuts&, const SpaceShortcuts&) = default;
};

}  // namespace vrel
