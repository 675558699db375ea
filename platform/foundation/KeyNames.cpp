/*
 * Spells the modifiers of a key chord as words, each followed by "+". Both kinds of flag bits are
 * turned into a Modifiers value first, so prefix() alone sets the order: function, control,
 * option, shift, command.
 */
#include "platform/foundation/KeyNames.h"

#include "platform/foundation/VirtualKeys.h"

namespace platform::KeyNames {

std::string prefix(Modifiers modifiers) {
  std::string text;
  auto add = [&text](bool held, std::string_view word) {
    if (!held) return;
    text += word;
    text += '+';
  };
  add(modifiers.function, function);
  add(modifiers.control, control);
  add(modifiers.option, option);
  add(modifiers.shift, shift);
  add(modifiers.command, command);
  return text;
}

std::string prefixOfFlags(std::uint64_t flags) {
  // Filled by position, with function last, unlike the order in which prefix() writes the words.
  return prefix({(flags & ModifierFlag::control) != 0, (flags & ModifierFlag::option) != 0,
                 (flags & ModifierFlag::shift) != 0, (flags & ModifierFlag::command) != 0,
                 (flags & ModifierFlag::function) != 0});
}

std::string prefixOfHotKey(std::uint32_t bits) {
  // Function is passed as false, so it never appears in a hot key's text.
  return prefix({(bits & HotKeyModifier::control) != 0, (bits & HotKeyModifier::option) != 0,
                 (bits & HotKeyModifier::shift) != 0, (bits & HotKeyModifier::command) != 0, false});
}

std::string held(Modifiers modifiers) {
  std::string text = prefix(modifiers);
  // Drops the final "+"; pop_back on an empty string is undefined, hence the check.
  if (!text.empty()) text.pop_back();
  return text;
}

std::string controlChord(std::string_view key) { return prefix({.control = true}) + std::string(key); }

}  // namespace platform::KeyNames
