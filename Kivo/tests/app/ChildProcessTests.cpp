/*
 * Runs real child processes and checks what comes back from them: output, kind of ending, status
 * and environment. Shell scripts go through ChildProcess::runTask with a time limit and return an
 * optional ending, which is empty when the launch itself fails. The last test starts the built
 * program through platform::Process instead and compares its exit status and standard output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Kivo/app/ChildProcess.h"
#include "Kivo/app/KivoMain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

const platform::Logger testLog("dk.brenvald.kivo", "containers");

// No environment is given here; the environment test builds its own task to pass one.
ChildProcess::Task shell(const std::string& script) { return {"/bin/sh", {"-c", script}, std::nullopt}; }

TEST(ChildProcessTests, ReadsTheOutputAndReportsTheEnding) {
  auto ending = ChildProcess::runTask(shell("printf hello; exit 3"), 5s, testLog);
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->output, "hello");
  EXPECT_EQ(ending->reason, ChildProcess::Ending::Reason::exit);
  EXPECT_EQ(ending->status, 3);
  EXPECT_GT(ending->milliseconds, 0);
}

TEST(ChildProcessTests, AChildThatIgnoresTerminationOrLeavesAGrandchildDoesNotHoldTheCaller) {
  struct Case {
    const char* name;
    const char* script;
  };
  // In the first script the shell ignores TERM and loops forever, so a polite request can't end
  // it. In the second the shell can be ended, but its background subshell ignores TERM and keeps
  // the inherited output pipe open for 30 s, so waiting for end of file would hold the caller that
  // long.
  for (auto [name, script] : {Case{"ignores the polite signal", "trap '' TERM; printf early; while :; do sleep 0.05; done"},
                              Case{"grandchild holds the pipe", "printf early; (trap '' TERM; sleep 30) & wait"}}) {
    auto start = std::chrono::steady_clock::now();
    auto ending = ChildProcess::runTask(shell(script), 200ms, testLog);
    auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(ending) << name;
    EXPECT_EQ(ending->reason, ChildProcess::Ending::Reason::uncaughtSignal) << name;
    EXPECT_EQ(ending->output, "early") << name;
    // 5 s leaves a slow machine room above the 200 ms limit, yet is well below the grandchild's 30
    // s sleep.
    EXPECT_LT(waited, 5s) << name;
  }
}

TEST(ChildProcessTests, ALaunchThatFailsIsLoggedAndGivesNothing) {
  auto sink = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(sink);
  auto ending = ChildProcess::runTask({"/nonexistent/program", {}, std::nullopt}, 1s, testLog);
  // Reset before the checks, because a failing ASSERT_EQ returns from the test at once and would
  // leave the sink installed.
  platform::setLogSink(nullptr);
  EXPECT_FALSE(ending);
  ASSERT_EQ(sink->messages("containers").size(), 1u);
  EXPECT_TRUE(sink->messages("containers")[0].starts_with("Underprocessen kunne ikke startes: "));
}

TEST(ChildProcessTests, TheChildSeesOnlyItsOwnEnvironment) {
  ::setenv("KIVO_PARENT_ONLY", "1", 1);
  auto ending = ChildProcess::runTask({"/usr/bin/env", {}, ChildProcess::childEnvironment()}, 5s, testLog);
  ::unsetenv("KIVO_PARENT_ONLY");
  ASSERT_TRUE(ending);
  // The whole text is compared, so an extra variable, a missing one or another order fails. HOME
  // must be set where the tests run.
  std::string expected = "HOME=" + std::string(std::getenv("HOME")) + "\nMallocLargeCache=0\nKIVO_CHILD_PROCESS=1\n";
  EXPECT_EQ(ending->output, expected);
}

// The built program, as a child of the test: its job flags and its refusal.
TEST(KivoEntryTests, ChildRolesAndTheChildMark) {
  std::string kivo = KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int status;
    std::string output;
  };
  const std::vector<std::string> child = {"KIVO_CHILD_PROCESS=1", "MallocLargeCache=0", "HOME=/tmp"};
  for (const auto& c : {
           Case{{"--kivo-container-names"}, child, 0, "{}"},
           Case{{"--kivo-container-names", "com~apple~Notes"}, child, 0, R"({"com~apple~Notes":"com~apple~Notes"})"},
           // A flag that is not the first argument is no job: the marked process refuses to start.
           Case{{"x", "--kivo-container-names"}, child, childWithoutJobStatus, ""},
           Case{{}, child, childWithoutJobStatus, ""},
       }) {
    platform::ProcessOptions options;
    options.timeout = 20s;
    options.environment = c.environment;
    // The child's environment is spelled out in full, so the leak checker's settings from the test
    // run have to be appended by hand.
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) options.environment->push_back(std::string("LSAN_OPTIONS=") + lsan);
    auto result = platform::Process::run(kivo, c.arguments, options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status.code, c.status) << c.arguments.size();
    EXPECT_EQ(result->standardOutput, c.output);
  }
}

}  // namespace
}  // namespace kivo
