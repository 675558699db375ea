#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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

// A clock moved by hand. Readings are atomic, so a test may advance it while a loop on another
// thread reads it.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(PlistDate start = {}) : wall_(start.secondsSinceReferenceDate) {}
  PlistDate now() const override { return PlistDate{wall_.load()}; }
  std::chrono::nanoseconds monotonic() const override { return std::chrono::nanoseconds(elapsed_.load()); }
  std::chrono::nanoseconds uptime() const override { return monotonic(); }
  // Moves every reading forward.
  void advance(std::chrono::nanoseconds by) {
    elapsed_ += by.count();
    double seconds = std::chrono::duration<double>(by).count();
    double wall = wall_.load();
    while (!wall_.compare_exchange_weak(wall, wall + seconds)) {
    }
  }
  void setNow(PlistDate date) { wall_ = date.secondsSinceReferenceDate; }

 private:
  std::atomic<double> wall_;
  std::atomic<std::int64_t> elapsed_{0};
};

// Seconds between the Unix epoch and 1 January 2001 UTC.
inline constexpr double referenceDateFromUnixEpoch = 978307200.0;

}  // namespace platform
