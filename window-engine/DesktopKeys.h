#pragma once

#include <cstdint>
#include <optional>

#include "window-engine/Modifier.h"

namespace vrel {

// The chord that, with a number-row key 1 to 9, jumps to that desktop.
struct DesktopKeys {
  Modifier modifiers;
  std::uint64_t required = ~std::uint64_t{0};

  // The mask an event's four chord flags must equal; a chord that is absent, empty or holds
  // the function key gives all ones, which no event equals, so the keys are then off.
  static DesktopKeys from(const std::optional<Modifier>& chord);
  // The zero-based desktop of a key press, or none.
  std::optional<int> index(std::uint16_t keyCode, std::uint64_t eventFlags) const;

  friend bool operator==(const DesktopKeys&, const DesktopKeys&) = default;
};

}  // namespace vrel
