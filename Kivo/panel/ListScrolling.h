#pragma once

#include <optional>

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace kivo {

// What the result list and the emoji grid share of scrolling: the wheel's movement gathered
// into whole steps, and the thin knob at the right edge of a window onto a longer content.
namespace ListScrolling {

// The part of a step the wheel has moved and the list has not yet applied. A trackpad's
// precise deltas are points and count `pointsPerStep` to a step; a mouse wheel's line deltas
// count `stepsPerLine` steps each.
struct WheelSteps {
  double remainder = 0;

  // Adds one event and answers the whole steps to apply now (positive towards the top); a
  // gesture's beginning throws away what an earlier one left.
  int take(const platform::Event& event, double pointsPerStep, double stepsPerLine);
  void reset() { remainder = 0; }
};

// The knob's frame for a window of `shown` units at `position` out of `total`, along `track`
// (the window's extent in the view): 3 points wide, 7 points in from the track's right edge,
// never shorter than 20 points. None when everything fits.
std::optional<platform::Rect> indicatorFrame(const platform::Rect& track, double shown, double total, double position);

}  // namespace ListScrolling
}  // namespace kivo
