#pragma once

#include <optional>
#include <set>
#include <string_view>

#include "window-engine/Modifier.h"

namespace vrel {

enum class Gesture { move, resize, snap };

std::string_view name(Gesture gesture);

// Which chord means what. Snap has no chord of its own: it is the move chord with its retap key
// lifted and pressed again within the interval (the desktop's double-click interval).
struct GestureBinding {
  Modifier move;
  Modifier resize;
  Modifier snapRetapKey;
  double snapRetapInterval = 0.5;
  std::set<Gesture> enabled;

  // The chord still held while the retap key is lifted.
  Modifier snapHold() const { return move.subtracting(snapRetapKey); }
  bool isEnabled(Gesture g) const { return enabled.contains(g); }

  // The gesture a chord means on its own (exact equality; move wins when both chords agree).
  std::optional<Gesture> gesture(Modifier modifiers) const;

  friend bool operator==(const GestureBinding&, const GestureBinding&) = default;
};

}  // namespace vrel
