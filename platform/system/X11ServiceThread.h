#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/foundation/RunLoop.h"
#include "platform/x11/X11Connection.h"

namespace platform {

// A thread of its own with a connection of its own to the X server, for a system area whose X
// work must go on whatever the main thread is doing: serving the clipboard to other programs,
// answering a grabbed key while the keyboard waits, typing synthetic keys for another thread.
// Everything on the connection happens on this thread; other threads hand it work.
class X11ServiceThread final {
 public:
  // None when the display cannot be opened (the log says why).
  static std::unique_ptr<X11ServiceThread> start(const std::string& displayName, std::string name);
  ~X11ServiceThread();
  X11ServiceThread(const X11ServiceThread&) = delete;
  X11ServiceThread& operator=(const X11ServiceThread&) = delete;

  X11Connection& connection() { return *connection_; }
  RunLoop& loop() { return loop_; }
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  void post(std::function<void()> work) { loop_.post(std::move(work)); }
  // Runs `work` on the thread and answers its result; on the thread itself it runs at once.
  template <class Work>
  auto perform(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if (isCurrent()) return work();
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
    auto answer = task->get_future();
    loop_.post([task] { (*task)(); });
    return answer.get();
  }

 private:
  X11ServiceThread() = default;

  std::string name_;
  RunLoop loop_;
  std::unique_ptr<X11Connection> connection_;
  std::thread thread_;
};

}  // namespace platform
