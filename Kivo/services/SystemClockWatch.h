#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/foundation/RunLoop.h"

namespace kivo {

// Tells when the system clock was set or the system time zone changed, so that a schedule made
// from wall-clock times is looked at again. The clock is watched with a timer that the kernel
// cancels when the real-time clock is set; the zone by the files that name it ("localtime" and
// "timezone" in /etc), which the desktop's date settings replace. Main thread only; the
// notice comes on the given loop.
class SystemClockWatch final {
 public:
  struct Options {
    std::filesystem::path zoneFolder = "/etc";
  };

  // None of the two watches may be available (a kernel without timerfd, a folder that cannot be
  // watched): the other still tells.
  SystemClockWatch(std::function<void()> onChange, Options options, platform::RunLoop& loop = platform::mainQueue());
  explicit SystemClockWatch(std::function<void()> onChange, platform::RunLoop& loop = platform::mainQueue())
      : SystemClockWatch(std::move(onChange), Options{}, loop) {}
  ~SystemClockWatch();
  SystemClockWatch(const SystemClockWatch&) = delete;
  SystemClockWatch& operator=(const SystemClockWatch&) = delete;

  bool watchesClock() const { return clock_ >= 0; }
  bool watchesZone() const { return zone_ >= 0; }

 private:
  bool armClock();
  void clockReady();
  void zoneReady();

  std::function<void()> onChange_;
  platform::RunLoop& loop_;
  int clock_ = -1;
  int zone_ = -1;
  platform::RunLoop::SourceId clockSource_ = 0;
  platform::RunLoop::SourceId zoneSource_ = 0;
};

}  // namespace kivo
