#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/MediaTiming.h"

namespace platform {

// A value a layer property can take while it animates.
using AnimatableValue = std::variant<double, Point, Size, Rect, Color, AffineTransform, Path>;

// Linear blend between two values of the same kind (the second one when the kinds differ). Two
// paths blend point by point when they are made of the same elements in the same order (a
// rounded rectangle into another); otherwise the second one stands from the start.
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double progress);

// An animation of layer properties on the media clock. An animation added to a layer starts at
// its begin time (the moment it is added, unless set) and runs for its duration; while it runs
// the layer's presentation shows its value instead of the model value.
class Animation {
 public:
  enum class FillMode { removed, forwards, backwards, both };

  virtual ~Animation() = default;

  double duration = 0.25;
  // Media time to start at; 0 means "when added".
  double beginTime = 0;
  TimingFunction timingFunction = TimingFunction::linear();
  FillMode fillMode = FillMode::removed;
  bool removedOnCompletion = true;
  double repeatCount = 1;
  bool autoreverses = false;
  // How many times a second the value may change; 0: at every refresh. A slow fade on a small
  // layer looks the same at a few steps a second as at the screen's rate, and costs a frame only
  // at each step: the value holds between them.
  double framesPerSecond = 0;
  // Called once when the animation ends: finished is false when it was removed or replaced
  // before its end.
  std::function<void(bool finished)> onStop;

  // How long one run takes in media time (a spring may settle on its own schedule).
  virtual double activeDuration() const;
  // The first local time, from `localTime` on, at which the value this animation applies can
  // change: `localTime` itself for one that moves continuously (it wants every refresh), a later
  // time for one that holds still between steps. Its end counts as a change.
  virtual double nextChangeAfter(double localTime) const;
  // Applies the animation at `fraction` (0…1 of the active duration, already eased where the
  // kind eases) to the properties `apply` receives by key path. `base` reads model values.
  virtual void apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
                     const std::function<void(const std::string&, AnimatableValue)>& set) const = 0;

 protected:
  // Progress of one run at a local time, with repeats, autoreverse and the timing curve.
  double progressAt(double localTime) const;
  // The local time whose value shows at `localTime`: the last step, for an animation with a frame
  // rate of its own; `localTime` itself for every other one.
  double steppedTime(double localTime) const;
};

// From one value to another (either may be left out: the model value stands in).
class BasicAnimation : public Animation {
 public:
  explicit BasicAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
  std::string keyPath;
  std::optional<AnimatableValue> fromValue;
  std::optional<AnimatableValue> toValue;

  void apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
             const std::function<void(const std::string&, AnimatableValue)>& set) const override;
};

// Through a list of values at given key times (evenly spaced when none are given), with one
// timing curve per segment.
class KeyframeAnimation : public Animation {
 public:
  enum class CalculationMode { linear, discrete };
  explicit KeyframeAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
  std::string keyPath;
  std::vector<AnimatableValue> values;
  std::vector<double> keyTimes;
  std::vector<TimingFunction> timingFunctions;
  CalculationMode calculationMode = CalculationMode::linear;

  // Discrete values change only at their key times and where a run starts again.
  double nextChangeAfter(double localTime) const override;
  void apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
             const std::function<void(const std::string&, AnimatableValue)>& set) const override;
};

// A damped spring from one value to another. Without a duration of its own it lasts until the
// spring has settled (settlingDuration).
class SpringAnimation : public BasicAnimation {
 public:
  explicit SpringAnimation(std::string keyPath) : BasicAnimation(std::move(keyPath)) { duration = 0; }
  double mass = 1;
  double stiffness = 100;
  double damping = 10;
  double initialVelocity = 0;

  // The fraction of the way travelled after `t` seconds (1 at rest).
  double springProgress(double t) const;
  // When the motion stays within a thousandth of the distance from then on.
  double settlingDuration() const;
  double activeDuration() const override;
  void apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
             const std::function<void(const std::string&, AnimatableValue)>& set) const override;
};

// Several animations on one clock: each child runs in the group's local time, clipped to the
// group's duration.
class AnimationGroup : public Animation {
 public:
  std::vector<std::shared_ptr<Animation>> animations;
  void apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
             const std::function<void(const std::string&, AnimatableValue)>& set) const override;
};

using AnimationRef = std::shared_ptr<Animation>;

}  // namespace platform
