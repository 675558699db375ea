#pragma once

#include "platform/ui/Control.h"

namespace platform {

// A horizontal slider: a track with a round knob, optionally with tick marks that the value
// may be held to. A person drags the knob (a press on the track moves it there first) or steps
// it with the arrow keys; a continuous slider sends its action on every change while the mouse
// moves it, another once the mouse lets go. Keyboard and accessibility steps send at once.
class Slider : public Control {
 public:
  enum class TickMarkPosition { below, above };
  static constexpr double knobDiameter = 20;
  static constexpr double trackThickness = 4;

  explicit Slider(Rect frame = {});

  double minValue() const { return min_; }
  void setMinValue(double value);
  double maxValue() const { return max_; }
  void setMaxValue(double value);
  double doubleValue() const { return value_; }
  // Kept within the range and, with tick-mark values only, on the nearest tick mark.
  void setDoubleValue(double value);
  int intValue() const;

  int numberOfTickMarks() const { return ticks_; }
  void setNumberOfTickMarks(int count);
  bool allowsTickMarkValuesOnly() const { return ticksOnly_; }
  void setAllowsTickMarkValuesOnly(bool on);
  TickMarkPosition tickMarkPosition() const { return tickPosition_; }
  void setTickMarkPosition(TickMarkPosition position);
  double tickMarkValueAtIndex(int index) const;
  double closestTickMarkValueToValue(double value) const;

  bool isContinuous() const { return continuous_; }
  void setContinuous(bool on) { continuous_ = on; }
  // True from the press that starts a drag until its release.
  bool isTrackingMouse() const { return tracking_; }

  // The knob's rectangle in the view's bounds.
  Rect knobRect() const;
  // What one arrow key press moves: to the next tick mark with tick-mark values only, else a
  // twentieth of the range.
  double keyboardStep() const;

  Size intrinsicContentSize() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  bool acceptsFirstResponder() const override;
  void keyDown(const Event& event) override;
  Rect focusRingMaskBounds() const override;

  std::string accessibilityRole() const override { return AccessibilityRole::slider; }
  AccessibilityValue accessibilityValue() const override { return value_; }
  bool isAccessibilityElement() const override { return true; }
  bool accessibilityPerformIncrement() override;
  bool accessibilityPerformDecrement() override;

 protected:
  // Around a mouse drag, for sliders that act when it starts or ends.
  virtual void didBeginTracking() {}
  virtual void didEndTracking() {}

 private:
  double trackStart() const;
  double trackEnd() const;
  double trackY() const;
  double valueAt(double x) const;
  double constrained(double value) const;
  // Sets the value as a person would; answers whether it changed.
  bool userSet(double value);
  bool step(int direction);

  double min_ = 0;
  double max_ = 1;
  double value_ = 0;
  int ticks_ = 0;
  bool ticksOnly_ = false;
  TickMarkPosition tickPosition_ = TickMarkPosition::below;
  bool continuous_ = false;
  bool tracking_ = false;
  bool changedWhileTracking_ = false;
  double grab_ = 0;
};

}  // namespace platform
