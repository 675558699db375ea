/*
 * Names gestures and decides which gesture a held chord stands for.
 */
#include "window-engine/GestureBinding.h"

namespace vrel {

std::string_view name(Gesture gesture) {
  switch (gesture) {
    case Gesture::move: return "move";
    case Gesture::resize: return "resize";
    case Gesture::snap: return "snap";
  }
  return "move";
}

std::optional<Gesture> GestureBinding::gesture(Modifier modifiers) const {
  // A chord equal to move is settled here: with move disabled the answer is none, even if resize
  // has the same chord.
  if (modifiers == move) return isEnabled(Gesture::move) ? std::optional(Gesture::move) : std::nullopt;
  if (modifiers == resize) return isEnabled(Gesture::resize) ? std::optional(Gesture::resize) : std::nullopt;
  return std::nullopt;
}

}  // namespace vrel
