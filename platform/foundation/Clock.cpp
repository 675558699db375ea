/*
 * Reads the system's clocks behind the Clock interface: wall time shifted to the 2001 reference
 * date, steady time for timers, and uptime, all through one shared instance without state.
 */
#include "platform/foundation/Clock.h"

#include <time.h>

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  PlistDate now() const override {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    double seconds = std::chrono::duration<double>(sinceEpoch).count();
    return PlistDate{seconds - referenceDateFromUnixEpoch};
  }

  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }

  std::chrono::nanoseconds uptime() const override {
    // CLOCK_BOOTTIME keeps counting while the machine sleeps, as the platform's uptime does.
    timespec value{};
    // Where this clock can't be read, the monotonic clock stands in, though it stops during sleep.
    if (::clock_gettime(CLOCK_BOOTTIME, &value) != 0) {
      ::clock_gettime(CLOCK_MONOTONIC, &value);
    }
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
  }
};

}  // namespace

Clock& systemClock() {
  // Built on first use; the initialisation is thread-safe.
  static SystemClock clock;
  return clock;
}

}  // namespace platform
