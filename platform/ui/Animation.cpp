/*
 * Works out the value an animated property shows at a given local time and, for animations that
 * hold still between steps, when that value can next change. A caller hands apply a local time and
 * two callbacks: base reads a model value, set takes the result under its key path. Basic
 * animations get their progress from progressAt, springs from springProgress, and keyframes pick a
 * segment themselves; blending goes through interpolate. A group passes both callbacks on to its
 * children with shifted time. The methods are const and keep nothing between calls, so times may
 * be asked for in any order.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// p is not clamped: a spring that overshoots passes more than 1, and the result then lies beyond b
// (0 to 100 at 1.16 gives 116).
double mix(double a, double b, double p) { return a + (b - a) * p; }
Color mixColor(const Color& a, const Color& b, double p) {
  Color from = a.converted(ColorSpace::sRGB).value_or(a);
  Color to = b.converted(ColorSpace::sRGB).value_or(b);
  // A pattern has no components to blend, so the first colour holds until p reaches 1 and then the
  // second takes over.
  if (from.isPattern() || to.isPattern()) return p < 1 ? a : b;
  return Color::sRGB(mix(from.red, to.red, p), mix(from.green, to.green, p), mix(from.blue, to.blue, p),
                     mix(from.alpha, to.alpha, p));
}
Path mixPath(const Path& a, const Path& b, double p) {
  const auto& from = a.elements();
  const auto& to = b.elements();
  // The sizes are compared first because std::equal reads as many elements from `to` as `from`
  // has.
  bool alike = from.size() == to.size() &&
               std::equal(from.begin(), from.end(), to.begin(), [](const Path::Element& x, const Path::Element& y) {
                 return x.kind == y.kind;
               });
  if (!alike) return b;
  Path out;
  for (std::size_t i = 0; i < from.size(); ++i) {
    auto at = [&](int k) { return Point{mix(from[i].points[k].x, to[i].points[k].x, p), mix(from[i].points[k].y, to[i].points[k].y, p)}; };
    switch (from[i].kind) {
      case Path::ElementKind::moveTo: out.moveTo(at(0)); break;
      case Path::ElementKind::lineTo: out.lineTo(at(0)); break;
      case Path::ElementKind::curveTo: out.curveTo(at(0), at(1), at(2)); break;
      case Path::ElementKind::closePath: out.close(); break;
    }
  }
  return out;
}
}  // namespace

// Equal indexes mean both variants hold the same type, so the std::get below cannot throw.
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double p) {
  if (from.index() != to.index()) return to;
  return std::visit(
      [&](const auto& a) -> AnimatableValue {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(to);
        if constexpr (std::is_same_v<T, double>) {
          return mix(a, b, p);
        } else if constexpr (std::is_same_v<T, Point>) {
          return Point{mix(a.x, b.x, p), mix(a.y, b.y, p)};
        } else if constexpr (std::is_same_v<T, Size>) {
          return Size{mix(a.width, b.width, p), mix(a.height, b.height, p)};
        } else if constexpr (std::is_same_v<T, Rect>) {
          return Rect{mix(a.origin.x, b.origin.x, p), mix(a.origin.y, b.origin.y, p), mix(a.size.width, b.size.width, p),
                      mix(a.size.height, b.size.height, p)};
        } else if constexpr (std::is_same_v<T, Color>) {
          return mixColor(a, b, p);
        } else if constexpr (std::is_same_v<T, Path>) {
          return mixPath(a, b, p);
        } else {
          // What remains is AffineTransform, blended entry by entry rather than by angle. A type
          // added to AnimatableValue lands here too unless it gets a branch of its own.
          return AffineTransform{mix(a.a, b.a, p),   mix(a.b, b.b, p),   mix(a.c, b.c, p),
                                 mix(a.d, b.d, p),   mix(a.tx, b.tx, p), mix(a.ty, b.ty, p)};
        }
      },
      from);
}

// A repeat count below 1 counts as one run. With duration 0.25, autoreverse and three repeats the
// total is 0.25 × 2 × 3 = 1.5.
double Animation::activeDuration() const {
  double one = duration * (autoreverses ? 2 : 1);
  return one * std::max(repeatCount, 1.0);
}

double Animation::nextChangeAfter(double localTime) const {
  if (framesPerSecond <= 0) return std::max(localTime, 0.0);
  if (localTime < 0) return 0;
  double end = activeDuration();
  if (localTime >= end) return localTime;
  double step = 1 / framesPerSecond;
  // At 4 steps a second, local time 0.6 gives floor(2.4) + 1 = 3 steps, so 0.75; an animation
  // ending at 0.7 answers 0.7 instead.
  return std::min(end, (std::floor(localTime / step) + 1) * step);
}

double Animation::steppedTime(double localTime) const {
  // From the end on, time is not rounded down; otherwise an end between two steps would leave the
  // value short of its final one.
  if (framesPerSecond <= 0 || localTime <= 0 || localTime >= activeDuration()) return localTime;
  double step = 1 / framesPerSecond;
  return std::floor(localTime / step) * step;
}

double KeyframeAnimation::nextChangeAfter(double localTime) const {
  // Only forward-running discrete keyframes with at least two values are searched for their next
  // change. The size check also keeps n - 1 below from being zero.
  if (calculationMode != CalculationMode::discrete || autoreverses || duration <= 0 || values.size() < 2) {
    return Animation::nextChangeAfter(localTime);
  }
  if (localTime < 0) return 0;
  double end = activeDuration();
  if (localTime >= end) return localTime;
  std::size_t n = values.size();
  std::vector<double> times = keyTimes;
  if (!(times.size() == n + 1 || times.size() == n)) {
    times.clear();
    for (std::size_t i = 0; i < n; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(n - 1));
  }
  // The value holding at a fraction of a run, as apply picks it: the last one whose key time
  // has come.
  auto valueAt = [&](double fraction) -> const AnimatableValue& {
    std::size_t at = 0;
    while (at + 1 < n && fraction >= times[at + 1]) ++at;
    return values[at];
  };
  bool repeats = repeatCount > 1;
  double runStart = repeats ? std::floor(localTime / duration) * duration : 0;
  // References an element of values, so the comparisons below test what is shown and not the
  // index: neighbouring equal values cause no wake-up.
  const AnimatableValue& now = valueAt((localTime - runStart) / duration);
  // The steps of this run and of the next, in order; the first that shows another value is
  // the change. A run that ends on the value it starts with (on, off, on) is no change.
  for (int run = 0; run < (repeats ? 2 : 1); ++run) {
    // With on, off, on at key times 0, 0.25, 0.75, 1, duration 1 and many repeats, time 0.8 shows
    // "on". The rest of this run brings nothing new, the next starts at 1 with "on" again, and the
    // answer is 1.25.
    double start = runStart + run * duration;
    if (run > 0 && start < end && !(values.front() == now)) return start;
    for (std::size_t i = 1; i < n; ++i) {
      double at = start + times[i] * duration;
      if (at <= localTime) continue;
      if (at >= end) return end;
      if (!(values[i] == now)) return at;
    }
  }
  // No different value turned up in the runs searched, so the caller is told to ask again where
  // the search stopped, or at the end if that is sooner.
  return std::min(end, runStart + (repeats ? 2 : 1) * duration);
}

double Animation::progressAt(double localTime) const {
  if (duration <= 0) return 1;
  double total = activeDuration();
  double t = std::clamp(steppedTime(localTime), 0.0, total);
  double cycle = duration * (autoreverses ? 2 : 1);
  // At the very end fmod would wrap to 0 and show the start of a run, so the full cycle is taken
  // instead.
  double within = t >= total ? cycle : std::fmod(t, cycle);
  if (t >= total && total > 0) within = cycle;
  double raw = within / duration;
  // Folds the way back onto the way out: with duration 2, local time 3 gives 1.5, which becomes
  // 0.5. At the end 2 becomes 0, so an autoreversing animation finishes where it began. The curve
  // is applied after the fold, so both legs pass through the same values.
  if (autoreverses && raw > 1) raw = 2 - raw;
  if (!autoreverses && t >= total) raw = 1;
  return timingFunction.evaluate(std::clamp(raw, 0.0, 1.0));
}

void BasicAnimation::apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
                           const std::function<void(const std::string&, AnimatableValue)>& set) const {
  // The model value is read at every call, so an end that was left out follows later changes of
  // the model.
  AnimatableValue model = base(keyPath);
  AnimatableValue from = fromValue.value_or(model);
  AnimatableValue to = toValue.value_or(model);
  set(keyPath, interpolate(from, to, progressAt(localTime)));
}

void KeyframeAnimation::apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
                              const std::function<void(const std::string&, AnimatableValue)>& set) const {
  // With no values set is not called, and the property is left as it was.
  if (values.empty()) return;
  (void)base;
  if (values.size() == 1) {
    set(keyPath, values.front());
    return;
  }
  // The overall progress is linear in time; the segments carry their own curves. A repeating
  // animation starts each run afresh.
  double within = localTime;
  // The end itself is not wrapped, so the clamp below gives 1 and the last value shows instead of
  // the first.
  if (repeatCount > 1 && duration > 0 && localTime < activeDuration()) within = std::fmod(localTime, duration);
  double t = duration <= 0 ? 1 : std::clamp(within / duration, 0.0, 1.0);
  std::size_t n = values.size();
  std::vector<double> times = keyTimes;
  // Discrete values may come with one key time more than values: each value holds from its
  // key time to the next, and the last key time ends the run.
  if (calculationMode == CalculationMode::discrete && times.size() == n + 1) {
    std::size_t at = 0;
    while (at + 1 < n && t >= times[at + 1]) ++at;
    set(keyPath, values[at]);
    return;
  }
  // Key times that do not match the values in number are replaced by even spacing; three values
  // get 0, 0.5 and 1.
  if (times.size() != n) {
    times.clear();
    for (std::size_t i = 0; i < n; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(n - 1));
  }
  // The search stops at n - 2 so that seg + 1 stays a valid index. For values 0, 10, 20 evenly
  // spaced, t = 0.75 picks segment 1 and a local fraction of 0.5, giving 15 with no curve.
  std::size_t seg = 0;
  while (seg + 2 < n && t >= times[seg + 1]) ++seg;
  if (t >= times[n - 1]) {
    set(keyPath, values.back());
    return;
  }
  if (calculationMode == CalculationMode::discrete) {
    set(keyPath, values[seg]);
    return;
  }
  double span = times[seg + 1] - times[seg];
  // The span test avoids dividing by zero when two key times coincide; the clamp holds the first
  // value until its key time comes.
  double local = span <= 0 ? 1 : std::clamp((t - times[seg]) / span, 0.0, 1.0);
  // Segments beyond the end of the list of curves run linearly.
  if (seg < timingFunctions.size()) local = timingFunctions[seg].evaluate(local);
  set(keyPath, interpolate(values[seg], values[seg + 1], local));
}

// Closed-form motion of a damped spring, so any t can be computed directly. Mass and stiffness
// must be above zero. The defaults give w0 = 10 and zeta = 10 / 20 = 0.5, which swings past the
// target before it rests.
double SpringAnimation::springProgress(double t) const {
  double w0 = std::sqrt(stiffness / mass);
  double zeta = damping / (2 * std::sqrt(stiffness * mass));
  double v0 = -initialVelocity;  // velocity towards the target is positive progress
  if (t <= 0) return 0;
  double x;  // displacement from the target, starting at 1
  if (zeta < 1) {
    double wd = w0 * std::sqrt(1 - zeta * zeta);
    x = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + (zeta * w0 + v0) / wd * std::sin(wd * t));
  } else {
    // The critically damped form has no oscillation term; at zeta = 1, wd would be 0 and the other
    // branch would divide by it.
    x = std::exp(-w0 * t) * (1 + (w0 + v0) * t);
  }
  return 1 - x;
}

double SpringAnimation::settlingDuration() const {
  // Walk forward in small steps until the remaining motion stays below a thousandth.
  double step = 1.0 / 240, last = 0;
  // The walk does not stop at the first small reading, because a swinging spring crosses its
  // target several times before it rests. A spring still moving at 60 seconds is cut off there.
  for (double t = 0; t < 60; t += step) {
    if (std::abs(1 - springProgress(t)) > 0.001) last = t;
  }
  return last + step;
}

double SpringAnimation::activeDuration() const { return duration > 0 ? duration : settlingDuration(); }

void SpringAnimation::apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
                            const std::function<void(const std::string&, AnimatableValue)>& set) const {
  AnimatableValue model = base(keyPath);
  AnimatableValue from = fromValue.value_or(model);
  AnimatableValue to = toValue.value_or(model);
  // Progress is set to exactly 1 at the end, since a settled spring may still be up to a
  // thousandth off its target.
  double p = localTime >= activeDuration() ? 1 : springProgress(localTime);
  set(keyPath, interpolate(from, to, p));
}

void AnimationGroup::apply(double localTime, const std::function<AnimatableValue(const std::string&)>& base,
                           const std::function<void(const std::string&, AnimatableValue)>& set) const {
  // Needs a duration of zero or more, as clamp requires ordered bounds.
  double t = std::clamp(localTime, 0.0, duration);
  for (const auto& a : animations) {
    // A child's begin time counts from the group's start. One that begins at 0.25 and lasts 0.5 is
    // skipped at group time 0.9 (local 0.65) unless it fills forwards; before 0.25 it is applied
    // at local time 0 only if it fills backwards.
    double local = t - a->beginTime;
    if (local < 0 && a->fillMode != FillMode::backwards && a->fillMode != FillMode::both) continue;
    if (local > a->activeDuration() && a->fillMode != FillMode::forwards && a->fillMode != FillMode::both) continue;
    a->apply(std::max(local, 0.0), base, set);
  }
}

}  // namespace platform
