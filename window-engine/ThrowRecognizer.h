#pragma once

#include <optional>

#include "window-engine/DockSwipe.h"
#include "window-engine/Modifier.h"

namespace vrel {

// Decides, event by event of a Space swipe, whether it is a throw and what to do: grab at its
// start with the throw chord held, switch Space once at the first movement, drop at its end.
struct ThrowRecognizer {
  struct Reaction {
    bool grabs = false;
    std::optional<double> sends;
    bool releases = false;
    bool handled = false;
    friend bool operator==(const Reaction&, const Reaction&) = default;
  };

  std::optional<Modifier> chord;
  Modifier modifiers;
  bool throwing = false;
  bool sent = false;

  void reset() {
    throwing = false;
    sent = false;
  }
  // `value` is a changed event's progress, an ended event's horizontal velocity, else 0.
  Reaction react(DockSwipe::Phase phase, double value);
};

}  // namespace vrel
