#pragma once

#include <optional>
#include <variant>

#include "core/settings/Shortcut.h"
#include "core/settings/ShortcutOwner.h"

namespace kivo {

// What one owner of a global shortcut ends up with.
struct ShortcutClaim {
  // The chord is already used by an owner of higher priority; nothing is registered.
  struct Shadowed {
    ShortcutOwner by;
    friend bool operator==(const Shadowed&, const Shadowed&) = default;
  };
  struct Register {
    Shortcut shortcut;
    friend bool operator==(const Register&, const Register&) = default;
  };
  // The feature wants no shortcut, or has none stored.
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };

  std::variant<Shadowed, Register, None> value = None{};

  static ShortcutClaim shadowed(ShortcutOwner by) { return {Shadowed{by}}; }
  static ShortcutClaim registering(Shortcut shortcut) { return {Register{shortcut}}; }
  static ShortcutClaim none() { return {None{}}; }

  std::optional<Shortcut> registeredShortcut() const;
  std::optional<ShortcutOwner> shadowingOwner() const;

  friend bool operator==(const ShortcutClaim&, const ShortcutClaim&) = default;
};

}  // namespace kivo
