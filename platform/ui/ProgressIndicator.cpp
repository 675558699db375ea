/*
 * Draws progress as a bar or as a ring of spokes, from state that the setters store before asking
 * for a redraw. Motion is worked out from the clock at drawing time: startAnimation() notes the
 * start time, phase() turns the time since then into a fraction of a turn, and the step given to
 * AnimationDriver just requests frames. Late or dropped frames therefore make the motion coarser
 * but not slower.
 */
#include "platform/ui/ProgressIndicator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/MediaTiming.h"

namespace platform {

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {}

// The style and the control size both feed intrinsicContentSize(), so their setters invalidate it
// as well; the remaining setters change the drawing alone.
void ProgressIndicator::setStyle(Style style) {
  style_ = style;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void ProgressIndicator::setControlSize(ControlSize size) {
  size_ = size;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void ProgressIndicator::setIndeterminate(bool on) {
  indeterminate_ = on;
  setNeedsDisplay();
}

void ProgressIndicator::setMinValue(double value) {
  min_ = value;
  setNeedsDisplay();
}

void ProgressIndicator::setMaxValue(double value) {
  max_ = value;
  setNeedsDisplay();
}

void ProgressIndicator::setDoubleValue(double value) {
  value_ = value;
  setNeedsDisplay();
}

void ProgressIndicator::setDisplayedWhenStopped(bool on) {
  displayedWhenStopped_ = on;
  setNeedsDisplay();
}

// A call while already running returns early, which keeps the start time and so avoids a jump in
// the motion.
void ProgressIndicator::startAnimation() {
  if (animating_) return;
  animating_ = true;
  startedAt_ = mediaTime();
  // Stopping and restarting before the old step runs again would leave that step seeing animating_
  // true. It holds the earlier number, say 1 against 2 now, and so ends; without this check two
  // steps would ask for frames.
  std::uint64_t generation = ++generation_;
  setNeedsDisplay();
  // Each frame asks for the next while the animation runs; a removed indicator ends it.
  std::weak_ptr<View> weak = weak_from_this();
  AnimationDriver::add([weak, generation](double) {
    auto self = std::static_pointer_cast<ProgressIndicator>(weak.lock());
    if (!self || !self->animating_ || self->generation_ != generation) return false;
    self->setNeedsDisplay();
    return true;
  });
}

void ProgressIndicator::stopAnimation() {
  if (!animating_) return;
  animating_ = false;
  setNeedsDisplay();
}

// Keeps the fractional part of the periods elapsed: 2.25 seconds after the start, with a period of
// 1, gives 0.25. Stopped, it is 0, which puts the sweep of an indeterminate bar just left of the
// track, where the clip hides it.
double ProgressIndicator::phase() const {
  if (!animating_) return 0;
  double t = (mediaTime() - startedAt_) / periodSeconds;
  return t - std::floor(t);
}

Size ProgressIndicator::intrinsicContentSize() const {
  bool small = size_ == ControlSize::small;
  if (style_ == Style::spinning) return small ? Size{16, 16} : Size{32, 32};
  // A bar has no natural width, so layout must supply one. The height is larger than the 6 points
  // that drawBar() paints, centred in the bounds.
  return {noIntrinsicMetric, small ? 12.0 : 20.0};
}

void ProgressIndicator::draw(GraphicsContext& c, const Rect&) {
  // This applies to both styles: a determinate bar that was never started also disappears once
  // displayedWhenStopped_ is off.
  if (!animating_ && !displayedWhenStopped_) return;
  if (style_ == Style::spinning) {
    drawSpinner(c);
  } else {
    drawBar(c);
  }
}

void ProgressIndicator::drawBar(GraphicsContext& c) {
  bool dark = Appearance::currentDrawing()->isDark();
  Rect b = bounds();
  double thickness = 6;
  Rect track{b.minX(), b.midY() - thickness / 2, b.width(), thickness};
  c.setFillColor(dark ? Color::white(1, 0.15) : Color::white(0, 0.1));
  c.fill(Path::roundedRect(track, thickness / 2));
  // The clip trims the sweep where it passes the track's ends, and restore() below must undo it.
  c.save();
  c.clip(Path::roundedRect(track, thickness / 2));
  c.setFillColor(DynamicColor::controlAccent().resolved());
  if (indeterminate_) {
    // A third of the track sweeps across it.
    double width = track.width() / 3;
    // On a track 300 wide starting at 0 the sweep is 100 wide and x runs from -100 to 300, so it
    // enters and leaves completely; at phase 0.5 x is 100, the centre.
    double x = track.minX() - width + (track.width() + width) * phase();
    c.fill(Path::roundedRect({x, track.minY(), width, thickness}, thickness / 2));
  } else {
    // The setters accept any order of limits, so an empty or reversed range counts as no progress
    // instead of dividing by zero. With limits 0 and 100, a value of 25 fills a quarter and 130
    // fills the whole track.
    double fraction = max_ > min_ ? std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0) : 0;
    if (fraction > 0) c.fill(Path::roundedRect({track.minX(), track.minY(), track.width() * fraction, thickness}, thickness / 2));
  }
  c.restore();
}

void ProgressIndicator::drawSpinner(GraphicsContext& c) {
  bool dark = Appearance::currentDrawing()->isDark();
  Rect b = bounds();
  double side = std::min(b.width(), b.height());
  double radius = side / 2;
  Point centre{b.midX(), b.midY()};
  constexpr int spokes = 12;
  // The brightest spoke leads; the ones behind it fade. Stopped, all spokes show alike.
  int lead = static_cast<int>(std::floor(phase() * spokes)) % spokes;
  c.save();
  c.setLineCap(LineCap::round);
  c.setLineWidth(std::max(1.0, side / 11));
  for (int i = 0; i < spokes; ++i) {
    // Clockwise from the top, whichever way the view's y axis points.
    double angle = std::numbers::pi / 2 - 2 * std::numbers::pi * i / spokes;
    // The angle assumes y growing upwards; in a flipped view the sine changes sign to keep the
    // same turning direction.
    double dy = std::sin(angle) * (isFlipped() ? -1 : 1);
    double dx = std::cos(angle);
    Path spoke;
    spoke.moveTo({centre.x + dx * radius * 0.45, centre.y + dy * radius * 0.45});
    spoke.lineTo({centre.x + dx * radius * 0.9, centre.y + dy * radius * 0.9});
    // Adding spokes keeps the remainder from going negative: with lead 2, spoke 11 is (2 - 11 +
    // 12) % 12 = 3 behind. Alpha then falls from 1 at the lead to 0.25 at 11 behind.
    int behind = (lead - i + spokes) % spokes;
    double alpha = animating_ ? 1.0 - 0.75 * behind / (spokes - 1) : 0.35;
    c.setStrokeColor(dark ? Color::white(1, alpha * 0.85) : Color::white(0, alpha * 0.6));
    c.stroke(spoke);
  }
  c.restore();
}

std::string ProgressIndicator::accessibilityRole() const {
  return style_ == Style::spinning || indeterminate_ ? AccessibilityRole::busyIndicator
                                                      : AccessibilityRole::progressIndicator;
}

AccessibilityValue ProgressIndicator::accessibilityValue() const {
  // Without a measurable fraction no number is reported. A determinate bar reports the value as
  // set, neither clamped nor scaled to the limits.
  if (style_ == Style::spinning || indeterminate_) return std::monostate{};
  return value_;
}

}  // namespace platform
