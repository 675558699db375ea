#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using platform::ExitStatus;
namespace Process = platform::Process;

TEST(Process, CapturesOutputAndExitStatusWithoutAShell) {
  auto result = Process::run("sh", {"-c", "printf 'ud %s' \"$1\"; printf fejl >&2; exit 3", "sh", "a b; $(rm -rf /)"});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standardOutput, "ud a b; $(rm -rf /)");  // the argument reached it untouched
  EXPECT_EQ(result->standardError, "fejl");
  EXPECT_EQ(result->status, (ExitStatus{ExitStatus::Kind::exited, 3}));
  EXPECT_FALSE(result->timedOut);

  platform::ProcessOptions input;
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
  EXPECT_EQ(stubborn->standardOutput, "started\n");
}
