#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/settings/ModifierKeys.h"

namespace kivo {

// The short texts shortcuts and chords are shown with: the modifiers in words followed by the
// key's name, so Control-Option-Space reads Ctrl+Alt+Space.

// The modifiers of a chord held without a key, in the order Ctrl, Alt, Shift, Super, joined by
// "+", with "Fn" in front when the function key belongs to it ("Ctrl+Super").
std::string modifierNames(ModifierKeys keys);
// The modifiers of a shortcut's stored bits, each followed by "+", for the key's name to follow
// ("Ctrl+Alt+"); bits other than the four are ignored.
std::string shortcutModifierPrefix(std::uint32_t modifiers);
// The name of a key: a fixed name for keys that type nothing readable (as PC keyboards label
// them: Backspace, Delete, Insert), else what the current keyboard layout shows on it, else
// "Key " and the code.
std::string keyName(std::uint32_t keyCode);
// What the current layout shows on the key without modifiers, upper-cased; none for a key code
// beyond 16 bits or a key whose text is empty or starts with a control character.
std::optional<std::string> layoutKeyName(std::uint32_t keyCode);

}  // namespace kivo
