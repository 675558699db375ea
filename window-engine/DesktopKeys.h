#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/system/DesktopKeybindings.h"
#include "window-engine/Modifier.h"

namespace vrel {

// The keys that jump to desktops 1 to 9: a chord with the number row, or the desktop's own keys.
struct DesktopKeys {
  struct Key {
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;  // the event flags of its chord
    friend bool operator==(const Key&, const Key&) = default;
  };

  Modifier modifiers;
  std::uint64_t required = ~std::uint64_t{0};
  // The key of each desktop, the first at index 0; none where no key jumps there.
  std::array<std::optional<Key>, 9> keys{};

  // A chord with the number row's 1 to 9. The mask an event's four chord flags must equal; a
  // chord that is absent, empty or holds the function key gives all ones, which no event
  // equals, so the keys are then off.
  static DesktopKeys from(const std::optional<Modifier>& chord);
  // The desktop's own keys for each desktop.
  static DesktopKeys from(const platform::DesktopKeybindings::DesktopSwitches& switches);
  // What the desktop publishes now, else Control-Super with 1 to 9.
  static DesktopKeys current();
  // The zero-based desktop of a key press, or none.
  std::optional<int> index(std::uint16_t keyCode, std::uint64_t eventFlags) const;

  friend bool operator==(const DesktopKeys&, const DesktopKeys&) = default;
};

}  // namespace vrel
