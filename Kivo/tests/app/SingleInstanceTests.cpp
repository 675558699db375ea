#include "Kivo/app/SingleInstance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/RunLoop.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Homes of the test's own: each a runtime folder and a data folder, as the fixture homes of
// Kivo's program tests have them.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    root_ = fs::temp_directory_path() / ("kivo-instance-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  SingleInstance::Places places(const std::string& runtime, const std::string& data) {
    fs::create_directories(root_ / runtime);
    fs::permissions(root_ / runtime, fs::perms::owner_all);
    return {root_ / runtime, root_ / data / "dk.brenvald.kivo"};
  }
  auto claim(const SingleInstance::Places& where, int& reopened) {
    return SingleInstance::claim(where, [&reopened] { ++reopened; },
                                 {.loop = &loop_, .answerTimeout = 2000ms, .lockWait = 0ms});
  }

  fs::path root_;
  platform::RunLoop loop_;
};

// A second start reaches the Kivo that holds either key, ends, and the running one reopens;
// Kivos of other homes run beside it.
TEST_F(SingleInstanceTest, ASecondStartOfTheSameStoresReopensTheRunningKivo) {
  struct Case {
    std::string name;
    std::string runtime, data;  // the second start's folders; the first has "run-a" and "data-a"
    bool reaches;
  };
  for (const Case& c : {Case{"the same folders", "run-a", "data-a", true},
                        Case{"the same data, another runtime folder", "run-b", "data-a", true},
                        Case{"another home's data, the same runtime folder", "run-a", "data-b", true},
                        Case{"another home", "run-b", "data-b", false}}) {
    SCOPED_TRACE(c.name);
    int firstReopened = 0, secondReopened = 0;
    auto first = claim(places("run-a", "data-a"), firstReopened);
    ASSERT_TRUE(first);
    auto second = claim(places(c.runtime, c.data), secondReopened);
    if (c.reaches) {
      ASSERT_FALSE(second);
      EXPECT_EQ(second.error(), SingleInstance::Refusal::reopened);
      EXPECT_TRUE(loop_.runUntil([&] { return firstReopened == 1; }, 2s));
    } else {
      EXPECT_TRUE(second);
      loop_.drain();
      EXPECT_EQ(firstReopened, 0);
    }
    EXPECT_EQ(secondReopened, 0);
  }
}

// The keys go with their holder: the next start after an end, or a death, runs.
TEST_F(SingleInstanceTest, TheNextStartAfterTheEndRuns) {
  int reopened = 0;
  auto where = places("run", "data");
  {
    auto first = claim(where, reopened);
    ASSERT_TRUE(first);
  }
  auto next = claim(where, reopened);
  EXPECT_TRUE(next);
  EXPECT_EQ(reopened, 0);
}

// A holder of the stores that cannot be reached is no reason to run beside it: the start ends
// with a failure instead.
TEST_F(SingleInstanceTest, AStoresHolderThatDoesNotAnswerIsNotJoined) {
  auto where = places("run", "data");
  fs::create_directories(where.data);
  for (std::string written : {std::string(), (root_ / "run-gone" / "dk.brenvald.kivo.instance").string()}) {
    SCOPED_TRACE(written);
    int holder = ::open((where.data / "instance.lock").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(holder, written.data(), written.size()), static_cast<ssize_t>(written.size()));
    int reopened = 0;
    auto second = claim(where, reopened);
    ::close(holder);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), SingleInstance::Refusal::notAnswering);
  }
}

}  // namespace
}  // namespace kivo
