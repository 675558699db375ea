#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/settings/ModifierKeys.h"

namespace kivo {

// The short texts shortcuts and chords are shown with: modifier glyphs followed by the key's
// name, so Control-Option-Space reads ⌃⌥Space.

// The glyphs of a chord in the order control, option, shift, command, with "fn" in front when
// the function key belongs to it.
std::string modifierGlyphs(ModifierKeys keys);
// The glyphs of a shortcut's stored modifier bits; bits other than the four are ignored.
std::string shortcutModifierGlyphs(std::uint32_t modifiers);
// The name of a key: a fixed name for keys that type nothing readable, else what the current
// keyboard layout shows on it, else "Key " and the code.
std::string keyName(std::uint32_t keyCode);
// What the current layout shows on the key without modifiers, upper-cased; none for a key code
// beyond 16 bits or a key whose text is empty or starts with a control character.
std::optional<std::string> layoutKeyName(std::uint32_t keyCode);

}  // namespace kivo
