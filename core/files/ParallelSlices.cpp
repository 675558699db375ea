#include "core/files/ParallelSlices.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kivo::ParallelSlices {
namespace {

class Pool {
 public:
  Pool() {
    // Past eight threads a scan of the index's arrays is bound by memory, not by cores: more
    // threads only add the cost of waking them and of sharing the bus.
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    n = std::min(n, 8u);
    for (unsigned i = 1; i < n; ++i) workers_.emplace_back([this] { serve(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void run(int count, const std::function<void(int)>& work) {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy.owns_lock() || workers_.empty()) {
      for (int i = 0; i < count; ++i) work(i);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      work_ = &work;
      count_ = count;
      next_.store(0);
      active_ = static_cast<int>(workers_.size());
      ++generation_;
    }
    wake_.notify_all();
    take(work, count);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return active_ == 0; });
    work_ = nullptr;
  }

 private:
  void take(const std::function<void(int)>& work, int count) {
    for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) work(i);
  }

  void serve() {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* work;
      int count;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        work = work_;
        count = count_;
      }
      take(*work, count);
      {
        std::lock_guard lock(mutex_);
        if (--active_ == 0) done_.notify_one();
      }
    }
  }

  std::vector<std::thread> workers_;
  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* work_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int active_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

}  // namespace

void run(int count, const std::function<void(int)>& work) {
  static Pool pool;
  pool.run(count, work);
}

}  // namespace kivo::ParallelSlices
