/*
 * Turns shortcut owners into their bridge text and back, with the spelling kept in one switch.
 */
#include "core/settings/ShortcutOwner.h"

namespace kivo {

std::string_view rawValue(ShortcutOwner owner) {
  switch (owner) {
    case ShortcutOwner::launcher: return "launcher";
    case ShortcutOwner::clipboardHistory: return "clipboardHistory";
    case ShortcutOwner::menuSearch: return "menuSearch";
    case ShortcutOwner::instantSend: return "instantSend";
    case ShortcutOwner::windowSwitcher: return "windowSwitcher";
  }
  return {};
}

std::optional<ShortcutOwner> shortcutOwnerFromRawValue(std::string_view raw) {
  // Searches through rawValue, so an owner left out of allShortcutOwners could be written but not
  // read back.
  for (ShortcutOwner owner : allShortcutOwners) {
    if (rawValue(owner) == raw) {
      return owner;
    }
  }
  return std::nullopt;
}

}  // namespace kivo
