/*
 * Draws a two-state capsule and turns input into state changes. Mouse, space bar and accessibility
 * presses all end in toggle(), which changes the state through setState() and then sends the
 * action. A mouse press only arms the control; the flip waits for mouseUp() inside the bounds.
 */
#include "platform/ui/Switch.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/DynamicColor.h"

namespace platform {

// An empty frame keeps its origin and takes the fixed size.
Switch::Switch(Rect frame) : Control(frame.isEmpty() ? Rect{frame.origin, size} : frame) {}

void Switch::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  setNeedsDisplay();
}

void Switch::toggle() {
  if (!isEnabled()) return;
  setState(isOn() ? State::off : State::on);
  sendAction();
}

// The capsule never stretches; it is centred in the bounds. In bounds of 100 by 30 at the origin
// it starts at x 31, y 4.
Rect Switch::capsule() const {
  Rect b = bounds();
  return {b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height};
}

void Switch::draw(GraphicsContext& c, const Rect&) {
  bool dark = Appearance::currentDrawing()->isDark();
  Rect track = capsule();
  c.save();
  if (!isEnabled()) c.setAlpha(0.45);
  Color fill = isOn() ? DynamicColor::controlAccent().resolved() : (dark ? Color::white(1, 0.15) : Color::white(0, 0.09));
  if (pressed_) fill = fill.withAlpha(fill.alpha * 0.8);
  c.setFillColor(fill);
  c.fill(Path::roundedRect(track, size.height / 2));
  double inset = 2;
  // The knob is 22 - 2 * 2 = 18 across, so in a track starting at 0 its left edge is 2 when off
  // and 18 when on.
  double d = size.height - 2 * inset;
  double x = isOn() ? track.maxX() - inset - d : track.minX() + inset;
  Rect knob{x, track.minY() + inset, d, d};
  // Set after the track is filled, so that only the knob casts a shadow.
  c.setShadow(Shadow{{0, -0.5}, 2, Color::sRGB(0, 0, 0, 0.3)});
  c.setFillColor(dark ? Color::white(0.85) : Color::white(1));
  c.fill(Path::ellipse(knob));
  c.restore();
}

void Switch::mouseDown(const Event&) {
  if (!isEnabled()) return;
  pressed_ = true;
  setNeedsDisplay();
}

void Switch::mouseUp(const Event& event) {
  if (!pressed_) return;
  pressed_ = false;
  setNeedsDisplay();
  if (bounds().contains(convertPointFromView(event.locationInWindow, nullptr))) toggle();
}

bool Switch::acceptsFirstResponder() const { return isEnabled() && displayOptions().fullKeyboardAccess; }

void Switch::keyDown(const Event& event) {
  if (ControlKeys::of(event) == ControlKeys::Key::space) {
    toggle();
    return;
  }
  Control::keyDown(event);
}

Rect Switch::focusRingMaskBounds() const { return capsule(); }

bool Switch::accessibilityPerformPress() {
  if (!isEnabled()) return false;
  toggle();
  return true;
}

}  // namespace platform
