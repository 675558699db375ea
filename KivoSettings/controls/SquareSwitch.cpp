/*
 * Keeps an on/off state and slides a knob to match it, with the track's colour following the knob.
 * A click, space or accessibility press goes through `toggle`, which sends the action; `apply`
 * shows a value from outside and sends none, so an answer from Kivo does not come back as a new
 * request. Both use `moveKnob`, where a generation number lets the newest slide replace a running
 * one.
 */
#include "KivoSettings/controls/SquareSwitch.h"

#include <algorithm>
#include <memory>

#include "KivoSettings/controls/SettingsColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/HapticFeedback.h"
#include "platform/ui/MediaTiming.h"

namespace kivo {

using platform::Color;
using platform::Rect;

SquareSwitch::SquareSwitch() : Control(Rect{0, 0, naturalSize.width, naturalSize.height}) {}

void SquareSwitch::setKnobProgress(double progress) {
  knobProgress_ = progress;
  setNeedsDisplay();
}

void SquareSwitch::toggle() {
  if (!isEnabled()) return;
  platform::defaultHapticPerformer().perform(platform::HapticFeedbackPerformer::Pattern::generic,
                                                               platform::HapticFeedbackPerformer::PerformanceTime::drawCompleted);
  // State and knob target change before the action goes out, so its handler reads the new value
  // from `isOn`; it does not wait for the slide to finish.
  on_ = !on_;
  moveKnob(on_ ? 1 : 0, hasAppliedState_);
  hasAppliedState_ = true;
  sendAction();
}

void SquareSwitch::apply(std::optional<bool> value) {
  setEnabled(value.has_value());
  bool on = value.value_or(false);
  // A value equal to the current state leaves the knob alone, so an answer confirming a click does
  // not restart the slide that click began.
  if (on != on_) {
    on_ = on;
    moveKnob(on_ ? 1 : 0, hasAppliedState_);
  }
  hasAppliedState_ = true;
}

void SquareSwitch::moveKnob(double progress, bool animated) {
  // The counter is raised for an unanimated move too, and zero in `animation_` makes an older
  // callback stop at its next tick instead of overwriting the new position.
  std::uint64_t generation = ++generation_;
  if (!animated) {
    animation_ = 0;
    setKnobProgress(progress);
    return;
  }
  animation_ = generation;
  // Starts from where the knob is now, so a reversal halfway, at 0.5, goes back from 0.5 without a
  // jump and still takes the full duration.
  double from = knobProgress_;
  double start = platform::mediaTime();
  // The callback holds the view weakly, so a running slide does not keep a removed switch alive.
  std::weak_ptr<platform::View> weak = weak_from_this();
  // The knob's position follows the media clock; a newer move takes over from an older one.
  platform::AnimationDriver::add([weak, generation, from, progress, start](double now) {
    auto view = weak.lock();
    if (!view) return false;
    auto& self = static_cast<SquareSwitch&>(*view);
    if (self.animation_ != generation) return false;
    double t = std::clamp((now - start) / animationDuration, 0.0, 1.0);
    double eased = platform::TimingFunction::easeInEaseOut().evaluate(t);
    self.setKnobProgress(from + (progress - from) * eased);
    if (t >= 1) {
      self.animation_ = 0;
      return false;
    }
    return true;
  });
}

Color SquareSwitch::trackColor() const {
  Color off = SettingsColors::switchTrackOff().resolved();
  Color on = SettingsColors::switchTrackOn().resolved();
  // Clamped because `setKnobProgress` takes any number; the blend must stay between the two
  // colours.
  double f = std::clamp(knobProgress_, 0.0, 1.0);
  return Color::sRGB(off.red + (on.red - off.red) * f, off.green + (on.green - off.green) * f,
                     off.blue + (on.blue - off.blue) * f, off.alpha + (on.alpha - off.alpha) * f);
}

// At the natural 30 by 18 the knob is 14 square and runs from x = 2 to x = 14, leaving a margin of
// 2 at either end. The travel is fixed, so it does not grow with a wider switch.
Rect SquareSwitch::knobRect() const {
  double side = bounds().size.height - 4;
  return {knobProgress_ * knobTravel + 2, 2, side, side};
}

void SquareSwitch::draw(platform::GraphicsContext& context, const Rect&) {
  context.save();
  Rect knob = knobRect();
  platform::Path track = platform::Path::roundedRect(bounds(), 4, 4);
  if (!isEnabled()) {
    // Drawn at 40 % as one layer: the track leaves the knob's square out, so the knob does
    // not show the track through it.
    context.setAlpha(0.4);
    track.addRoundedRect(knob, 2, 2);
    context.setFillColor(trackColor());
    context.fill(track, platform::FillRule::evenOdd);
  } else {
    context.setFillColor(trackColor());
    context.fill(track);
  }
  platform::Path knobPath = platform::Path::roundedRect(knob, 2, 2);
  context.setFillColor(Color::white(1));
  context.fill(knobPath);
  context.setStrokeColor(SettingsColors::switchKnobStroke());
  context.setLineWidth(0.5);
  context.stroke(knobPath);
  context.restore();
}

void SquareSwitch::mouseDown(const platform::Event&) { toggle(); }

void SquareSwitch::keyDown(const platform::Event& event) {
  if (isEnabled() && event.charactersIgnoringModifiers == " ") {
    toggle();
    return;
  }
  Control::keyDown(event);
}

std::string SquareSwitch::accessibilityRole() const { return platform::AccessibilityRole::checkBox; }

bool SquareSwitch::accessibilityPerformPress() {
  if (!isEnabled()) return false;
  toggle();
  return true;
}

}  // namespace kivo
