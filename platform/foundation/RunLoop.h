#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Clock.h"

namespace platform {

// A run loop: posted work, timers and file-descriptor sources, served on the thread that runs
// it. The main queue of each program is one; tests make their own on a ManualClock and drain
// it by hand. Every method but run/runUntil may be called from any thread.
class RunLoop {
 public:
  using Work = std::function<void()>;
  using TimerId = std::uint64_t;
  using SourceId = std::uint64_t;
  enum class Readiness : unsigned { readable = 1, writable = 2, hangup = 4 };

  // With the system clock timers follow real time; with a ManualClock they fire only as the
  // clock is advanced and the loop is drained.
  explicit RunLoop(Clock& clock = systemClock());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  void post(Work work);
  // Runs once, after `delay`; cancel() before then and it never runs.
  TimerId after(std::chrono::nanoseconds delay, Work work);
  // Runs every `interval`, first after one interval, until cancelled.
  TimerId every(std::chrono::nanoseconds interval, Work work);
  void cancel(TimerId timer);

  // Calls `ready` on this loop whenever the descriptor is readable (or hung up).
  SourceId watch(int fileDescriptor, std::function<void(unsigned readiness)> ready);
  void unwatch(SourceId source);

  // Serves work, due timers and ready sources until `done` answers true or `timeout` passes
  // (measured on the loop's clock). Answers whether `done` became true.
  //
  // On a ManualClock real time never moves the loop's clock, so waiting for a timer would last
  // forever: the loop serves whatever is ready, waits at most `manualIdleGrace` of real time for
  // a posted item or a ready descriptor (another thread's reply), and answers false as soon as
  // such a wait brings nothing and the clock has not moved. Work that advances the clock lets
  // timers fall due and the time-out pass, exactly as real time would.
  bool runUntil(const std::function<bool()>& done, std::chrono::nanoseconds timeout);
  static constexpr std::chrono::milliseconds manualIdleGrace{50};
  // Serves until stop() is called. On a ManualClock it notices another thread's advance of the
  // clock within `manualIdleGrace`.
  void run();
  void stop();
  // Serves what is ready now without waiting (posted work, due timers, ready sources);
  // answers how many items ran. Tests call this after advancing a ManualClock.
  std::size_t drain();

  // Whether the calling thread is running this loop; while no thread runs it, whether the
  // calling thread is its home (the thread that made it; the process's main thread for the
  // default main queue), so main-thread code before the loop starts counts as on it.
  bool isCurrent() const;

  Clock& clock() const;

 private:
  friend RunLoop& mainQueue();
  struct State;
  std::unique_ptr<State> state_;
};

// The program's main queue. Tests may install their own loop for the duration of a test.
RunLoop& mainQueue();
void setMainQueue(RunLoop* loop);  // null restores the default

}  // namespace platform
