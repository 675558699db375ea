#pragma once

#include <cstdint>

namespace kivo {

// A global hot key: a virtual key code (49 is Space) and the sum of Carbon modifier masks.
struct Shortcut {
  static constexpr std::uint32_t command = 0x100;
  static constexpr std::uint32_t shift = 0x200;
  static constexpr std::uint32_t option = 0x800;
  static constexpr std::uint32_t control = 0x1000;

  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;

  // The same key with Shift held as well.
  constexpr Shortcut withShift() const { return {keyCode, modifiers | shift}; }

  friend constexpr bool operator==(const Shortcut&, const Shortcut&) = default;
};

}  // namespace kivo
