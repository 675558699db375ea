/*
 * Runs real programs to check what Process promises: arguments passed without a shell, captured
 * output, typed failures, time-outs, and a clean signal state in the child. The last test compares
 * three ways of starting a program, Process::run, posix_spawn and fork with exec, by letting grep
 * print its own signal masks.
 */
#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;
using platform::ExitStatus;
namespace Process = platform::Process;

TEST(Process, CapturesOutputAndExitStatusWithoutAShell) {
  // After the script, sh takes the next argument as $0 and the one after as $1, hence the extra
  // "sh".
  auto result = Process::run("sh", {"-c", "printf 'ud %s' \"$1\"; printf fejl >&2; exit 3", "sh", "a b; $(rm -rf /)"});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standardOutput, "ud a b; $(rm -rf /)");  // the argument reached it untouched
  EXPECT_EQ(result->standardError, "fejl");
  EXPECT_EQ(result->status, (ExitStatus{ExitStatus::Kind::exited, 3}));
  EXPECT_FALSE(result->timedOut);

  platform::ProcessOptions input;
  // cat writes while it is still being fed, so input and output must be served together; writing
  // all the input first would leave both sides waiting on full pipes.
  input.standardInput = std::string(200000, 'x');  // more than a pipe holds at once
  auto echoed = Process::run("/bin/cat", {}, input);
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(echoed->standardOutput.size(), 200000u);
  EXPECT_TRUE(echoed->status.succeeded());
}

TEST(Process, AProgramThatIsNotThereIsATypedFailure) {
  auto result = Process::run("/nonexistent/kivo-helper", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, platform::ProcessFailure::Kind::notFound);
}

TEST(Process, OutlivingTheTimeOutEndsInTerminationThenAKill) {
  // SIGTERM is due after 100 ms and SIGKILL 100 ms later, far below the 30 seconds the programs
  // would sleep.
  platform::ProcessOptions options;
  options.timeout = 100ms;
  options.killGrace = 100ms;

  auto polite = Process::run("sleep", {"30"}, options);
  ASSERT_TRUE(polite.has_value());
  EXPECT_TRUE(polite->timedOut);
  EXPECT_EQ(polite->status, (ExitStatus{ExitStatus::Kind::signalled, SIGTERM}));

  // One that ignores SIGTERM is killed; its own child, in the same group, goes with it.
  auto stubborn = Process::run("sh", {"-c", "trap '' TERM; echo started; sleep 30; echo never"}, options);
  ASSERT_TRUE(stubborn.has_value());
  EXPECT_TRUE(stubborn->timedOut);
  EXPECT_EQ(stubborn->status, (ExitStatus{ExitStatus::Kind::signalled, SIGKILL}));
  // Output written before the kill is kept.
  EXPECT_EQ(stubborn->standardOutput, "started\n");
}

namespace {

// The "SigBlk" and "SigIgn" lines of a started grep's own status.
std::string signalLinesOfStartedProgram(const std::function<pid_t(int output, char** argv)>& start) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  std::string program = "/bin/grep", pattern = "-E", expression = "^Sig(Blk|Ign)", file = "/proc/self/status";
  char* argv[] = {program.data(), pattern.data(), expression.data(), file.data(), nullptr};
  pid_t pid = start(ends[1], argv);
  ::close(ends[1]);
  std::string text;
  char buffer[256];
  // read returns 0 only when no write end is open any more, so the parent's own copy has to be
  // closed before this loop or it would never end.
  for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(count));
  ::close(ends[0]);
  // With a pid of -1 waitpid would wait for any child of the process.
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return text;
}

}  // namespace

// A program started from a thread that holds signals back, in a process that ignores one, starts
// as from a shell: nothing blocked, nothing ignored. Every way we start programs gives it that.
TEST(Process, ProgramsStartWithNoSignalBlockedOrIgnored) {
  // grep reads /proc/self/status, so the lines show the state it has after exec. Blocked and
  // ignored signals both survive exec, which is why they need clearing.
  const std::string clean = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
  std::string run, spawned, forked;
  // The signal mask belongs to a thread, so blocking here leaves the test's own thread alone.
  // Ignoring SIGUSR2 affects the whole process and is undone before the thread ends.
  std::thread([&] {
    sigset_t held;
    sigemptyset(&held);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&held, number);
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR2, &ignore, &previous);

    auto result = Process::run("/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"});
    run = result ? result->standardOutput : "did not run";
    spawned = signalLinesOfStartedProgram([](int output, char** argv) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      // setflags replaces the whole set of flags, so it comes before the helper; afterwards it
      // would drop any flags the helper had set.
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      Process::startWithDefaultSignals(attributes);
      pid_t pid = -1;
      if (::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ) != 0) pid = -1;
      posix_spawnattr_destroy(&attributes);
      posix_spawn_file_actions_destroy(&actions);
      return pid;
    });
    forked = signalLinesOfStartedProgram([](int output, char** argv) {
      pid_t pid = ::fork();
      if (pid == 0) {
        // This runs in the child, before exec, so the parent keeps its own signal state.
        Process::resetSignalsInChild();
        ::dup2(output, STDOUT_FILENO);
        ::execv(argv[0], argv);
        ::_exit(127);
      }
      return pid;
    });
    ::sigaction(SIGUSR2, &previous, nullptr);
  }).join();
  EXPECT_EQ(run, clean);
  EXPECT_EQ(spawned, clean);
  EXPECT_EQ(forked, clean);
}
