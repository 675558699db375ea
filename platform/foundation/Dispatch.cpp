#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

WorkItem::WorkItem(std::function<void()> work) : shared_(std::make_shared<Shared>()) {
  shared_->work = std::move(work);
}

bool WorkItem::perform() const {
  if (!shared_ || shared_->cancelled || !shared_->work) {
    return false;
  }
  shared_->work();
  return true;
}

void WorkItem::cancel() const {
  if (shared_) {
    shared_->cancelled = true;
  }
}

bool WorkItem::isCancelled() const { return shared_ && shared_->cancelled; }

namespace Dispatch {
namespace {

// The shared background pool. It is never destroyed: its threads may still be finishing work
// while the process exits. Threads start as work arrives, up to one per core, and end when they
// have had nothing to do for a while: a launcher at rest keeps none, instead of a core's worth of
// idle threads, their stacks and their allocator arenas for the life of the process.
class Pool {
 public:
  Pool() : limit_(std::max(2u, std::thread::hardware_concurrency())) {}

  void add(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      // More work waiting than threads waiting for it: another thread, while there is room.
      if (queue_.size() > idle_ && threads_ < limit_) {
        ++threads_;
        std::thread([this] { serve(); }).detach();
      }
    }
    ready_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        ++idle_;
        bool woken = ready_.wait_for(lock, idleThreadLifetime, [this] { return !queue_.empty(); });
        --idle_;
        if (!woken) {
          --threads_;
          return;
        }
      }
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      // Whatever the work captured goes before the lock is taken again.
      work = nullptr;
      lock.lock();
    }
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace

WorkItem after(RunLoop& loop, std::chrono::nanoseconds delay, std::function<void()> work) {
  WorkItem item(std::move(work));
  loop.after(delay, [item] { item.perform(); });
  return item;
}

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& body) {
  if (iterations == 0) {
    return;
  }
  std::size_t threads = std::min<std::size_t>(iterations, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  auto share = [&] {
    for (std::size_t index = next++; index < iterations; index = next++) {
      body(index);
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t i = 1; i < threads; ++i) {
    helpers.emplace_back(share);
  }
  share();
  for (auto& helper : helpers) {
    helper.join();
  }
}

void global(std::function<void()> work) {
  static Pool* pool = new Pool;
  pool->add(std::move(work));
}

}  // namespace Dispatch
}  // namespace platform
