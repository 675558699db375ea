#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

namespace platform {

// Lets the lines of one repeated event through a few at a time: at most `burst` lines in each
// `interval` (on the given clock), so that a peer repeating a bad request cannot fill the log.
// The next line let through after a quiet spell is preceded by a count of those left out.
// Callers keep one per kind of line; not for use from several threads at once.
class LogThrottle {
 public:
  LogThrottle(std::size_t burst, std::chrono::nanoseconds interval, Clock& clock = systemClock());

  void log(const Logger& logger, LogLevel level, std::string_view message);
  std::size_t leftOut() const { return leftOut_; }  // since the last count was written

 private:
  std::size_t burst_;
  std::chrono::nanoseconds interval_;
  Clock* clock_;
  std::chrono::nanoseconds windowStart_{0};
  std::size_t written_ = 0;
  std::size_t leftOut_ = 0;
  bool started_ = false;
};

}  // namespace platform
