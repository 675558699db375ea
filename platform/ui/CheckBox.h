#pragma once

#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A check box with its title at its right: a small rounded square that shows a tick when on.
// A click, the space bar or an accessibility press flips it and sends the action (when one is
// set); setting the state by code sends nothing.
class CheckBox : public Control {
 public:
  static constexpr double boxSide = 14;
  static constexpr double titleGap = 5;

  explicit CheckBox(std::string title = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  bool isOn() const { return on_; }
  void setOn(bool on);
  // Flips the state and sends the action, as a person's click does.
  void toggle();

  Size intrinsicContentSize() const override;
  std::optional<double> firstBaselineOffsetFromTop() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseUp(const Event& event) override;
  bool acceptsFirstResponder() const override;
  void keyDown(const Event& event) override;
  Rect focusRingMaskBounds() const override;

  std::string accessibilityRole() const override;
  std::string accessibilityLabel() const override { return title_; }
  AccessibilityValue accessibilityValue() const override { return on_; }
  bool isAccessibilityElement() const override { return true; }
  bool accessibilityPerformPress() override;

 private:
  Rect box() const;
  std::string title_;
  bool on_ = false;
  bool pressed_ = false;
  Font font_ = Font::system(13);
};

}  // namespace platform
