#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"

namespace kivo {

// The settings program's on/off control: a small square-cornered track whose white knob
// slides from left (off) to right (on) while the track blends from grey to the accent. A
// click, the space bar or an accessibility press toggles it and sends its action; values from
// Kivo arrive through apply, which slides the knob only once the switch has shown a value.
class SquareSwitch final : public platform::Control {
 public:
  static constexpr platform::Size naturalSize{30, 18};
  static constexpr double knobTravel = 12;
  static constexpr double animationDuration = 0.22;

  SquareSwitch();

  bool isOn() const { return on_; }
  bool hasAppliedState() const { return hasAppliedState_; }
  double knobProgress() const { return knobProgress_; }
  void setKnobProgress(double progress);
  bool isAnimating() const { return animation_ != 0; }

  // Flips the state as a person does: feedback, the knob, then the action.
  void toggle();
  // Shows Kivo's value: none disables the switch and shows off.
  void apply(std::optional<bool> value);
  // Moves the knob to `progress`, over 0.22 s with ease-in-ease-out when animated.
  void moveKnob(double progress, bool animated);

  // The track's colour at the knob's position, in the current drawing appearance.
  platform::Color trackColor() const;
  platform::Rect knobRect() const;

  platform::Size intrinsicContentSize() const override { return naturalSize; }
  // Measured before the first layout too, when the switch has no size yet.
  std::optional<double> firstBaselineOffsetFromTop() const override {
    double height = bounds().size.height > 0 ? bounds().size.height : naturalSize.height;
    return height / 2 + 5;
  }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void mouseDown(const platform::Event& event) override;
  void keyDown(const platform::Event& event) override;
  bool acceptsFirstResponder() const override { return isEnabled(); }

  std::string accessibilityRole() const override;
  platform::AccessibilityValue accessibilityValue() const override { return on_ ? 1.0 : 0.0; }
  bool isAccessibilityElement() const override { return true; }
  bool accessibilityPerformPress() override;

 private:
  bool on_ = false;
  bool hasAppliedState_ = false;
  double knobProgress_ = 0;
  std::uint64_t animation_ = 0;  // the generation of the running slide, 0 when none
  std::uint64_t generation_ = 0;
};

}  // namespace kivo
