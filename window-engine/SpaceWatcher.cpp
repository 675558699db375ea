/*
 * Registers one static callback with the window server for a fixed set of notice types and passes
 * each notice on to the latest watcher while it lives. make registers first and then records the
 * watcher in file-wide state under currentLock; notified reads that state, and stop removes the
 * callback and clears the record if it is its own.
 */
#include "window-engine/SpaceWatcher.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "window-engine/WindowServerCalls.h"

namespace vrel {

namespace {

constexpr std::array<std::uint32_t, 5> noticeTypes{1325, 1326, 1327, 1328, 1401};

std::mutex currentLock;
std::weak_ptr<SpaceWatcher> current;
// Needed besides the weak pointer, which has already expired when the destructor calls stop and
// could no longer tell whether this watcher holds the slot.
SpaceWatcher* currentRaw = nullptr;

}  // namespace

void SpaceWatcher::notified(std::uint32_t, void*, std::size_t, void*) {
  std::shared_ptr<SpaceWatcher> watcher;
  {
    std::lock_guard lock(currentLock);
    watcher = current.lock();
  }
  // Called without the lock, so a callback that stops or makes a watcher does not deadlock on
  // currentLock; the shared pointer keeps this one alive meanwhile.
  if (watcher && watcher->onChange_) watcher->onChange_();
}

std::shared_ptr<SpaceWatcher> SpaceWatcher::make(std::function<void()> onChange) {
  if (!WindowServerCalls::has(WindowServerCall::registerNotifyProc)) return nullptr;
  std::shared_ptr<SpaceWatcher> watcher(new SpaceWatcher(std::move(onChange)));
  auto& server = WindowServerCalls::server();
  for (auto type : noticeTypes) (void)server.registerNotifyProc(&SpaceWatcher::notified, type, nullptr);
  {
    std::lock_guard lock(currentLock);
    current = watcher;
    currentRaw = watcher.get();
  }
  watcher->registered_ = true;
  return watcher;
}

void SpaceWatcher::stop() {
  if (!registered_ || !WindowServerCalls::has(WindowServerCall::removeNotifyProc)) return;
  registered_ = false;
  auto& server = WindowServerCalls::server();
  for (auto type : noticeTypes) (void)server.removeNotifyProc(&SpaceWatcher::notified, type, nullptr);
  std::lock_guard lock(currentLock);
  if (currentRaw == this) {
    current.reset();
    currentRaw = nullptr;
  }
}

SpaceWatcher::~SpaceWatcher() { stop(); }

}  // namespace vrel
