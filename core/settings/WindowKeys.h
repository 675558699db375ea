#pragma once

#include <optional>
#include <string_view>

#include "core/settings/ModifierKeys.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The four modifier chords of window management. The snap key is always one member of the
// move chord; every way of making or changing a value repairs it.
struct WindowKeys {
  enum class Chord { move, resize, desktop };

  struct Problem {
    enum class Kind { sameAs, needsTwoKeys, needsAKey, function, shiftAlone };
    Kind kind = Kind::needsAKey;
    Chord chord = Chord::move;  // which chord, for `sameAs` only

    static Problem sameAs(Chord chord) { return {Kind::sameAs, chord}; }
    static Problem needsTwoKeys() { return {Kind::needsTwoKeys}; }
    static Problem needsAKey() { return {Kind::needsAKey}; }
    static Problem function() { return {Kind::function}; }
    static Problem shiftAlone() { return {Kind::shiftAlone}; }

    friend bool operator==(const Problem& left, const Problem& right) {
      return left.kind == right.kind && (left.kind != Kind::sameAs || left.chord == right.chord);
    }
  };

  static constexpr std::string_view moveKey = "windowManagementMoveKeys";
  static constexpr std::string_view resizeKey = "windowManagementResizeKeys";
  static constexpr std::string_view snapKey = "windowManagementSnapKey";
  static constexpr std::string_view desktopKey = "windowManagementDesktopKeys";
  // The bridge's mark for `desktopChosen`; the store's is the desktop key being there at all.
  static constexpr std::string_view desktopChosenKey = "windowManagementDesktopKeysChosen";

  ModifierKeys move{3};
  ModifierKeys resize{9};
  ModifierKeys snap{2};
  ModifierKeys desktop{4};
  // Whether the person chose the desktop chord. Until they do, the desktop keys follow the
  // desktop's own; a chosen chord is theirs even when it is the stock one.
  bool desktopChosen = false;

  // Command+control, command+shift, control, option.
  WindowKeys() = default;
  // A desktop chord other than the stock one counts as chosen.
  WindowKeys(ModifierKeys move, ModifierKeys resize, ModifierKeys snap, ModifierKeys desktop);
  static WindowKeys defaults() { return {}; }

  ModifierKeys chord(Chord which) const;
  // A recorded desktop chord is chosen, whatever its keys.
  WindowKeys replacing(Chord which, ModifierKeys set) const;
  // Why the candidate may not become that chord of this value; never compared with the
  // chord's own current value.
  std::optional<Problem> problem(ModifierKeys candidate, Chord which) const;

  static bool isValid(ModifierKeys move, ModifierKeys resize, ModifierKeys desktop);
  // A stored set that fails validation gives all four defaults, never a mixture.
  static WindowKeys load(const platform::UserDefaults& defaults);
  // Writes nothing and answers false for an invalid set.
  static bool save(platform::UserDefaults& defaults, const WindowKeys& keys);

  friend bool operator==(const WindowKeys&, const WindowKeys&) = default;

 private:
  void repairSnap();
};

}  // namespace kivo
