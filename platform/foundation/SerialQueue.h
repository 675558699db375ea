#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Dispatch.h"

namespace platform {

// A labelled serial queue: one worker thread at a time runs its work in the order it was given.
// The worker starts when work arrives and ends once the queue has been empty, with nothing
// delayed, for `idleLifetime`, so that a queue at rest holds no thread. Delayed work follows real
// time (steady clock). Destroying the queue finishes the work already queued (delayed work not
// yet due is dropped) and joins the worker.
class SerialQueue final {
 public:
  using Work = std::function<void()>;

  explicit SerialQueue(std::string label, std::chrono::milliseconds idleLifetime = Dispatch::idleThreadLifetime);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const;

  void async(Work work);
  // Runs the work on the queue and waits for it. Called from the queue's own work, it runs
  // the work at once instead of waiting for itself forever.
  void sync(const Work& work);
  // Runs the work after `delay` unless the returned item is cancelled first.
  WorkItem after(std::chrono::nanoseconds delay, Work work);
  // Runs an item unless it was cancelled by the time its turn comes.
  void async(const WorkItem& item);

  // Whether the calling thread is this queue's worker, running its work.
  bool isCurrent() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
