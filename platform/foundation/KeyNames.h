#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How a person reads a modifier key: in words, as the Linux desktops name them, each followed
// by "+" ("Ctrl+Space", "Ctrl+Alt+K"). The platform's Command is Super and its Option is Alt on
// X11 (see VirtualKeys.h), so a chord shows the keys that are pressed for it. Every text that
// names a shortcut is made from these.
namespace platform::KeyNames {

inline constexpr std::string_view control = "Ctrl";
inline constexpr std::string_view option = "Alt";
inline constexpr std::string_view shift = "Shift";
inline constexpr std::string_view command = "Super";
inline constexpr std::string_view function = "Fn";

struct Modifiers {
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;
  bool function = false;
};

// "Fn+Ctrl+Alt+Shift+Super+": the words of the modifiers held, each with its "+", in that
// order; empty for none. A key's name follows it.
std::string prefix(Modifiers modifiers);
// The same for ModifierFlag bits (an event's or a key equivalent's); other bits add nothing.
std::string prefixOfFlags(std::uint64_t modifierFlags);
// The same for the hot keys' HotKeyModifier bits (a stored shortcut's).
std::string prefixOfHotKey(std::uint32_t hotKeyModifiers);
// "Ctrl+Super": the modifiers of a chord that is held without a key, joined by "+".
std::string held(Modifiers modifiers);
// A key used inside Kivo's own windows whose key equivalent is Command: it answers to Control
// there as Linux programs do, so it shows Control ("Ctrl+K" for "k").
std::string controlChord(std::string_view key);

}  // namespace platform::KeyNames
