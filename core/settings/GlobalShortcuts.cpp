/*
 * Settles clashes between global shortcuts by comparing the chords their owners hold. canAssign
 * tests a proposed shortcut against the other wanted owners, while claim resolves clashes among
 * stored shortcuts by owner order. Both expand shortcuts through chords, so the window switcher's
 * Shift chord counts too.
 */
#include "core/settings/GlobalShortcuts.h"

#include <algorithm>

namespace kivo {
namespace {

bool sharesAChord(const std::vector<Shortcut>& left, const std::vector<Shortcut>& right) {
  return std::ranges::any_of(left, [&](const Shortcut& chord) { return std::ranges::find(right, chord) != right.end(); });
}

}  // namespace

std::vector<Shortcut> GlobalShortcuts::chords(const Shortcut& shortcut, ShortcutOwner owner) {
  if (owner == ShortcutOwner::windowSwitcher) {
    return {shortcut, shortcut.withShift()};
  }
  return {shortcut};
}

std::vector<Shortcut> GlobalShortcuts::heldChords(ShortcutOwner owner) const {
  auto entry = shortcuts.find(owner);
  return entry == shortcuts.end() ? std::vector<Shortcut>{} : chords(entry->second, owner);
}

bool GlobalShortcuts::isWanted(ShortcutOwner owner) const {
  return owner == ShortcutOwner::launcher || wanted.contains(owner);
}

bool GlobalShortcuts::canAssign(const Shortcut& shortcut, ShortcutOwner owner) const {
  // The launcher's own store judges its shape when it saves; here only clashes count for it.
  if (owner != ShortcutOwner::launcher) {
    if (shortcut.modifiers == 0 || shortcut.keyCode > 0xFFFF) {
      return false;
    }
    // The switcher adds Shift for its second chord, so its base shortcut must leave Shift free and
    // hold another modifier.
    if (owner == ShortcutOwner::windowSwitcher &&
        ((shortcut.modifiers & Shortcut::shift) != 0 ||
         (shortcut.modifiers & (Shortcut::command | Shortcut::option | Shortcut::control)) == 0)) {
      return false;
    }
  }
  std::vector<Shortcut> candidate = chords(shortcut, owner);
  for (ShortcutOwner other : allShortcutOwners) {
    // A shortcut stored for an unwanted owner blocks nobody.
    if (other == owner || !isWanted(other)) {
      continue;
    }
    if (sharesAChord(candidate, heldChords(other))) {
      return false;
    }
  }
  return true;
}

ShortcutClaim GlobalShortcuts::claim(ShortcutOwner owner) const {
  auto entry = shortcuts.find(owner);
  if (!isWanted(owner) || entry == shortcuts.end()) {
    return ShortcutClaim::none();
  }
  std::vector<Shortcut> own = heldChords(owner);
  for (ShortcutOwner earlier : allShortcutOwners) {
    // Relies on allShortcutOwners running in ascending enum order. The earlier of two clashing
    // owners wins, and it shadows this one even if it is itself shadowed.
    if (earlier >= owner) {
      break;
    }
    if (isWanted(earlier) && sharesAChord(own, heldChords(earlier))) {
      return ShortcutClaim::shadowed(earlier);
    }
  }
  return ShortcutClaim::registering(entry->second);
}

}  // namespace kivo
