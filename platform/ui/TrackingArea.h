#pragma once

#include "platform/ui/Geometry.h"

namespace platform {

// A rectangle of a view whose hover the view hears of: mouseEntered and mouseExited when the
// pointer crosses its edge, mouseMoved while it moves inside, each event naming the area. The
// options say which of these are wanted and when the area is active.
class TrackingArea final {
 public:
  // The platform's option bits.
  static constexpr unsigned mouseEnteredAndExited = 0x01;
  static constexpr unsigned mouseMoved = 0x02;
  static constexpr unsigned activeWhenFirstResponder = 0x10;
  static constexpr unsigned activeInKeyWindow = 0x20;
  static constexpr unsigned activeInActiveApp = 0x40;
  static constexpr unsigned activeAlways = 0x80;
  // The area is the view's visible rectangle, whatever its rect says, and follows it.
  static constexpr unsigned inVisibleRect = 0x200;
  // Entered and exited are reported during a drag too (otherwise once the drag ends).
  static constexpr unsigned enabledDuringMouseDrag = 0x400;

  TrackingArea(Rect rect, unsigned options) : rect_(rect), options_(options) {}

  // In the view's bounds coordinates.
  Rect rect() const { return rect_; }
  unsigned options() const { return options_; }
  bool has(unsigned option) const { return (options_ & option) != 0; }

 private:
  Rect rect_;
  unsigned options_;
};

}  // namespace platform
