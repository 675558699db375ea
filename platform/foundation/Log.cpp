/*
 * Carries log lines and timed intervals from their sources to one sink shared by the process.
 * Logger and Signposter ask logSink() for it at each write, so a sink installed later also gets
 * the entries of loggers made before it. sinkMutex guards only the pointer: the write runs after
 * it is released, on a shared_ptr copy that keeps the sink alive even if another thread replaces
 * it meanwhile.
 */
#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace platform {
namespace {

std::mutex sinkMutex;
// Gives a reference to the shared pointer itself, so sinkMutex must be held while it is used.
std::shared_ptr<LogSink>& installedSink() {
  static auto* sink = new std::shared_ptr<LogSink>();  // outlives every static logger
  return *sink;
}

bool debugWanted() {
  // Read once, at the first call: a later change of the variable has no effect. Being set is
  // enough, whatever the value.
  static const bool wanted = std::getenv("KIVO_LOG_DEBUG") != nullptr;
  return wanted;
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "notice";
}

void StandardErrorLogSink::write(const LogEntry& entry) {
  if (entry.level == LogLevel::debug && !debugWanted()) {
    return;
  }
  std::string line = fmt::format("{}:{} [{}] {}\n", entry.subsystem, entry.category,
                                 logLevelName(entry.level), entry.message);
  // One fwrite for the whole line, so that lines from several threads do not mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void StandardErrorLogSink::write(const SignpostEntry& entry) {
  if (!debugWanted()) {
    return;
  }
  std::string line = fmt::format("{}:{} [signpost] {} {:.3f} ms\n", entry.subsystem, entry.category, entry.name,
                                 std::chrono::duration<double, std::milli>(entry.duration).count());
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void MemoryLogSink::write(const LogEntry& entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
}

void MemoryLogSink::write(const SignpostEntry& entry) {
  std::lock_guard lock(mutex_);
  intervals_.push_back(entry);
}

std::vector<LogEntry> MemoryLogSink::entries() const {
  // The copy is made under the lock, so the caller can read it while other threads go on writing.
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<SignpostEntry> MemoryLogSink::intervals() const {
  std::lock_guard lock(mutex_);
  return intervals_;
}

std::vector<std::string> MemoryLogSink::messages(std::string_view category) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> messages;
  for (auto& entry : entries_) {
    // An empty category selects the messages of all categories.
    if (category.empty() || entry.category == category) {
      messages.push_back(entry.message);
    }
  }
  return messages;
}

void MemoryLogSink::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  intervals_.clear();
}

void setLogSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(sinkMutex);
  installedSink() = std::move(sink);
}

std::shared_ptr<LogSink> logSink() {
  std::lock_guard lock(sinkMutex);
  // Makes the default at first use, and again after setLogSink(nullptr).
  if (!installedSink()) {
    installedSink() = std::make_shared<StandardErrorLogSink>();
  }
  return installedSink();
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
  logSink()->write(LogEntry{subsystem_, category_, level, std::string(message)});
}

Signposter::Signposter(std::string subsystem, std::string category, Clock& clock)
    : subsystem_(std::move(subsystem)), category_(std::move(category)), clock_(&clock) {}

Signposter::Interval Signposter::beginInterval(std::string_view name, std::string_view message) const {
  return Interval{std::string(name), std::string(message), clock_->monotonic(), true};
}

std::chrono::nanoseconds Signposter::endInterval(Interval& interval, std::string_view message) const {
  if (!interval.open) {
    return std::chrono::nanoseconds::zero();
  }
  // Marked closed before the write, so a second call for this interval answers zero and writes
  // nothing.
  interval.open = false;
  auto duration = clock_->monotonic() - interval.started;
  logSink()->write(SignpostEntry{subsystem_, category_, interval.name, interval.message, std::string(message), duration});
  return duration;
}

}  // namespace platform
