#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class RunLoop;

// A unit of work that can be cancelled before it runs: the handle of delayed work on a queue or
// a run loop. Copies share one item.
class WorkItem {
 public:
  WorkItem() = default;
  explicit WorkItem(std::function<void()> work);

  // Runs the work unless the item was cancelled (or has no work); answers whether it ran.
  bool perform() const;
  // After this the work never starts; work already running finishes.
  void cancel() const;
  bool isCancelled() const;
  explicit operator bool() const { return shared_ != nullptr; }

 private:
  struct Shared {
    std::function<void()> work;
    std::atomic<bool> cancelled{false};
  };
  std::shared_ptr<Shared> shared_;
};

namespace Dispatch {

// How long a worker thread (of the pool, of a serial queue) waits for more work before it ends;
// the next work starts another.
inline constexpr std::chrono::milliseconds idleThreadLifetime{10'000};

// Work for a loop's thread, after `delay` on the loop's clock, cancellable through the item.
WorkItem after(RunLoop& loop, std::chrono::nanoseconds delay, std::function<void()> work);

// Runs `body` once for every index in [0, iterations), spread over the machine's cores, and
// returns when all have finished. The calling thread takes a share of the work.
void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& body);

// Background work on a shared pool of worker threads, in no promised order.
void global(std::function<void()> work);

}  // namespace Dispatch
}  // namespace platform
