#include "platform/ui/MediaTiming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/ui/FrameScheduler.h"

namespace platform {

namespace {
Clock* installedClock = nullptr;

// The steady clock of the machine, for programs that install no clock of their own.
class SteadyMediaClock final : public Clock {
 public:
  PlistDate now() const override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration<double>(since).count() - referenceDateFromUnixEpoch};
  }
  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
  std::chrono::nanoseconds uptime() const override { return monotonic(); }
};

struct Driven {
  AnimationDriver::Step step;
  AnimationDriver::Due due;
};
std::vector<Driven>& steps() {
  static std::vector<Driven> list;
  return list;
}
}  // namespace

Clock& mediaClock() {
  static SteadyMediaClock steady;
  return installedClock ? *installedClock : steady;
}
void setMediaClock(Clock* clock) { installedClock = clock; }
double mediaTime() { return std::chrono::duration<double>(mediaClock().monotonic()).count(); }

double TimingFunction::evaluate(double t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (x1 == y1 && x2 == y2) return t;  // a straight line: no need to solve
  auto bezier = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  auto slope = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
  };
  // Solve x(s) = t by Newton steps, falling back to bisection where the slope is flat.
  double s = t;
  for (int i = 0; i < 8; ++i) {
    double err = bezier(x1, x2, s) - t;
    if (std::abs(err) < 1e-12) return bezier(y1, y2, s);
    double d = slope(x1, x2, s);
    if (std::abs(d) < 1e-6) break;
    s -= err / d;
  }
  double lo = 0, hi = 1;
  s = t;
  for (int i = 0; i < 60; ++i) {
    double x = bezier(x1, x2, s);
    if (std::abs(x - t) < 1e-9) break;
    (x < t ? lo : hi) = s;
    s = (lo + hi) / 2;
  }
  return bezier(y1, y2, s);
}

namespace AnimationDriver {
void add(Step step, Due due) {
  steps().push_back({std::move(step), std::move(due)});
  FrameScheduler::animationsDidStart();
}

void advanceAnimations() {
  double now = mediaTime();
  // Steps may add new steps (a completion that starts the next animation); those run next time.
  auto running = std::move(steps());
  steps().clear();
  std::vector<Driven> kept;
  for (auto& driven : running) {
    if (driven.step(now)) kept.push_back(std::move(driven));
  }
  for (auto& added : steps()) kept.push_back(std::move(added));
  steps() = std::move(kept);
}

bool hasRunningAnimations() { return !steps().empty(); }

double nextStepTime(double now) {
  double next = INFINITY;
  for (const auto& driven : steps()) {
    if (!driven.due) return now;
    next = std::min(next, std::max(now, driven.due(now)));
    if (next <= now) return now;
  }
  return next;
}
void reset() { steps().clear(); }
}  // namespace AnimationDriver

}  // namespace platform
