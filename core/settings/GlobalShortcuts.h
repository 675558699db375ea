#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/settings/Shortcut.h"
#include "core/settings/ShortcutClaim.h"
#include "core/settings/ShortcutOwner.h"

namespace kivo {

// Decides, from every owner's stored shortcut and the owners whose feature wants one, whether a
// new shortcut may go to an owner and what each owner registers. Pure: no side effects.
struct GlobalShortcuts {
  std::map<ShortcutOwner, Shortcut> shortcuts;
  std::set<ShortcutOwner> wanted;

  // The chords a shortcut occupies: the window switcher also holds its Shift twin.
  static std::vector<Shortcut> chords(const Shortcut& shortcut, ShortcutOwner owner);
  std::vector<Shortcut> heldChords(ShortcutOwner owner) const;
  // The launcher always wants its shortcut.
  bool isWanted(ShortcutOwner owner) const;
  bool canAssign(const Shortcut& shortcut, ShortcutOwner owner) const;
  ShortcutClaim claim(ShortcutOwner owner) const;

  friend bool operator==(const GlobalShortcuts&, const GlobalShortcuts&) = default;
};

}  // namespace kivo
