/*
 * Draws an overlay knob and turns mouse input into callbacks. The owner pushes the position in
 * through setValue(), which does not call onScroll, so the two directions cannot loop; a drag goes
 * out through onScroll and a click on the track through onPage. Visibility comes from the clock:
 * flash() extends shownUntil_, and knobAlpha() decides from it both what is drawn and whether
 * clicks land here.
 */
#include "platform/ui/Scroller.h"

#include <algorithm>
#include <memory>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/MediaTiming.h"

namespace platform {

Scroller::Scroller(Orientation orientation) : orientation_(orientation) {}

void Scroller::setValue(double value, double proportion) {
  value = std::clamp(value, 0.0, 1.0);
  proportion = std::clamp(proportion, 0.0, 1.0);
  if (value == value_ && proportion == proportion_) return;
  value_ = value;
  proportion_ = proportion;
  setNeedsDisplay();
}

void Scroller::flash() {
  if (!isUsable()) return;
  shownUntil_ = mediaTime() + lingerSeconds;
  setNeedsDisplay();
  // A running step reads shownUntil_ afresh on each frame, so extending the time is enough and a
  // second step would be redundant.
  if (animating_) return;
  animating_ = true;
  // The fade is drawn from the media clock; the step only asks for frames until it has ended,
  // and holds the scroller weakly so that a removed scroller ends it.
  std::weak_ptr<View> weak = weak_from_this();
  AnimationDriver::add([weak](double now) {
    auto self = std::static_pointer_cast<Scroller>(weak.lock());
    if (!self) return false;
    self->setNeedsDisplay();
    // A drag keeps the step going however long it lasts; mouseUp() then calls flash() to start the
    // normal fade.
    if (self->dragging_ || now < self->shownUntil_ + fadeSeconds) return true;
    self->animating_ = false;
    return false;
  });
}

double Scroller::knobAlpha() const {
  if (!isUsable()) return 0;
  if (dragging_) return 1;
  double now = mediaTime();
  if (now <= shownUntil_) return 1;
  // Full until shownUntil_, then linear: halfway through fadeSeconds it is 0.5.
  return std::clamp(1 - (now - shownUntil_) / fadeSeconds, 0.0, 1.0);
}

double Scroller::trackLength() const {
  return orientation_ == Orientation::vertical ? bounds().height() : bounds().width();
}

Rect Scroller::knobRect() const {
  double track = std::max(0.0, trackLength() - 4);
  // The track's length has the last word, so a very short scroller gets a knob below the minimum
  // length instead of one that sticks out. For bounds 200 long the track is 196; proportion 0.25
  // makes the knob 49, if the minimum allows it, and value 0.5 puts it at 2 + 147 * 0.5 = 75.5.
  double length = std::min(track, std::max(minimumKnobLength, track * proportion_));
  double offset = 2 + (track - length) * value_;
  double across = (thickness - knobThickness) / 2 + 1;
  Rect b = bounds();
  if (orientation_ == Orientation::vertical) {
    // The scroller is unflipped: value 0 (the document's start) is at the top.
    double top = b.maxY() - offset;
    return {b.maxX() - across - knobThickness, top - length, knobThickness, length};
  }
  return {b.minX() + offset, b.minY() + across, length, knobThickness};
}

View* Scroller::hitTest(Point pointInSuperview) {
  // A faded overlay scroller lets clicks through to the content under it.
  if (knobAlpha() <= 0) return nullptr;
  return View::hitTest(pointInSuperview);
}

void Scroller::draw(GraphicsContext& c, const Rect&) {
  double alpha = knobAlpha();
  if (alpha <= 0) return;
  bool dark = Appearance::currentDrawing()->isDark();
  Rect knob = knobRect();
  c.setFillColor(dark ? Color::white(1, 0.5 * alpha) : Color::white(0, 0.5 * alpha));
  c.fill(Path::roundedRect(knob, knobThickness / 2));
}

// Distance from the end where the document starts, so vertical positions are measured downwards
// from maxY. This matches the offset in knobRect().
double Scroller::along(Point p) const {
  Rect b = bounds();
  return orientation_ == Orientation::vertical ? b.maxY() - p.y : p.x - b.minX();
}

void Scroller::mouseDown(const Event& event) {
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  Rect knob = knobRect();
  if (knob.contains(p)) {
    dragging_ = true;
    Point start = orientation_ == Orientation::vertical ? Point{knob.minX(), knob.maxY()} : knob.origin;
    // Remembers how far into the knob it was grabbed, so that the knob does not jump to the
    // pointer when the drag begins.
    grabOffset_ = along(p) - along(start);
    return;
  }
  double at = along(p);
  Point start = orientation_ == Orientation::vertical ? Point{knob.minX(), knob.maxY()} : knob.origin;
  // A click on the track pages towards the pointer, not straight to it.
  int direction = at < along(start) ? -1 : 1;
  if (onPage) onPage(direction);
  flash();
}

void Scroller::mouseDragged(const Event& event) {
  if (!dragging_) return;
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  Rect knob = knobRect();
  double length = orientation_ == Orientation::vertical ? knob.height() : knob.width();
  // Reverses knobRect(): with a track of 196 and a knob of 49 the travel is 147, so a pointer at
  // 85.5, grabbed 10 into the knob, gives (85.5 - 10 - 2) / 147 = 0.5. The lower limit of 1 avoids
  // dividing by zero when the knob fills the track.
  double travel = std::max(1.0, trackLength() - 4 - length);
  double value = std::clamp((along(p) - grabOffset_ - 2) / travel, 0.0, 1.0);
  if (value == value_) return;
  // Stored before the callback, so an owner that reports the same value back through setValue()
  // causes no further change.
  value_ = value;
  setNeedsDisplay();
  if (onScroll) onScroll(value);
}

void Scroller::mouseUp(const Event&) {
  if (!dragging_) return;
  dragging_ = false;
  // Restarts the linger time at release, since shownUntil_ may have passed during the drag.
  flash();
}

}  // namespace platform
