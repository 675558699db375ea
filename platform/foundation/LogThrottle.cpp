/*
 * Lets a burst of lines through in each time window and counts the rest; a window opens at the
 * first line after the last one ran out.
 */
#include "platform/foundation/LogThrottle.h"

#include <string>

namespace platform {

LogThrottle::LogThrottle(std::size_t burst, std::chrono::nanoseconds interval, Clock& clock)
    : burst_(burst), interval_(interval), clock_(&clock) {}

void LogThrottle::log(const Logger& logger, LogLevel level, std::string_view message) {
  auto now = clock_->monotonic();
  if (!started_ || now - windowStart_ >= interval_) {
    started_ = true;
    windowStart_ = now;
    written_ = 0;
  }
  if (written_ >= burst_) {
    ++leftOut_;
    return;
  }
  ++written_;
  // The count comes on top of the burst and is not charged to it.
  if (leftOut_ > 0) {
    logger.log(level, std::to_string(leftOut_) + " lignende linjer blev udeladt");
    leftOut_ = 0;
  }
  logger.log(level, message);
}

}  // namespace platform
