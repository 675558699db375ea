#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace vrel {

// The numbers that decide how the engine feels. Each can be overridden from outside the program
// under its own user-defaults key; no settings page writes them.
struct Tuning {
  double threshold = 6;        // points the pointer travels before a move or resize engages
  double screenMargin = 12;    // points a dragged window may stray past its screen and keep it
  double snapDeadzone = 12;    // points of snap travel that choose no target yet
  double snapGap = 15;         // points left around snapped windows
  double throwSettle = 0.02;   // seconds after the press that grabs a thrown window
  double throwHold = 0.5;      // seconds before the release that drops it

  // The defaults, with every key the defaults object holds a finite, non-negative number for.
  static Tuning load(const platform::UserDefaults& defaults);

  friend bool operator==(const Tuning&, const Tuning&) = default;
};

enum class Tunable { threshold, screenMargin, snapDeadzone, snapGap, throwSettle, throwHold };

namespace Tunables {
inline constexpr std::array<Tunable, 6> allCases{Tunable::threshold,   Tunable::screenMargin, Tunable::snapDeadzone,
                                                 Tunable::snapGap,     Tunable::throwSettle,  Tunable::throwHold};
// The user-defaults key.
std::string_view key(Tunable tunable);
// The tunable of a key; keys match exactly.
std::optional<Tunable> fromKey(std::string_view key);
double get(Tunable tunable, const Tuning& tuning);
void set(Tunable tunable, Tuning& tuning, double value);
// The overriding value stored under the tunable's key, when it is one to accept.
std::optional<double> value(Tunable tunable, const platform::UserDefaults& defaults);
}  // namespace Tunables

}  // namespace vrel
