/*
 * Reads a claim back as optionals, the shortcut to register or the owner that shadows it; at most
 * one of the two has a value.
 */
#include "core/settings/ShortcutClaim.h"

namespace kivo {

std::optional<Shortcut> ShortcutClaim::registeredShortcut() const {
  if (const auto* registering = std::get_if<Register>(&value)) {
    return registering->shortcut;
  }
  return std::nullopt;
}

std::optional<ShortcutOwner> ShortcutClaim::shadowingOwner() const {
  if (const auto* shadowed = std::get_if<Shadowed>(&value)) {
    return shadowed->by;
  }
  return std::nullopt;
}

}  // namespace kivo
