/*
 * Keeps a check box's state, measures and draws it, and turns presses into changes of state. A
 * completed click, the space bar and an accessibility press meet in toggle, which flips the state
 * through setOn and then sends the action. The box() rectangle is shared by drawing and the focus
 * ring, so the two stay aligned. The mouse-down state is kept in pressed_, apart from on_, until
 * the button is released.
 */
#include "platform/ui/CheckBox.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/DynamicColor.h"

namespace platform {

CheckBox::CheckBox(std::string title) : title_(std::move(title)) {}

void CheckBox::setTitle(std::string title) {
  title_ = std::move(title);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void CheckBox::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  setNeedsDisplay();
}

void CheckBox::toggle() {
  if (!isEnabled()) return;
  // The state changes before the action goes out, so the receiver reads the new value from isOn.
  setOn(!on_);
  sendAction();
}

Size CheckBox::intrinsicContentSize() const {
  double line = font_.metrics().lineHeight();
  double width = boxSide;
  if (!title_.empty()) {
    width += titleGap + std::ceil(TextLayout::measure(AttributedString(title_, TextAttributes{font_, Color::black(), 0})).width);
  }
  // A title 40 wide gives 14 + 5 + 40 = 59; without one the gap is left out too. The height leaves
  // at least one unit above and below the box.
  return {width, std::max(boxSide + 2, std::ceil(line))};
}

std::optional<double> CheckBox::firstBaselineOffsetFromTop() const {
  double line = font_.metrics().lineHeight();
  return (bounds().height() - line) / 2 + font_.defaultBaselineOffset();
}

Rect CheckBox::box() const {
  double y = (bounds().height() - boxSide) / 2;
  // Inset by half a unit so that the 1-wide outline fills the 14-unit square exactly: in bounds 18
  // high the rectangle is (0.5, 2.5, 13, 13), and its stroke covers 0 to 14 across and 2 to 16
  // down.
  return {0.5, (isFlipped() ? y : bounds().height() - y - boxSide) + 0.5, boxSide - 1, boxSide - 1};
}

void CheckBox::draw(GraphicsContext& c, const Rect&) {
  bool dark = Appearance::currentDrawing()->isDark();
  Rect square = box();
  c.save();
  if (!isEnabled()) c.setAlpha(0.45);
  Color fill = on_ ? DynamicColor::controlAccent().resolved() : (dark ? Color::white(1, 0.12) : Color::white(1));
  // Scales the alpha already there instead of replacing it: the faint dark fill goes from 0.12 to
  // 0.096, where a plain 0.8 would make it nearly opaque.
  if (pressed_) fill = fill.withAlpha(fill.alpha * 0.8);
  c.setFillColor(fill);
  c.fill(Path::roundedRect(square, 3.5, CornerCurve::continuous));
  if (!on_) {
    c.setStrokeColor(dark ? Color::white(1, 0.3) : Color::white(0, 0.3));
    c.setLineWidth(1);
    c.stroke(Path::roundedRect(square, 3.5, CornerCurve::continuous));
  } else {
    // The tick, drawn in the box's own coordinates whichever way the view is flipped.
    auto at = [&](double x, double y) {
      // Takes fractions of the box with y counted downwards from its top; an unflipped view needs
      // the subtraction from maxY, or the tick would stand upside down.
      return Point{square.minX() + x * square.width(),
                   isFlipped() ? square.minY() + y * square.height() : square.maxY() - y * square.height()};
    };
    Path tick;
    tick.moveTo(at(0.24, 0.52));
    tick.lineTo(at(0.43, 0.72));
    tick.lineTo(at(0.77, 0.3));
    c.setStrokeColor(Color::white(1));
    c.setLineWidth(2);
    c.stroke(tick);
  }
  if (!title_.empty()) {
    Color text = isEnabled() ? DynamicColor::label().resolved() : DynamicColor::tertiaryLabel().resolved();
    TextLayoutOptions options;
    options.width = std::max(0.0, bounds().width() - boxSide - titleGap);
    options.truncation = TextTruncation::tail;
    TextLayout layout(AttributedString(title_, TextAttributes{font_, text, 0}), options);
    double y = (bounds().height() - layout.size().height) / 2;
    layout.draw(c, {boxSide + titleGap, isFlipped() ? y : bounds().height() - y - layout.size().height});
  }
  c.restore();
}

void CheckBox::mouseDown(const Event&) {
  if (!isEnabled()) return;
  pressed_ = true;
  setNeedsDisplay();
}

void CheckBox::mouseUp(const Event& event) {
  // A release counts only after a press that began here while enabled. Releasing outside the
  // bounds cancels it, and toggle checks again that the box is enabled.
  if (!pressed_) return;
  pressed_ = false;
  setNeedsDisplay();
  if (bounds().contains(convertPointFromView(event.locationInWindow, nullptr))) toggle();
}

bool CheckBox::acceptsFirstResponder() const { return isEnabled() && displayOptions().fullKeyboardAccess; }

void CheckBox::keyDown(const Event& event) {
  if (ControlKeys::of(event) == ControlKeys::Key::space) {
    toggle();
    return;
  }
  Control::keyDown(event);
}

Rect CheckBox::focusRingMaskBounds() const { return box(); }

std::string CheckBox::accessibilityRole() const { return AccessibilityRole::checkBox; }

bool CheckBox::accessibilityPerformPress() {
  // The caller is told of a refusal here, since toggle ignores a disabled box without reporting
  // it.
  if (!isEnabled()) return false;
  toggle();
  return true;
}

}  // namespace platform
