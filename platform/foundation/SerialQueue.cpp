#include "platform/foundation/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {
// The queue whose work the calling thread runs, if any.
thread_local const void* servedQueue = nullptr;
}  // namespace

struct SerialQueue::State : std::enable_shared_from_this<SerialQueue::State> {
  using SteadyTime = std::chrono::steady_clock::time_point;

  std::string label;
  std::chrono::milliseconds idleLifetime;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Work> queue;
  std::multimap<SteadyTime, WorkItem> delayed;
  bool stopping = false;
  // A worker serves the queue; once it clears this (under the lock) it takes the lock no more.
  bool serving = false;
  std::thread worker;

  // With the lock held: a worker will see what was just queued.
  void wake() {
    if (serving || stopping) return;
    // The last worker has left for good; it may still be on its way out.
    if (worker.joinable()) worker.join();
    serving = true;
    // The worker shares the state: a queue destroyed by its own work goes, and its worker
    // finishes with the state still there.
    worker = std::thread([self = shared_from_this()] { self->serve(); });
  }

  void serve() {
    servedQueue = this;
    std::unique_lock lock(mutex);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      while (!delayed.empty() && delayed.begin()->first <= now) {
        WorkItem item = delayed.begin()->second;
        delayed.erase(delayed.begin());
        queue.push_back([item] { item.perform(); });
      }
      if (!queue.empty()) {
        Work work = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
        continue;
      }
      if (stopping) break;
      if (delayed.empty()) {
        bool woken = changed.wait_for(lock, idleLifetime, [this] { return !queue.empty() || !delayed.empty() || stopping; });
        if (!woken) break;
      } else {
        // A copy: the destructor may clear the map while we wait, and the wait reads its
        // deadline again when it wakes.
        const auto deadline = delayed.begin()->first;
        changed.wait_until(lock, deadline);
      }
    }
    serving = false;
    servedQueue = nullptr;
  }
};

SerialQueue::SerialQueue(std::string label, std::chrono::milliseconds idleLifetime) : state_(std::make_shared<State>()) {
  state_->label = std::move(label);
  state_->idleLifetime = idleLifetime;
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->delayed.clear();
  }
  state_->changed.notify_all();
  if (!state_->worker.joinable()) return;
  if (isCurrent()) {
    state_->worker.detach();  // destroyed by its own work: nothing may wait for itself
  } else {
    state_->worker.join();
  }
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::async(Work work) {
  {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(work));
    state_->wake();
  }
  state_->changed.notify_all();
}

void SerialQueue::async(const WorkItem& item) {
  async([item] { item.perform(); });
}

void SerialQueue::sync(const Work& work) {
  if (isCurrent()) {
    work();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  async([&] {
    work();
    std::lock_guard lock(doneMutex);
    done = true;
    doneChanged.notify_all();
  });
  std::unique_lock lock(doneMutex);
  doneChanged.wait(lock, [&] { return done; });
}

WorkItem SerialQueue::after(std::chrono::nanoseconds delay, Work work) {
  WorkItem item(std::move(work));
  {
    std::lock_guard lock(state_->mutex);
    auto due = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
    state_->delayed.emplace(due, item);
    state_->wake();
  }
  state_->changed.notify_all();
  return item;
}

bool SerialQueue::isCurrent() const { return servedQueue == state_.get(); }

}  // namespace platform
