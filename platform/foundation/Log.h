#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Clock.h"

namespace platform {

// The unified log: every line has a subsystem (the bundle identifier), a category ("app",
// "launcher", …) and a level. Lines go to standard error unless a test installs its own sink.
enum class LogLevel { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);

struct LogEntry {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::notice;
  std::string message;
};

// A closed signpost interval: its name, the messages given at its ends, and how long it lasted
// on the signposter's clock.
struct SignpostEntry {
  std::string subsystem;
  std::string category;
  std::string name;
  std::string beginMessage;
  std::string endMessage;
  std::chrono::nanoseconds duration{0};
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogEntry& entry) = 0;
  virtual void write(const SignpostEntry& entry) = 0;
};

// Writes "<subsystem>:<category> [<level>] <message>" lines to standard error. Debug lines are
// left out unless KIVO_LOG_DEBUG is set; intervals are written only then, too.
class StandardErrorLogSink final : public LogSink {
 public:
  void write(const LogEntry& entry) override;
  void write(const SignpostEntry& entry) override;
};

// Keeps everything in memory, for tests to read.
class MemoryLogSink final : public LogSink {
 public:
  void write(const LogEntry& entry) override;
  void write(const SignpostEntry& entry) override;
  std::vector<LogEntry> entries() const;
  std::vector<SignpostEntry> intervals() const;
  // The messages of one category, in order.
  std::vector<std::string> messages(std::string_view category = {}) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  std::vector<SignpostEntry> intervals_;
};

// The sink every logger writes to; null restores standard error. Tests install a MemoryLogSink
// for their duration and restore the default afterwards.
void setLogSink(std::shared_ptr<LogSink> sink);
std::shared_ptr<LogSink> logSink();

class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  void log(LogLevel level, std::string_view message) const;
  void debug(std::string_view message) const { log(LogLevel::debug, message); }
  void info(std::string_view message) const { log(LogLevel::info, message); }
  void notice(std::string_view message) const { log(LogLevel::notice, message); }
  void error(std::string_view message) const { log(LogLevel::error, message); }
  void fault(std::string_view message) const { log(LogLevel::fault, message); }

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
};

// Opens and closes named intervals; each closed one goes to the sink with its duration.
class Signposter {
 public:
  struct Interval {
    std::string name;
    std::string message;
    std::chrono::nanoseconds started{0};
    bool open = false;
  };

  Signposter(std::string subsystem, std::string category, Clock& clock = systemClock());

  Interval beginInterval(std::string_view name, std::string_view message = {}) const;
  // Closes the interval (a closed or never opened one is ignored) and answers its duration.
  std::chrono::nanoseconds endInterval(Interval& interval, std::string_view message = {}) const;

 private:
  std::string subsystem_;
  std::string category_;
  Clock* clock_;
};

}  // namespace platform
