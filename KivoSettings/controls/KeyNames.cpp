/*
 * Turns key codes and modifier sets into the words a shortcut is shown with. The modifier texts
 * come from platform::KeyNames, while keyName finds the key's own name in three steps: the fixed
 * table, the current keyboard layout, then the bare code. The last step cannot fail, so keyName
 * has a text for any code.
 */
#include "KivoSettings/controls/KeyNames.h"

#include <unicode/uchar.h>

#include <array>
#include <utility>

#include "platform/foundation/KeyNames.h"
#include "platform/foundation/TextServices.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayServer.h"

namespace kivo {

namespace {

constexpr std::array<std::pair<std::uint32_t, const char*>, 36> namedKeys = {{
    {49, "Space"},  {36, "Return"}, {76, "Enter"}, {48, "Tab"}, {51, "Backspace"}, {117, "Delete"},
    {53, "Escape"}, {123, "\u2190"}, {124, "\u2192"}, {126, "\u2191"}, {125, "\u2193"}, {115, "Home"},
    {119, "End"},   {116, "Page Up"}, {121, "Page Down"}, {114, "Insert"}, {122, "F1"}, {120, "F2"},
    {99, "F3"},     {118, "F4"},    {96, "F5"},    {97, "F6"},  {98, "F7"},     {100, "F8"},
    {101, "F9"},    {109, "F10"},   {103, "F11"},  {111, "F12"}, {105, "F13"},  {107, "F14"},
    {113, "F15"},   {106, "F16"},   {64, "F17"},   {79, "F18"}, {80, "F19"},    {90, "F20"},
}};

}  // namespace

std::string modifierNames(ModifierKeys keys) {
  // The flags go in by position: control, option, shift, command, function. Swapping two would
  // name the wrong keys.
  return platform::KeyNames::held({keys.contains(ModifierKeys::control()), keys.contains(ModifierKeys::option()),
                                   keys.contains(ModifierKeys::shift()), keys.contains(ModifierKeys::command()),
                                   keys.contains(ModifierKeys::function())});
}

std::string shortcutModifierPrefix(std::uint32_t modifiers) { return platform::KeyNames::prefixOfHotKey(modifiers); }

std::optional<std::string> layoutKeyName(std::uint32_t keyCode) {
  // Tested before the cast below, which would drop the upper bits: 0x10031 would become 0x31,
  // which is 49, and pass for the space bar.
  if (keyCode > 0xFFFF) return std::nullopt;
  // Asked anew each time, so a change of layout shows in the next label drawn.
  auto text = platform::Application::shared().displayServer().layoutCharacters(static_cast<std::uint16_t>(keyCode));
  if (!text || text->empty()) return std::nullopt;
  char32_t first = platform::TextServices::firstScalar(*text);
  if (u_iscntrl(static_cast<UChar32>(first))) return std::nullopt;
  return platform::TextServices::uppercased(*text);
}

std::string keyName(std::uint32_t keyCode) {
  // The table comes first because the layout may well give text for some of these keys, such as a
  // blank for Space.
  for (const auto& [code, name] : namedKeys) {
    if (code == keyCode) return name;
  }
  if (auto name = layoutKeyName(keyCode)) return *name;
  return "Key " + std::to_string(keyCode);
}

}  // namespace kivo
