#include "core/files/ParallelSlices.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kivo::ParallelSlices {
namespace {

// Past eight threads a scan of the index's arrays is bound by memory, not by cores: more
// threads only add the cost of waking them and of sharing the bus.
constexpr unsigned mostThreads = 8;

class Pool {
 public:
  Pool() {
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    n = std::min(n, mostThreads);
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

  int size() const { return static_cast<int>(workers_.size()) + 1; }

  void run(int count, const std::function<void(int)>& work, int threads) {
    std::unique_lock busy(busy_, std::try_to_lock);
    const int helpers = std::min(threads - 1, static_cast<int>(workers_.size()));
    if (!busy.owns_lock() || helpers <= 0 || count <= 1) {
      for (int i = 0; i < count; ++i) work(i);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      work_ = &work;
      count_ = count;
      next_.store(0);
      seats_ = helpers;
      open_ = true;
      ++generation_;
    }
    // Only as many workers as there are seats are woken; the others sleep on.
    for (int i = 0; i < helpers; ++i) wake_.notify_one();
    take(work, count);
    std::unique_lock lock(mutex_);
    // No worker joins once the caller has finished its share; those that joined are waited for.
    open_ = false;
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
        wake_.wait(lock, [&] { return stopping_ || (open_ && seats_ > 0 && generation_ != seen); });
        if (stopping_) return;
        seen = generation_;
        --seats_;
        ++active_;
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
  int seats_ = 0;
  int active_ = 0;
  bool open_ = false;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

Pool& pool() {
  static Pool shared;
  return shared;
}

}  // namespace

void run(int count, const std::function<void(int)>& work, int threads) { pool().run(count, work, threads); }

int threadsFor(long long entries) {
  constexpr long long entriesPerThread = 50000;
  return static_cast<int>(std::clamp<long long>(entries / entriesPerThread, 1, pool().size()));
}

}  // namespace kivo::ParallelSlices
