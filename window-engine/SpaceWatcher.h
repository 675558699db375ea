#pragma once

#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vrel {

// Tells its owner, on the thread that delivers the window server's notice, that the active Space
// (or the displays) may have changed. Only the newest watcher is told; a burst of notices gives a
// burst of calls, which the owner coalesces if it needs to.
class SpaceWatcher final {
 public:
  // None when the notices cannot be registered.
  static std::shared_ptr<SpaceWatcher> make(std::function<void()> onChange);
  ~SpaceWatcher();
  SpaceWatcher(const SpaceWatcher&) = delete;
  SpaceWatcher& operator=(const SpaceWatcher&) = delete;

  void stop();
  bool isRegistered() const { return registered_; }

 private:
  explicit SpaceWatcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
  static void notified(std::uint32_t type, void* data, std::size_t length, void* context);

  std::function<void()> onChange_;
  bool registered_ = false;
};

}  // namespace vrel
