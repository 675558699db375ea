/*
 * Tracks keep-awake assertions from creation to release. A creation with a positive time-out also
 * starts a main queue timer, and whichever comes first, the caller's release or the timer, moves
 * the id from the held table to the released list. The mutex covers the tables, including the
 * timer callback's access.
 */
#include "platform/system/SimulatedPowerAssertions.h"

#include <chrono>

namespace platform {

namespace {
bool knownType(std::string_view type) {
  return type == PowerAssertionType::preventUserIdleDisplaySleep ||
         type == PowerAssertionType::preventUserIdleSystemSleep || type == PowerAssertionType::preventDiskIdle;
}
}  // namespace

SimulatedPowerAssertions::~SimulatedPowerAssertions() {
  // The timer callbacks use this object, so pending ones are cancelled before it goes away.
  for (const auto& [id, timer] : timers_) timer.first->cancel(timer.second);
}

std::expected<PowerAssertionID, std::int32_t> SimulatedPowerAssertions::create(const PowerAssertionRequest& request) {
  std::lock_guard lock(mutex_);
  if (!knownType(request.type) || request.name.empty()) return std::unexpected(PowerAssertionStatus::badArgument);
  if (failure_) {
    // With failAfter(2, s) the counter goes 2, 1, 0 over two successes, and the third creation
    // fails with s and clears the setting. Requests refused for bad arguments do not count.
    if (failure_->first == 0) {
      auto status = failure_->second;
      failure_.reset();
      return std::unexpected(status);
    }
    --failure_->first;
  }
  PowerAssertionID id = next_++;
  held_[id] = request;
  if (request.timeoutSeconds > 0) {
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(request.timeoutSeconds));
    RunLoop& loop = mainQueue();
    // The mutex is still held while the timer is set, so even a timer that fires at once waits
    // until its entry is stored.
    timers_[id] = {&loop, loop.after(delay, [this, id] {
      std::lock_guard lock(mutex_);
      timers_.erase(id);
      if (held_.erase(id) != 0) released_.push_back(id);
    })};
  }
  return id;
}

std::int32_t SimulatedPowerAssertions::release(PowerAssertionID id) {
  std::lock_guard lock(mutex_);
  if (held_.erase(id) == 0) return PowerAssertionStatus::notFound;
  if (auto timer = timers_.find(id); timer != timers_.end()) {
    timer->second.first->cancel(timer->second.second);
    timers_.erase(timer);
  }
  released_.push_back(id);
  return PowerAssertionStatus::success;
}

void SimulatedPowerAssertions::failAfter(std::size_t successes, std::int32_t status) {
  std::lock_guard lock(mutex_);
  failure_ = std::pair{successes, status};
}

std::map<PowerAssertionID, PowerAssertionRequest> SimulatedPowerAssertions::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::vector<PowerAssertionID> SimulatedPowerAssertions::released() const {
  std::lock_guard lock(mutex_);
  return released_;
}

}  // namespace platform
