/*
 * A small state machine, idle or throwing, that maps swipe phases to grab, send and release.
 */
#include "window-engine/ThrowRecognizer.h"

namespace vrel {

namespace {
// A NaN counts as movement: it is not zero.
bool moved(double value) { return !(value == 0); }
}  // namespace

ThrowRecognizer::Reaction ThrowRecognizer::react(DockSwipe::Phase phase, double value) {
  using P = DockSwipe::Phase;
  Reaction r;
  if (!throwing) {
    // The modifiers must equal the chord exactly, but only at this moment; letting go of it later
    // does not end the throw.
    if (phase == P::began && chord && modifiers == *chord) {
      throwing = true;
      sent = false;
      r.grabs = true;
      r.handled = true;
    }
    return r;
  }
  r.handled = true;
  switch (phase) {
    case P::began: break;
    case P::changed:
      if (!sent && moved(value)) {
        sent = true;
        r.sends = value;
      }
      break;
    case P::ended:
      // A swipe with no movement before its end sends its final value here; after changed values
      // 0, 0.2 and 0.5, 0.2 has already been sent and this is skipped.
      if (!sent && moved(value)) {
        sent = true;
        r.sends = value;
      }
      throwing = false;
      r.releases = true;
      break;
    case P::cancelled:
      throwing = false;
      r.releases = true;
      break;
  }
  return r;
}

}  // namespace vrel
