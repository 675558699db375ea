#pragma once

#include <optional>

namespace kivo {

// The selection of one showing of the switcher: which of `count` cards is chosen.
struct SwitcherSession {
  int count = 1;
  int selection = 0;

  // None for no cards. The first press starts at the last card when going backwards, at the
  // second when the front window already shows (switching to it would change nothing).
  static std::optional<SwitcherSession> make(int count, bool backwards, bool skipFront);
  // One step with wrap-around at both ends.
  void step(bool backwards);

  friend bool operator==(const SwitcherSession&, const SwitcherSession&) = default;
};

}  // namespace kivo
