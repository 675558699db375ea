#pragma once

#include "platform/ui/Control.h"

namespace platform {

// An on/off switch: a capsule whose knob sits right (on, accent-coloured) or left (off). A
// click, the space bar or an accessibility press flips it and sends the action; setting the
// state by code sends nothing.
class Switch : public Control {
 public:
  enum class State { off, on };
  static constexpr Size size{38, 22};

  explicit Switch(Rect frame = {});

  State state() const { return state_; }
  bool isOn() const { return state_ == State::on; }
  void setState(State state);
  // Flips the state and sends the action, as a person's click does.
  void toggle();

  Size intrinsicContentSize() const override { return size; }
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseUp(const Event& event) override;
  bool acceptsFirstResponder() const override;
  void keyDown(const Event& event) override;
  Rect focusRingMaskBounds() const override;

  std::string accessibilityRole() const override { return AccessibilityRole::checkBox; }
  std::string accessibilitySubrole() const override { return AccessibilitySubrole::switchSubrole; }
  AccessibilityValue accessibilityValue() const override { return isOn(); }
  bool isAccessibilityElement() const override { return true; }
  bool accessibilityPerformPress() override;

 private:
  Rect capsule() const;
  State state_ = State::off;
  bool pressed_ = false;
};

}  // namespace platform
