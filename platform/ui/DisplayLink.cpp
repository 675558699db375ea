#include "platform/ui/DisplayLink.h"

#include <algorithm>

#include "platform/ui/MediaTiming.h"

namespace platform {

DisplayLink::DisplayLink(Callback callback) : callback_(std::move(callback)) {}

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::setPreferredFrameRate(double minimum, double maximum, double preferred) {
  minimum_ = minimum;
  maximum_ = std::max(maximum, minimum);
  preferred_ = std::clamp(preferred, minimum_, maximum_);
}

void DisplayLink::start() {
  if (*running_) return;
  *running_ = true;
  // A fresh flag per run, so that a step of an earlier run that is still queued ends at once.
  auto running = running_;
  auto callback = std::make_shared<Callback>(callback_);
  double interval = preferred_ > 0 ? 1.0 / preferred_ : 1.0 / 60;
  // The driver steps at the screen's refresh; a slower preferred rate takes every n-th one.
  // Three quarters of the interval is the threshold, so that a tick a little early still counts.
  auto last = std::make_shared<double>(-1);
  AnimationDriver::add([running, callback, interval, last](double now) {
    if (!*running) return false;
    if (*last >= 0 && now - *last < interval * 0.75) return true;
    *last = now;
    (*callback)(now, now + interval);
    return *running;
  });
}

void DisplayLink::stop() {
  if (!*running_) return;
  *running_ = false;
  running_ = std::make_shared<bool>(false);
}

}  // namespace platform
