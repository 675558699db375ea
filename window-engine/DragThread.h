#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "window-engine/WindowDragger.h"

namespace vrel {

// The ordered queue of gesture outcomes in front of the window dragger, and the thread
// "dk.olvesk.vrel.drag" that works it off. Pointer moves that arrive faster than windows move
// merge at the tail, so the window always goes to the newest pointer position; nothing else is
// dropped or reordered.
class DragThread final {
 public:
  explicit DragThread(std::unique_ptr<WindowDragger> dragger);
  ~DragThread();
  DragThread(const DragThread&) = delete;
  DragThread& operator=(const DragThread&) = delete;

  // From the gesture tap thread; starts the drag thread when it is not running.
  void enqueue(const Outcome& outcome);
  // Empties the queue and lets the thread end after the outcome it handles now; does not wait.
  void stop();

  bool isRunning() const;
  // Waits until every queued outcome is handled (tests and benchmarks); false on time-out.
  bool waitUntilIdle(std::chrono::milliseconds timeout) const;
  // Outcomes waiting behind the one being handled.
  std::size_t queuedCount() const;

  struct State {
    std::unique_ptr<WindowDragger> dragger;
    mutable std::mutex lock;
    mutable std::condition_variable signal;
    std::deque<Outcome> queue;
    bool running = false;
    bool handling = false;
    std::uint64_t generation = 0;
  };

 private:
  std::shared_ptr<State> state_;
  std::mutex threadLock_;
  std::thread thread_;
};

}  // namespace vrel
