#include "core/settings/WindowKeys.h"


namespace kivo {
namespace {

bool isSingleModifier(ModifierKeys keys) {
  for (ModifierKeys single : ModifierKeys::singles()) {
    if (keys == single) {
      return true;
    }
  }
  return false;
}

// A chord is a set of the four plain modifiers. Negative numbers are no set of keys at all,
// even though their bit pattern would hold every member, so they never pass.
bool isPlainChord(ModifierKeys keys) { return keys.rawValue >= 0 && keys.rawValue <= 15; }

int memberCount(ModifierKeys keys) { return static_cast<int>(keys.members().size()); }

}  // namespace

WindowKeys::WindowKeys(ModifierKeys move, ModifierKeys resize, ModifierKeys snap, ModifierKeys desktop)
    : move(move), resize(resize), snap(snap), desktop(desktop), desktopChosen(desktop != WindowKeys().desktop) {
  repairSnap();
}

void WindowKeys::repairSnap() {
  if (isSingleModifier(snap) && move.rawValue >= 0 && move.contains(snap)) {
    return;
  }
  snap = move.rawValue >= 0 ? move.firstMember() : ModifierKeys::control();
}

ModifierKeys WindowKeys::chord(Chord which) const {
  switch (which) {
    case Chord::move: return move;
    case Chord::resize: return resize;
    case Chord::desktop: return desktop;
  }
  return {};
}

WindowKeys WindowKeys::replacing(Chord which, ModifierKeys set) const {
  WindowKeys copy = *this;
  switch (which) {
    case Chord::move: copy.move = set; break;
    case Chord::resize: copy.resize = set; break;
    case Chord::desktop:
      copy.desktop = set;
      copy.desktopChosen = true;
      break;
  }
  copy.repairSnap();
  return copy;
}

std::optional<WindowKeys::Problem> WindowKeys::problem(ModifierKeys candidate, Chord which) const {
  if (candidate.contains(ModifierKeys::function())) {
    return Problem::function();
  }
  if (which == Chord::desktop) {
    if (candidate.isEmpty()) {
      return Problem::needsAKey();
    }
    if (candidate == ModifierKeys::shift()) {
      return Problem::shiftAlone();
    }
    if (candidate == move) {
      return Problem::sameAs(Chord::move);
    }
    if (candidate == resize) {
      return Problem::sameAs(Chord::resize);
    }
    return std::nullopt;
  }
  if (memberCount(candidate) < 2) {
    return Problem::needsTwoKeys();
  }
  Chord other = which == Chord::move ? Chord::resize : Chord::move;
  if (candidate == chord(other)) {
    return Problem::sameAs(other);
  }
  if (candidate == desktop) {
    return Problem::sameAs(Chord::desktop);
  }
  return std::nullopt;
}

bool WindowKeys::isValid(ModifierKeys move, ModifierKeys resize, ModifierKeys desktop) {
  ModifierKeys desktopNeedsOne = ModifierKeys::command() | ModifierKeys::control() | ModifierKeys::option();
  return isPlainChord(move) && memberCount(move) >= 2 && move != resize && move != desktop &&
         isPlainChord(resize) && memberCount(resize) >= 2 && resize != desktop && isPlainChord(desktop) &&
         (desktop.rawValue & desktopNeedsOne.rawValue) != 0;
}

WindowKeys WindowKeys::load(const platform::UserDefaults& defaults) {
  WindowKeys stock;
  auto read = [&](std::string_view key, ModifierKeys fallback) {
    if (!defaults.hasObject(key)) {
      return fallback;
    }
    // The same integer reading as the shortcut store's: a chord written by hand as 5.5 is 5.
    return ModifierKeys{defaults.integerReading(key)};
  };
  WindowKeys loaded(read(moveKey, stock.move), read(resizeKey, stock.resize), read(snapKey, stock.snap),
                    read(desktopKey, stock.desktop));
  if (!isValid(loaded.move, loaded.resize, loaded.desktop)) return stock;
  loaded.desktopChosen = defaults.hasObject(desktopKey);
  return loaded;
}

bool WindowKeys::save(platform::UserDefaults& defaults, const WindowKeys& keys) {
  WindowKeys repaired = keys;
  repaired.repairSnap();
  if (!isValid(repaired.move, repaired.resize, repaired.desktop)) {
    return false;
  }
  defaults.set(moveKey, repaired.move.rawValue);
  defaults.set(resizeKey, repaired.resize.rawValue);
  defaults.set(snapKey, repaired.snap.rawValue);
  // The desktop chord is stored only while the person has one chosen (the stock one included):
  // otherwise the desktop keys follow the desktop, and the defaults restored let go of it.
  if (repaired.desktopChosen) {
    defaults.set(desktopKey, repaired.desktop.rawValue);
  } else {
    defaults.remove(desktopKey);
  }
  return true;
}

}  // namespace kivo
