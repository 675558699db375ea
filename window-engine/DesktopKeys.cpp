/*
 * Builds the table of keys that jump to desktops and matches key presses against it. Both from
 * overloads fill the same nine slots, one from a modifier chord plus the number row, the other
 * from the desktop's own shortcuts, and index searches them in order.
 */
#include "window-engine/DesktopKeys.h"

namespace vrel {

namespace {

// The number row's 1 to 9, as the virtual key codes name them.
constexpr std::array<std::uint16_t, 9> numberRow{18, 19, 20, 21, 23, 22, 26, 28, 25};
// Command, control, option and shift: what a key press must match exactly.
constexpr std::uint64_t chordFlags = 0x1E0000;

}  // namespace

DesktopKeys DesktopKeys::from(const std::optional<Modifier>& chord) {
  DesktopKeys keys;
  keys.modifiers = chord.value_or(Modifier{});
  if (!chord || chord->isEmpty() || chord->contains(Modifier::function)) {
    // Returning here leaves every slot empty, so index finds nothing.
    keys.required = ~std::uint64_t{0};
    return keys;
  }
  keys.required = chord->eventFlags();
  // The codes are not in counting order: the fifth desktop gets 23 and the sixth 22.
  for (std::size_t desktop = 0; desktop < numberRow.size(); ++desktop) {
    keys.keys[desktop] = Key{numberRow[desktop], keys.required};
  }
  return keys;
}

DesktopKeys DesktopKeys::from(const platform::DesktopKeybindings::DesktopSwitches& switches) {
  DesktopKeys keys;
  for (std::size_t desktop = 0; desktop < switches.size(); ++desktop) {
    if (const auto& chord = switches[desktop]) keys.keys[desktop] = Key{chord->keyCode, chord->flags & chordFlags};
  }
  return keys;
}

DesktopKeys DesktopKeys::current() { return from(platform::DesktopKeybindings::desktopSwitches()); }

std::optional<int> DesktopKeys::index(std::uint16_t keyCode, std::uint64_t eventFlags) const {
  for (std::size_t desktop = 0; desktop < keys.size(); ++desktop) {
    const auto& key = keys[desktop];
    // Other flag bits are masked off first: 0x150000 becomes 0x140000 and still matches a key
    // stored with 0x140000. An extra chord modifier does break the match.
    if (key && key->keyCode == keyCode && (eventFlags & chordFlags) == key->flags) return static_cast<int>(desktop);
  }
  return std::nullopt;
}

}  // namespace vrel
