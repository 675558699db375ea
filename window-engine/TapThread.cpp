/*
 * Runs a run loop on a thread of its own and carries the handshakes for starting and ending it.
 * runLoop_, guarded by mutex_, is the sign that the thread takes work: start sets it once the loop
 * exists, and stop clears it before posting the shutdown block. The loop object lives on the
 * thread's stack, so the pointer must not be used after the thread ends.
 */
#include "window-engine/TapThread.h"

#include <pthread.h>

#include <future>
#include <semaphore>
#include <utility>

namespace vrel {

void TapThread::start(std::vector<std::shared_ptr<EventTap>> taps) {
  std::unique_lock lock(mutex_);
  if (thread_.joinable()) return;
  taps_ = std::move(taps);
  std::binary_semaphore ready(0);
  platform::RunLoop* loop = nullptr;
  // The thread's own copy keeps the taps alive until it ends, whatever happens to taps_.
  auto hosted = taps_;
  thread_ = std::thread([&ready, &loop, hosted, name = name_] {
    // Thread names are cut at 15 characters by the kernel.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    platform::RunLoop own;
    for (const auto& tap : hosted) tap->addSource(own);
    loop = &own;
    ready.release();
    own.run();
  });
  ready.acquire();
  runLoop_ = loop;
}

bool TapThread::perform(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  if (!runLoop_) return false;
  runLoop_->post(std::move(block));
  return true;
}

void TapThread::stop() {
  platform::RunLoop* loop = nullptr;
  std::vector<std::shared_ptr<EventTap>> taps;
  {
    // From here on perform answers false, so nothing more reaches the loop that is ending.
    std::lock_guard lock(mutex_);
    if (!runLoop_) return;
    loop = std::exchange(runLoop_, nullptr);
    taps = std::move(taps_);
    taps_.clear();
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // The block borrows locals of stop by reference, which holds because stop waits for it and joins
  // the thread before returning.
  loop->post([&taps, loop, &done] {
    for (const auto& tap : taps) {
      tap->setEnabled(false);
      tap->invalidate();
    }
    loop->stop();
    done.set_value();
  });
  finished.wait();
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread();
}

bool TapThread::hasRunLoop() const {
  std::lock_guard lock(mutex_);
  return runLoop_ != nullptr;
}

bool TapThread::isCurrent() const {
  std::lock_guard lock(mutex_);
  return runLoop_ != nullptr && runLoop_->isCurrent();
}

TapThread::~TapThread() { stop(); }

}  // namespace vrel
