#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The table between the X keyboard's keys and the platform's virtual key codes, and between X
// modifier state and the platform's modifier flags. Keys are matched by their XKB names
// ("AC01" is the key right of Caps Lock), which name positions, so a key keeps its code
// whatever layout the user types with, as virtual key codes do.
namespace X11KeyCodes {

// X modifier masks as the core protocol numbers them.
inline constexpr std::uint16_t shiftMask = 1u << 0;
inline constexpr std::uint16_t lockMask = 1u << 1;
inline constexpr std::uint16_t controlMask = 1u << 2;
inline constexpr std::uint16_t altMask = 1u << 3;      // Mod1: Option
inline constexpr std::uint16_t numLockMask = 1u << 4;  // Mod2
inline constexpr std::uint16_t superMask = 1u << 6;    // Mod4: Command
// The modifiers that stay on (Caps Lock, Num Lock): a key chord matches with or without them.
inline constexpr std::uint16_t lockModifiers = lockMask | numLockMask;

std::optional<std::uint16_t> virtualKey(std::string_view xkbKeyName);
std::optional<std::string_view> xkbKeyName(std::uint16_t virtualKey);

// The platform's flags of an X modifier state, and back.
std::uint64_t modifierFlags(std::uint16_t xState);
std::uint16_t xModifiers(std::uint64_t modifierFlags);
// The flags a key itself adds to its events: keypad keys are on the numeric pad, the arrows
// are both on the pad and function keys, the F-keys and navigation keys are function keys.
std::uint64_t keyFlags(std::uint16_t virtualKey);
// The character a key gives whatever the layout (return, tab, arrows, F-keys …), or none for
// keys whose character the layout decides.
std::optional<char32_t> fixedCharacter(std::uint16_t virtualKey);
// A modifier key (Shift, Control …): its press changes the flags and types nothing.
bool isModifierKey(std::uint16_t virtualKey);

}  // namespace X11KeyCodes
}  // namespace platform
