#pragma once

#include <optional>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A time of day in a text field with a stepper beside it: two elements, hours and minutes, on
// a 24-hour clock. A click picks an element; the arrow keys and the stepper step the picked
// one (wrapping within its own range, as the platform's picker does, without carrying into the
// other); digits type it. Each change sends the action. The date part of the value is kept.
class DatePicker : public Control {
 public:
  enum class Element { hour, minute };
  static constexpr double height = 22;
  static constexpr double stepperWidth = 13;

  explicit DatePicker(Rect frame = {});

  PlistDate dateValue() const { return date_; }
  // Sets the value by code, without sending the action.
  void setDateValue(PlistDate date);
  // The calendar the value is read and written in (the current one by default).
  const Calendar& calendar() const { return calendar_; }
  void setCalendar(Calendar calendar);
  const Font& font() const { return font_; }
  void setFont(Font font);

  int hour() const;
  int minute() const;
  // "19:05".
  std::string text() const;
  Element selectedElement() const { return selected_; }
  void selectElement(Element element);

  // The rectangles of the two elements' text, the stepper's arrows, in the view's bounds.
  Rect elementRect(Element element) const;
  Rect stepperUpRect() const;
  Rect stepperDownRect() const;

  Size intrinsicContentSize() const override;
  std::optional<double> firstBaselineOffsetFromTop() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  bool acceptsFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void keyDown(const Event& event) override;
  Rect focusRingMaskBounds() const override;

  std::string accessibilityRole() const override { return AccessibilityRole::dateTimeArea; }
  AccessibilityValue accessibilityValue() const override { return text(); }
  bool isAccessibilityElement() const override { return true; }
  bool accessibilityPerformIncrement() override;
  bool accessibilityPerformDecrement() override;

 private:
  Rect fieldRect() const;
  // Sets hour and minute as a person would: sends the action when the value changed.
  void userSet(int hour, int minute);
  void step(int direction);
  void typeDigit(int digit);
  PlistDate date_;
  Calendar calendar_;
  Font font_ = Font::system(13);
  Element selected_ = Element::hour;
  // The first digit typed into the element, while the second may still follow.
  std::optional<int> pendingDigit_;
  bool focused_ = false;
};

}  // namespace platform
