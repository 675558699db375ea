#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

  // Control-Super-Left and Control-Super-Right, each also with Shift: chords no text field uses,
  // for desktops that publish none of their own (Control-Left is a word move everywhere).
  static SpaceShortcuts defaults();
  // The desktop's shortcuts now: on a GNOME-based desktop (XDG_CURRENT_DESKTOP), the workspace
  // switches its window manager publishes when they name a chord each way; else the defaults. They
  // are the chords Space control holds back.
  static SpaceShortcuts current();
  // From the desktop's accelerators for one workspace left and right, the first two of each that
  // name a chord; the defaults unless both directions have one.
  static SpaceShortcuts fromAccelerators(const std::vector<std::string>& left, const std::vector<std::string>& right);
  // From the symbolic hot-key dictionary (entries "79", "80", "81", "82"); a missing or malformed
  // dictionary gives the defaults, a present entry that does not parse switches that one off.
  static SpaceShortcuts from(const std::optional<platform::PlistValue>& symbolicHotKeys);

  const Pair& pair(SpaceDirection direction) const { return direction == SpaceDirection::left ? left : right; }
  std::optional<SpaceDirection> direction(std::uint16_t keyCode, std::uint64_t eventFlags) const;

  friend bool operator==(const SpaceShortcuts&, const SpaceShortcuts&) = default;
};

}  // namespace vrel
