/*
 * Hands gesture outcomes from the enqueuing thread to a worker that feeds them to the dragger one
 * at a time. Queue, flags and generation live in a shared State under one lock, and one signal
 * serves both the worker and waitUntilIdle. enqueue starts a worker on demand; stop ends it by
 * raising the generation, and a later enqueue starts the next.
 */
#include "window-engine/DragThread.h"

#include <pthread.h>

namespace vrel {

DragThread::DragThread(std::unique_ptr<WindowDragger> dragger) : state_(std::make_shared<State>()) {
  state_->dragger = std::move(dragger);
}

DragThread::~DragThread() {
  // Without the stop the worker would wait on its signal and the join would never return.
  stop();
  std::lock_guard lock(threadLock_);
  if (thread_.joinable()) {
    // A thread cannot join itself. Detached, the worker keeps State alive through its own shared
    // pointer until it returns.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

namespace {

// Each thread works for one generation: a stop ends it even when new outcomes (for the next
// thread) arrive before it wakes.
void work(const std::shared_ptr<DragThread::State>& s, std::uint64_t generation) {
  std::unique_lock lock(s->lock);
  for (;;) {
    s->signal.wait(lock, [&] { return !s->queue.empty() || s->generation != generation; });
    if (s->generation != generation) break;
    Outcome next = std::move(s->queue.front());
    s->queue.pop_front();
    // Set under the same lock as the pop, so waitUntilIdle cannot take an empty queue for idle
    // while this outcome is still being handled.
    s->handling = true;
    // The dragger runs unlocked, so enqueue and stop need not wait for a window to move.
    lock.unlock();
    s->dragger->handle(next);
    lock.lock();
    s->handling = false;
    s->signal.notify_all();
  }
  s->signal.notify_all();
}

}  // namespace

void DragThread::enqueue(const Outcome& outcome) {
  bool start = false;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(state_->lock);
    auto& q = state_->queue;
    if (std::holds_alternative<GestureRecognizer::Move>(outcome) && !q.empty() &&
        std::holds_alternative<GestureRecognizer::Move>(q.back())) {
      // Only neighbours merge: Move, Move leaves the second alone, while Move, Disarm, Move keeps
      // all three in order.
      q.back() = outcome;
    } else {
      q.push_back(outcome);
    }
    if (!state_->running) {
      state_->running = true;
      start = true;
      // Read under the lock together with the running flag, so a stop that comes before the thread
      // even starts still ends it.
      generation = state_->generation;
    }
  }
  if (start) {
    std::lock_guard lock(threadLock_);
    // A thread that was told to end before is finishing its last outcome; it ends on its own.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([s = state_, generation] {
      pthread_setname_np(pthread_self(), "dk.olvesk.vrel.");
      work(s, generation);
    });
  }
  state_->signal.notify_all();
}

void DragThread::stop() {
  std::lock_guard lock(state_->lock);
  state_->running = false;
  // The worker compares this number with its own, so setting running again for a successor cannot
  // revive it.
  ++state_->generation;
  state_->queue.clear();
  state_->signal.notify_all();
}

bool DragThread::isRunning() const {
  std::lock_guard lock(state_->lock);
  return state_->running;
}

bool DragThread::waitUntilIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->lock);
  return state_->signal.wait_for(lock, timeout, [&] { return state_->queue.empty() && !state_->handling; });
}

}  // namespace vrel

namespace vrel {

std::size_t DragThread::queuedCount() const {
  std::lock_guard lock(state_->lock);
  return state_->queue.size();
}

}  // namespace vrel
