#pragma once

#include <chrono>
#include <memory>

#include "platform/foundation/PropertyList.h"

namespace platform {

// Time as the programs see it. Production code takes a Clock (or uses the process default);
// tests use ManualClock and move it by hand, never sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time, as a date.
  virtual PlistDate now() const = 0;
  // Monotonic time since an arbitrary start; what timers and time-outs are measured in.
  virtual std::chrono::nanoseconds monotonic() const = 0;
  // Time since the machine started (the uptime of the platform).
  virtual std::chrono::nanoseconds uptime() const = 0;
};

Clock& systemClock();

class ManualClock final : public Clock {
 public:
  explicit ManualClock(PlistDate start = {}) : wall_(start) {}
  PlistDate now() const override { return wall_; }
  std::chrono::nanoseconds monotonic() const override { return elapsed_; }
  std::chrono::nanoseconds uptime() const override { return elapsed_; }
  // Moves every reading forward.
  void advance(std::chrono::nanoseconds by) {
    elapsed_ += by;
    wall_.secondsSinceReferenceDate += std::chrono::duration<double>(by).count();
  }
  void setNow(PlistDate date) { wall_ = date; }

 private:
  PlistDate wall_;
  std::chrono::nanoseconds elapsed_{0};
};

// Seconds between the Unix epoch and 1 January 2001 UTC.
inline constexpr double referenceDateFromUnixEpoch = 978307200.0;

}  // namespace platform
