/*
 * Gathers wheel deltas into whole steps and places the scroll knob in proportion to the content.
 */
#include "Kivo/panel/ListScrolling.h"

#include <algorithm>
#include <cmath>

namespace kivo::ListScrolling {

int WheelSteps::take(const platform::Event& event, double pointsPerStep, double stepsPerLine) {
  if (event.phase == platform::Event::Phase::began) remainder = 0;
  double d = event.scrollingDeltaY;
  d = event.hasPreciseScrollingDeltas ? d / pointsPerStep : d * stepsPerLine;
  remainder += d;
  // Truncates towards zero, so both directions behave alike: -1.5 gives -1 step and keeps -0.5.
  double whole = std::trunc(remainder);
  remainder -= whole;
  return static_cast<int>(whole);
}

std::optional<platform::Rect> indicatorFrame(const platform::Rect& track, double shown, double total, double position) {
  if (shown <= 0 || shown >= total) return std::nullopt;
  double length = track.height();
  double knob = std::max(20.0, std::round(length * shown / total));
  // For a 400-point track, 9 of 36 shown: the knob is 100, and position 27 puts it at 300, flush
  // with the end.
  double offset = std::round(position * (length - knob) / (total - shown));
  return platform::Rect{std::round(track.maxX() - 7 - 1.5), track.minY() + offset, 3, knob};
}

}  // namespace kivo::ListScrolling
