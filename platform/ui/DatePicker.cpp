/*
 * Shows a date's hour and minute as two editable numbers and turns clicks, keys and accessibility
 * steps into a new date. Changes made by a person go through step or typeDigit into userSet, which
 * rebuilds the date with the calendar and sends the action; setDateValue bypasses that path.
 * Drawing and hit testing share the same rectangle functions, worked out afresh from bounds and
 * font. The selected element decides what a step or a digit changes.
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
constexpr double textInset = 5;
constexpr double stepperGap = 3;

// Two zeros stand for any pair of digits, so the elements keep their places whatever time is
// shown.
double digitPairWidth(const Font& font) {
  return std::ceil(TextLayout::measure(AttributedString("00", TextAttributes{font, Color::black(), 0})).width);
}
double colonWidth(const Font& font) {
  return std::ceil(TextLayout::measure(AttributedString(":", TextAttributes{font, Color::black(), 0})).width);
}
}  // namespace

DatePicker::DatePicker(Rect frame) : Control(frame) {}

// A new value drops a half-typed number, while setting the same value again leaves it, so an
// action handler may write back what it read.
void DatePicker::setDateValue(PlistDate date) {
  if (date == date_) return;
  date_ = date;
  pendingDigit_.reset();
  setNeedsDisplay();
}

void DatePicker::setCalendar(Calendar calendar) {
  calendar_ = std::move(calendar);
  setNeedsDisplay();
}

void DatePicker::setFont(Font font) {
  font_ = std::move(font);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

int DatePicker::hour() const { return calendar_.components(date_).hour; }
int DatePicker::minute() const { return calendar_.components(date_).minute; }

std::string DatePicker::text() const {
  auto c = calendar_.components(date_);
  return fmt::format("{:02}:{:02}", c.hour, c.minute);
}

// The held digit belongs to the element it was typed in; without the reset, a 1 typed for the hour
// would join a 5 typed for the minute into 15.
void DatePicker::selectElement(Element element) {
  if (selected_ == element) return;
  selected_ = element;
  pendingDigit_.reset();
  noteFocusRingMaskChanged();
  setNeedsDisplay();
}

Rect DatePicker::fieldRect() const {
  Rect b = bounds();
  double y = b.midY() - height / 2;
  return {b.minX(), y, std::max(0.0, b.width() - stepperWidth - stepperGap), height};
}

Rect DatePicker::elementRect(Element element) const {
  Rect field = fieldRect();
  double pair = digitPairWidth(font_);
  double x = field.minX() + textInset + (element == Element::minute ? pair + colonWidth(font_) : 0);
  return {x, field.minY() + 3, pair, field.height() - 6};
}

Rect DatePicker::stepperUpRect() const {
  Rect b = bounds();
  double x = b.maxX() - stepperWidth;
  double y = b.midY() - height / 2;
  // The upper arrow is the half with the larger y in an unflipped view.
  return isFlipped() ? Rect{x, y, stepperWidth, height / 2} : Rect{x, y + height / 2, stepperWidth, height / 2};
}

Rect DatePicker::stepperDownRect() const {
  Rect up = stepperUpRect();
  Rect b = bounds();
  double y = b.midY() - height / 2;
  // Both functions compute y with the same expression, so the exact comparison holds: it is true
  // when the up arrow has the smaller y, as in a flipped view.
  return {up.minX(), up.minY() == y ? y + height / 2 : y, stepperWidth, height / 2};
}

Size DatePicker::intrinsicContentSize() const {
  double text = 2 * digitPairWidth(font_) + colonWidth(font_);
  return {std::ceil(text + 2 * textInset + stepperGap + stepperWidth), height};
}

std::optional<double> DatePicker::firstBaselineOffsetFromTop() const {
  double line = font_.metrics().lineHeight();
  return (height - line) / 2 + font_.defaultBaselineOffset();
}

void DatePicker::draw(GraphicsContext& c, const Rect&) {
  bool dark = Appearance::currentDrawing()->isDark();
  c.save();
  if (!isEnabled()) c.setAlpha(0.5);
  Rect field = fieldRect().insetBy(0.5, 0.5);
  c.setFillColor(DynamicColor::textBackground().resolved());
  c.fill(Path::roundedRect(field, 4));
  c.setStrokeColor(DynamicColor::separator().resolved().withAlpha(dark ? 0.3 : 0.25));
  c.setLineWidth(1);
  c.stroke(Path::roundedRect(field, 4));

  auto comps = calendar_.components(date_);
  Color textColor = DynamicColor::text().resolved();
  auto drawText = [&](const std::string& s, Rect r, bool highlighted) {
    if (highlighted) {
      c.setFillColor(DynamicColor::selectedContentBackground().resolved());
      c.fill(Path::roundedRect(r.insetBy(-1, 0), 2));
    }
    TextLayoutOptions options;
    options.width = r.width();
    options.alignment = TextAlignment::center;
    TextLayout layout(AttributedString(s, TextAttributes{font_, highlighted ? Color::white(1) : textColor, 0}), options);
    layout.draw(c, {r.minX(), r.minY() + (r.height() - layout.size().height) / 2});
  };
  std::string hourText = pendingDigit_ && selected_ == Element::hour ? fmt::format("{:02}", *pendingDigit_)
                                                                      : fmt::format("{:02}", comps.hour);
  std::string minuteText = pendingDigit_ && selected_ == Element::minute ? fmt::format("{:02}", *pendingDigit_)
                                                                          : fmt::format("{:02}", comps.minute);
  Rect hourRect = elementRect(Element::hour), minuteRect = elementRect(Element::minute);
  drawText(hourText, hourRect, focused_ && selected_ == Element::hour);
  drawText(":", {hourRect.maxX(), hourRect.minY(), minuteRect.minX() - hourRect.maxX(), hourRect.height()}, false);
  drawText(minuteText, minuteRect, focused_ && selected_ == Element::minute);

  // The stepper: a rounded capsule with an arrow in each half.
  Rect up = stepperUpRect(), down = stepperDownRect();
  Rect stepper = up.unionWith(down).insetBy(0.5, 0.5);
  c.setFillColor(dark ? Color::white(0.4) : Color::white(1));
  c.fill(Path::roundedRect(stepper, 4));
  c.setStrokeColor(Color::sRGB(0, 0, 0, dark ? 0.3 : 0.18));
  c.stroke(Path::roundedRect(stepper, 4));
  c.setStrokeColor(DynamicColor::label().resolved());
  c.setLineWidth(1.2);
  auto arrow = [&](Rect r, bool pointsUp) {
    double mx = r.midX(), my = r.midY();
    // The tip goes towards larger y for up in an unflipped view and for down in a flipped one; the
    // opposite sign turns the arrow over.
    double tip = (pointsUp != isFlipped()) ? 1.8 : -1.8;
    Path p;
    p.moveTo({mx - 2.5, my - tip});
    p.lineTo({mx, my + tip});
    p.lineTo({mx + 2.5, my - tip});
    c.stroke(p);
  };
  arrow(up, true);
  arrow(down, false);
  c.restore();
}

// Year, month, day and second are carried over. An unchanged time, or one the calendar gives no
// date for, sends nothing. The date is stored before the action goes out, so a handler reads the
// new one.
void DatePicker::userSet(int h, int m) {
  auto comps = calendar_.components(date_);
  if (comps.hour == h && comps.minute == m) return;
  auto next = calendar_.date(comps.year, comps.month, comps.day, h, m, comps.second);
  if (!next) return;
  date_ = *next;
  setNeedsDisplay();
  sendAction();
}

void DatePicker::step(int direction) {
  if (!isEnabled()) return;
  pendingDigit_.reset();
  int h = hour(), m = minute();
  if (selected_ == Element::hour) {
    // Adding the full range first keeps the remainder from going negative: hour 0 stepped down is
    // 23 % 24 = 23, and 23 stepped up is 48 % 24 = 0.
    h = (h + direction + 24) % 24;
  } else {
    m = (m + direction + 60) % 60;
  }
  userSet(h, m);
}

// Each digit takes effect at once and the next may revise it. For the hour, 1 sets 1 and is held,
// then 9 makes 19 and moves on to the minute; 2 then 9 would make 29, past 23, so the 9 alone
// becomes the hour. A first 3 moves on straight away, since 30 is already past 23.
void DatePicker::typeDigit(int digit) {
  int limit = selected_ == Element::hour ? 23 : 59;
  int h = hour(), m = minute();
  int& target = selected_ == Element::hour ? h : m;
  if (pendingDigit_) {
    int value = *pendingDigit_ * 10 + digit;
    pendingDigit_.reset();
    if (value <= limit) {
      target = value;
    } else {
      target = digit;
    }
    userSet(h, m);
    if (selected_ == Element::hour) selectElement(Element::minute);
    return;
  }
  target = digit;
  userSet(h, m);
  // A digit that no second digit could follow inside the range finishes the element.
  if (digit * 10 > limit) {
    if (selected_ == Element::hour) selectElement(Element::minute);
    return;
  }
  // Held only after userSet, because an action handler that calls setDateValue with another date
  // would clear it.
  pendingDigit_ = digit;
  setNeedsDisplay();
}

void DatePicker::mouseDown(const Event& event) {
  if (!isEnabled()) return;
  if (window() && !isFirstResponder()) window()->makeFirstResponder(this);
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  if (stepperUpRect().contains(p)) {
    step(1);
  } else if (stepperDownRect().contains(p)) {
    step(-1);
  } else {
    Rect minute = elementRect(Element::minute);
    // The one-point margin matches the highlight, which is drawn a point wider on each side; a
    // click on the colon before it picks the hour.
    selectElement(p.x >= minute.minX() - 1 ? Element::minute : Element::hour);
  }
}

bool DatePicker::becomeFirstResponder() {
  focused_ = true;
  setNeedsDisplay();
  return true;
}

bool DatePicker::resignFirstResponder() {
  focused_ = false;
  pendingDigit_.reset();
  setNeedsDisplay();
  return true;
}

void DatePicker::keyDown(const Event& event) {
  if (!isEnabled()) {
    Control::keyDown(event);
    return;
  }
  switch (ControlKeys::of(event)) {
    case ControlKeys::Key::up: step(1); return;
    case ControlKeys::Key::down: step(-1); return;
    case ControlKeys::Key::left: selectElement(Element::hour); return;
    case ControlKeys::Key::right: selectElement(Element::minute); return;
    case ControlKeys::Key::tab:
      // Tab walks the elements first, then leaves for the next control; Shift-Tab walks back.
      if (!(event.modifierFlags & ModifierFlag::shift) && selected_ == Element::hour) {
        selectElement(Element::minute);
        return;
      }
      if ((event.modifierFlags & ModifierFlag::shift) && selected_ == Element::minute) {
        selectElement(Element::hour);
        return;
      }
      // A Tab with no element left to visit matches none of the characters below and reaches the
      // base class.
      break;
    default: break;
  }
  // Chords such as Command-1 are left to the base class instead of being typed as digits.
  if (event.characters.size() == 1 && !ControlKeys::hasChordModifier(event)) {
    char ch = event.characters[0];
    if (ch >= '0' && ch <= '9') {
      typeDigit(ch - '0');
      return;
    }
    // The separator ends a one-digit hour: in 1:30 the held 1 stays the hour, and 3 and 0 go to
    // the minute.
    if (ch == ':' || ch == '.') {
      selectElement(Element::minute);
      return;
    }
  }
  Control::keyDown(event);
}

Rect DatePicker::focusRingMaskBounds() const { return fieldRect(); }

// step reports nothing back, so the disabled case is tested here to tell the caller that no step
// was taken.
bool DatePicker::accessibilityPerformIncrement() {
  if (!isEnabled()) return false;
  step(1);
  return true;
}

bool DatePicker::accessibilityPerformDecrement() {
  if (!isEnabled()) return false;
  step(-1);
  return true;
}

}  // namespace platform
