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
// while the process exits.
class Pool {
 public:
  Pool() {
    unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      std::thread([this] { serve(); }).detach();
    }
  }

  void add(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

 private:
  void serve() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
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
