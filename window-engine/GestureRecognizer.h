#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/graphics/Geometry.h"
#include "window-engine/GestureBinding.h"

namespace vrel {

using platform::Point;

// Turns modifier changes and pointer moves into gesture outcomes. Pure: no threads, no clock
// (event times come with the events), so the gesture engine owns one on its tap thread.
struct GestureRecognizer {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Arm {
    Gesture gesture;
    Point origin;
    friend bool operator==(const Arm&, const Arm&) = default;
  };
  struct Disarm {
    friend bool operator==(const Disarm&, const Disarm&) = default;
  };
  struct Engage {
    Gesture gesture;
    Point origin;
    friend bool operator==(const Engage&, const Engage&) = default;
  };
  struct Move {
    Point to;
    friend bool operator==(const Move&, const Move&) = default;
  };
  using Outcome = std::variant<None, Arm, Disarm, Engage, Move>;

  struct Armed {
    Gesture gesture;
    Point origin;
    friend bool operator==(const Armed&, const Armed&) = default;
  };

  GestureBinding binding;
  double threshold = 6;
  std::optional<Armed> armed;
  bool engaged = false;
  Modifier previous;
  std::optional<double> retapReleasedAt;

  GestureRecognizer(GestureBinding b, double t) : binding(std::move(b)), threshold(t) {}

  bool isArmed() const { return armed.has_value(); }

  // A modifier change at `time` seconds (the event's own timestamp).
  Outcome update(Modifier modifiers, Point location, double time);
  // A pointer move.
  Outcome move(Point location);

 private:
  std::optional<Gesture> recognize(Modifier m, double t);
};

using Outcome = GestureRecognizer::Outcome;

// The outcome as the engine's log shows it: its case name with its values.
std::string describe(const Outcome& outcome);
inline bool isNone(const Outcome& o) { return std::holds_alternative<GestureRecognizer::None>(o); }

}  // namespace vrel
