#pragma once

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"

namespace platform::testing {

// A private runtime folder of the test's own, named to KIVO_RUNTIME_DIR for its duration, so
// that tests never meet each other's sockets.
class RuntimeFolder final {
 public:
  RuntimeFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("kivo-ipc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directory(path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    ::setenv("KIVO_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RuntimeFolder() {
    ::unsetenv("KIVO_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A forked process running `body`; its answer is the exit status. The child writes one byte
// on `ready` when it wants the parent to go on, and the pipe's other end tells the parent's
// run loop when the child has gone.
class Child {
 public:
  explicit Child(const std::function<int(int ready)>& body) {
    int readyPipe[2];
    if (::pipe(readyPipe) != 0) {
      std::abort();
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(readyPipe[0]);
      int code = body(readyPipe[1]);
      ::_exit(code);
    }
    ::close(readyPipe[1]);
    ready_ = readyPipe[0];
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    ::close(ready_);
  }

  pid_t pid() const { return pid_; }
  int readyDescriptor() const { return ready_; }

  // Blocks until the child signals readiness; false when it ended first.
  bool waitUntilReady() {
    char byte = 0;
    return ::read(ready_, &byte, 1) == 1;
  }

  // The exit code, or 128 + signal.
  int wait() {
    if (!exited_) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      exited_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return code_;
  }

  // Runs the loop until the child has ended (its end of the pipe closes and wakes the loop).
  int waitServing(RunLoop& loop) {
    bool hungUp = false;
    auto source = loop.watch(ready_, [&](unsigned) {
      char buffer[16];
      if (::read(ready_, buffer, sizeof buffer) <= 0) {
        hungUp = true;
      }
    });
    loop.runUntil([&] { return hungUp; }, std::chrono::seconds(20));
    loop.unwatch(source);
    return wait();
  }

  void signal(int number) { ::kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

inline void signalReady(int ready) {
  char byte = 1;
  [[maybe_unused]] auto written = ::write(ready, &byte, 1);
}

}  // namespace platform::testing
