#include "platform/foundation/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

struct SerialQueue::State {
  using SteadyTime = std::chrono::steady_clock::time_point;

  std::string label;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Work> queue;
  std::multimap<SteadyTime, WorkItem> delayed;
  bool stopping = false;
  std::thread worker;

  void serve() {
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
        lock.lock();
        continue;
      }
      if (stopping) {
        return;
      }
      if (delayed.empty()) {
        changed.wait(lock);
      } else {
        // A copy: the destructor may clear the map while we wait, and the wait reads its
        // deadline again when it wakes.
        const auto deadline = delayed.begin()->first;
        changed.wait_until(lock, deadline);
      }
    }
  }
};

SerialQueue::SerialQueue(std::string label) : state_(std::make_unique<State>()) {
  state_->label = std::move(label);
  state_->worker = std::thread([state = state_.get()] { state->serve(); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->delayed.clear();
  }
  state_->changed.notify_all();
  if (state_->worker.get_id() == std::this_thread::get_id()) {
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
  }
  state_->changed.notify_all();
  return item;
}

bool SerialQueue::isCurrent() const { return state_->worker.get_id() == std::this_thread::get_id(); }

}  // namespace platform
