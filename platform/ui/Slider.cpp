/*
 * Turns mouse, arrow key and accessibility input into a value between two limits, and draws the
 * track, tick marks and knob from it. New values pass through constrained(), which holds them in
 * range and, when asked, on a tick mark. Setters change the value without sending an action, while
 * input goes through userSet(), whose answer decides whether one is sent. knobRect() and valueAt()
 * map value to place and back over the same track. A drag runs from mouseDown() to mouseUp(),
 * sharing tracking_, grab_ and changedWhileTracking_.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/DynamicColor.h"

namespace platform {

Slider::Slider(Rect frame) : Control(frame) {}

// A minimum above the maximum pulls the maximum up with it, since std::clamp in constrained()
// needs min_ <= max_. From a range of 0 to 1, a new minimum of 5 gives 5 to 5 and the value 5.
void Slider::setMinValue(double value) {
  min_ = value;
  if (max_ < min_) max_ = min_;
  value_ = constrained(value_);
  setNeedsDisplay();
}

void Slider::setMaxValue(double value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  value_ = constrained(value_);
  setNeedsDisplay();
}

void Slider::setDoubleValue(double value) {
  double next = constrained(value);
  if (next == value_) return;
  value_ = next;
  setNeedsDisplay();
}

int Slider::intValue() const { return static_cast<int>(std::lround(value_)); }

void Slider::setNumberOfTickMarks(int count) {
  ticks_ = std::max(0, count);
  value_ = constrained(value_);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Slider::setAllowsTickMarkValuesOnly(bool on) {
  ticksOnly_ = on;
  value_ = constrained(value_);
  setNeedsDisplay();
}

void Slider::setTickMarkPosition(TickMarkPosition position) {
  tickPosition_ = position;
  setNeedsDisplay();
}

double Slider::tickMarkValueAtIndex(int index) const {
  if (ticks_ <= 1) return min_;
  index = std::clamp(index, 0, ticks_ - 1);
  // With 5 marks from 0 to 10, index 1 gives 10 * 1 / 4 = 2.5.
  return min_ + (max_ - min_) * index / (ticks_ - 1);
}

double Slider::closestTickMarkValueToValue(double value) const {
  if (ticks_ <= 1 || max_ <= min_) return ticks_ == 1 ? min_ : value;
  // Over 0 to 10 with 5 marks the spacing is 2.5: a value of 3 gives floor(1.2 + 0.5) = 1, so 2.5,
  // and 3.75 gives floor(1.5 + 0.5) = 2, so 5.
  double spacing = (max_ - min_) / (ticks_ - 1);
  // Halfway between two marks goes to the higher one.
  double index = std::floor((std::clamp(value, min_, max_) - min_) / spacing + 0.5);
  return tickMarkValueAtIndex(static_cast<int>(index));
}

double Slider::constrained(double value) const {
  // NaN would pass through std::clamp unchanged, so it becomes the minimum first.
  if (std::isnan(value)) value = min_;
  value = std::clamp(value, min_, max_);
  if (ticksOnly_ && ticks_ > 0) value = closestTickMarkValueToValue(value);
  return value;
}

double Slider::keyboardStep() const {
  if (ticksOnly_ && ticks_ > 1) return (max_ - min_) / (ticks_ - 1);
  return (max_ - min_) / 20;
}

// The track stops a knob radius short of each side, so the knob stays within the width at both
// limits: in a view 120 wide it runs from 10 to 110.
double Slider::trackStart() const { return bounds().minX() + knobDiameter / 2; }
double Slider::trackEnd() const { return std::max(trackStart(), bounds().maxX() - knobDiameter / 2); }

double Slider::trackY() const {
  // The knob's centre line: with tick marks the knob keeps to the side away from them.
  Rect b = bounds();
  double knobCentreFromTop = knobDiameter / 2 + 0.5;
  if (ticks_ > 0 && tickPosition_ == TickMarkPosition::above) knobCentreFromTop = b.height() - knobDiameter / 2 - 0.5;
  return isFlipped() ? b.minY() + knobCentreFromTop : b.maxY() - knobCentreFromTop;
}

Rect Slider::knobRect() const {
  double span = trackEnd() - trackStart();
  double fraction = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
  double x = trackStart() + span * fraction;
  return {x - knobDiameter / 2, trackY() - knobDiameter / 2, knobDiameter, knobDiameter};
}

double Slider::valueAt(double x) const {
  double span = trackEnd() - trackStart();
  double fraction = span > 0 ? (x - trackStart()) / span : 0;
  return min_ + (max_ - min_) * std::clamp(fraction, 0.0, 1.0);
}

Size Slider::intrinsicContentSize() const { return {noIntrinsicMetric, ticks_ > 0 ? 28.0 : 21.0}; }

void Slider::draw(GraphicsContext& c, const Rect&) {
  bool dark = Appearance::currentDrawing()->isDark();
  double alpha = isEnabled() ? 1 : 0.45;
  double y = trackY();
  Rect track{trackStart() - trackThickness / 2, y - trackThickness / 2, trackEnd() - trackStart() + trackThickness,
             trackThickness};
  c.save();
  c.setAlpha(alpha);
  c.setFillColor(dark ? Color::white(1, 0.18) : Color::white(0, 0.12));
  c.fill(Path::roundedRect(track, trackThickness / 2));
  Rect knob = knobRect();
  Rect filled{track.minX(), track.minY(), knob.midX() - track.minX(), track.height()};
  if (filled.width() > 0) {
    c.setFillColor(DynamicColor::controlAccent().resolved());
    c.fill(Path::roundedRect(filled, trackThickness / 2));
  }
  if (ticks_ > 0) {
    c.setFillColor(dark ? Color::white(1, 0.35) : Color::white(0, 0.3));
    double direction = tickPosition_ == TickMarkPosition::below ? -1 : 1;
    if (isFlipped()) direction = -direction;
    // In a view 28 high with marks below, the knob's centre lies 10.5 from the top, so the marks
    // take 22 to 26.
    double from = y + direction * (knobDiameter / 2 + 1.5);
    for (int i = 0; i < ticks_; ++i) {
      double fraction = ticks_ > 1 ? static_cast<double>(i) / (ticks_ - 1) : 0;
      double x = trackStart() + (trackEnd() - trackStart()) * fraction;
      c.fillRect({x - 0.5, direction < 0 ? from - 4 : from, 1, 4});
    }
  }
  c.setShadow(Shadow{{0, -0.5}, 2, Color::sRGB(0, 0, 0, 0.3)});
  c.setFillColor(dark ? Color::white(0.8) : Color::white(1));
  c.fill(Path::ellipse(knob.insetBy(0.5, 0.5)));
  // Cleared so that the outline casts no shadow of its own.
  c.setShadow(std::nullopt);
  c.setStrokeColor(Color::sRGB(0, 0, 0, dark ? 0.3 : 0.15));
  c.setLineWidth(0.5);
  c.stroke(Path::ellipse(knob.insetBy(0.75, 0.75)));
  c.restore();
}

bool Slider::userSet(double value) {
  double next = constrained(value);
  if (next == value_) return false;
  value_ = next;
  setNeedsDisplay();
  return true;
}

void Slider::mouseDown(const Event& event) {
  if (!isEnabled()) return;
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  Rect knob = knobRect();
  tracking_ = true;
  changedWhileTracking_ = false;
  // A press on the knob keeps the point it took hold of; a press on the track jumps there.
  grab_ = knob.contains(p) ? p.x - knob.midX() : 0;
  didBeginTracking();
  // A grab_ of 0 means a press on the track, or on the knob's exact centre, where valueAt() leads
  // back to the place the knob already has.
  if (grab_ == 0 && userSet(valueAt(p.x))) {
    changedWhileTracking_ = true;
    if (continuous_) sendAction();
  }
}

void Slider::mouseDragged(const Event& event) {
  if (!tracking_) return;
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  // Pressed at 63 with the knob centred on 60, grab_ is 3, and a drag to 83 asks for the value at
  // 80.
  if (userSet(valueAt(p.x - grab_))) {
    changedWhileTracking_ = true;
    if (continuous_) sendAction();
  }
}

void Slider::mouseUp(const Event& event) {
  if (!tracking_) return;
  // Takes in the release point while tracking_ is still set, as mouseDragged() ignores events
  // otherwise.
  mouseDragged(event);
  tracking_ = false;
  // A drag that ends where it began still sends, if the value moved in between.
  if (!continuous_ && changedWhileTracking_) sendAction();
  didEndTracking();
}

bool Slider::acceptsFirstResponder() const { return isEnabled() && displayOptions().fullKeyboardAccess; }

// Answers true at a limit too, where the value can't move and no action goes out; false means the
// slider is disabled.
bool Slider::step(int direction) {
  if (!isEnabled()) return false;
  if (userSet(value_ + direction * keyboardStep())) sendAction();
  return true;
}

void Slider::keyDown(const Event& event) {
  switch (ControlKeys::of(event)) {
    case ControlKeys::Key::right:
    case ControlKeys::Key::up: step(1); return;
    case ControlKeys::Key::left:
    case ControlKeys::Key::down: step(-1); return;
    default: Control::keyDown(event); return;
  }
}

Rect Slider::focusRingMaskBounds() const { return knobRect(); }

bool Slider::accessibilityPerformIncrement() { return step(1); }
bool Slider::accessibilityPerformDecrement() { return step(-1); }

}  // namespace platform
