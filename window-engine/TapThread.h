#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "window-engine/EventTap.h"

namespace vrel {

// A named thread with a run loop of its own that hosts event taps and runs blocks handed to it.
// start and stop block their caller until the thread answers, so they are never called on the
// thread itself.
class TapThread final {
 public:
  explicit TapThread(std::string name) : name_(std::move(name)) {}
  ~TapThread();
  TapThread(const TapThread&) = delete;
  TapThread& operator=(const TapThread&) = delete;

  const std::string& name() const { return name_; }

  // Returns once the loop runs with every tap's source added; a second start while the thread
  // exists does nothing (the new taps are ignored).
  void start(std::vector<std::shared_ptr<EventTap>> taps);
  // Runs the block on the thread, later; false (and the block dropped) when it has no loop.
  bool perform(std::function<void()> block);
  // Switches the taps off and invalidates them on the thread, ends it and forgets them.
  void stop();
  bool hasRunLoop() const;
  // Whether the calling thread is this one.
  bool isCurrent() const;

 private:
  std::string name_;
  mutable std::mutex mutex_;
  std::thread thread_;
  platform::RunLoop* runLoop_ = nullptr;
  std::vector<std::shared_ptr<EventTap>> taps_;
};

}  // namespace vrel
