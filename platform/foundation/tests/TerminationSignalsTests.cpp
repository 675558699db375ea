#include "platform/foundation/TerminationSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

bool blocked(int number) {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, number) == 1;
}

// The mask a plain posix_spawn started from a thread made after the signals were set up
// inherits. (What it ignores is the C library's business: its posix_spawn ignores its own two
// internal signals in the child unless told otherwise.)
std::string childSignalLines() {
  std::string text;
  std::thread([&] {
    int ends[2];
    if (::pipe(ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::string program = "/bin/grep", expression = "^SigBlk", file = "/proc/self/status";
    char* argv[] = {program.data(), expression.data(), file.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    char buffer[256];
    for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(count));
    ::close(ends[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }).join();
  return text;
}

}  // namespace

// Each of the three signals ends the loop; none is blocked meanwhile, even when the parent left
// it blocked, so threads and the programs they start, which a library may start without asking
// us, inherit nothing held back; and once the object is gone the default actions are back.
TEST(TerminationSignals, EachSignalStopsTheLoopWithoutBlockingAnything) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    sigset_t fromParent;
    sigemptyset(&fromParent);
    sigaddset(&fromParent, number);
    ::pthread_sigmask(SIG_BLOCK, &fromParent, nullptr);
    platform::RunLoop loop;
    {
      platform::TerminationSignals signals;
      EXPECT_FALSE(blocked(SIGINT) || blocked(SIGTERM) || blocked(SIGHUP));
      EXPECT_EQ(childSignalLines(), "SigBlk:\t0000000000000000\n");
      signals.stopOnSignal(loop);
      // Sent to the process, so whichever thread the kernel picks takes it.
      std::thread([number] { ::kill(::getpid(), number); }).join();
      bool stopped = false;
      loop.post([&] { stopped = true; });
      auto guard = loop.after(5s, [&] { loop.stop(); });
      auto started = std::chrono::steady_clock::now();
      loop.run();
      loop.cancel(guard);
      EXPECT_TRUE(stopped);
      EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "the signal did not stop the loop";
    }
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}
