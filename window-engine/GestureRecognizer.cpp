/*
 * Turns each change of held modifiers into an armed gesture and reports when the pointer has
 * travelled far enough for it to begin. update() asks recognize() what the chord means and then
 * arms, re-arms or disarms; move() reads that armed state. recognize() compares the new chord with
 * the one before, so update() may store the new chord only after asking it.
 */
#include "window-engine/GestureRecognizer.h"

#include <fmt/format.h>

#include "window-engine/Log.h"

namespace vrel {

std::optional<Gesture> GestureRecognizer::recognize(Modifier m, double t) {
  const GestureBinding& b = binding;
  Modifier hold = b.snapHold();
  // A running snap survives the retap key going up and down again.
  if (armed && armed->gesture == Gesture::snap && (m == b.move || m == hold)) return Gesture::snap;
  // Only a step straight from the move chord to the hold chord starts the retap clock.
  if (!hold.isEmpty() && previous == b.move && m == hold) {
    retapReleasedAt = t;
    return std::nullopt;
  }
  if (m == b.move && retapReleasedAt) {
    double elapsed = t - *retapReleasedAt;
    retapReleasedAt.reset();
    // Released at 10.0 and pressed again at 10.2 gives 0.2: a snap if the interval allows that,
    // otherwise a plain move.
    if (elapsed <= b.snapRetapInterval && b.isEnabled(Gesture::snap)) return Gesture::snap;
    return b.isEnabled(Gesture::move) ? std::optional(Gesture::move) : std::nullopt;
  }
  if (m != hold) retapReleasedAt.reset();
  return b.gesture(m);
}

Outcome GestureRecognizer::update(Modifier modifiers, Point location, double time) {
  auto g = recognize(modifiers, time);
  previous = modifiers;
  if (!armed) {
    if (!g) return None{};
  } else {
    if (!g) {
      armed.reset();
      engaged = false;
      return Disarm{};
    }
    if (*g == armed->gesture) return None{};
  }
  armed = Armed{*g, location};
  // A snap needs no travel, so its first pointer move gives Move without an Engage before it.
  engaged = *g == Gesture::snap;
  return Arm{*g, location};
}

Outcome GestureRecognizer::move(Point location) {
  if (!armed) return None{};
  if (engaged) return Move{location};
  // Squares avoid a root: with threshold 6, travel (4, 5) gives 41 and engages, (3, 5) gives 34
  // and waits.
  double dx = location.x - armed->origin.x, dy = location.y - armed->origin.y;
  // A NaN makes the comparison false, which keeps the gesture waiting.
  if (dx * dx + dy * dy >= threshold * threshold) {
    engaged = true;
    return Engage{armed->gesture, armed->origin};
  }
  return None{};
}

namespace {
std::string point(Point p) { return Log::point(p); }
}  // namespace

std::string describe(const Outcome& outcome) {
  struct Visitor {
    std::string operator()(const GestureRecognizer::None&) const { return "none"; }
    std::string operator()(const GestureRecognizer::Disarm&) const { return "disarm"; }
    std::string operator()(const GestureRecognizer::Arm& a) const {
      return fmt::format("arm({}, origin: {})", name(a.gesture), point(a.origin));
    }
    std::string operator()(const GestureRecognizer::Engage& e) const {
      return fmt::format("engage({}, origin: {})", name(e.gesture), point(e.origin));
    }
    std::string operator()(const GestureRecognizer::Move& m) const { return fmt::format("move(to: {})", point(m.to)); }
  };
  return std::visit(Visitor{}, outcome);
}

}  // namespace vrel
