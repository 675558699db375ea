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

  SingleInstance::Places places(const std::string& runtime, const std::string& data, const std::string& config = {}) {
    fs::create_directories(root_ / runtime);
    fs::permissions(root_ / runtime, fs::perms::owner_all);
    return {root_ / runtime, root_ / data / "dk.brenvald.kivo", root_ / (config.empty() ? data : config) / "config"};
  }
  auto claim(const SingleInstance::Places& where, int& reopened, const std::string& display = {}) {
    return SingleInstance::claim(where, [&reopened] { ++reopened; },
                                 {.loop = &loop_, .answerTimeout = 2000ms, .lockWait = 0ms, .display = display});
  }

  fs::path root_;
  platform::RunLoop loop_;
};

// A second start reaches the Kivo that holds any of its keys, ends, and the running one reopens;
// Kivos of other homes run beside it.
TEST_F(SingleInstanceTest, ASecondStartOfTheSameStoresReopensTheRunningKivo) {
  struct Case {
    std::string name;
    std::string runtime, data, config;  // the second start's folders; the first has "run-a", "data-a", "data-a"
    bool reaches;
  };
  for (const Case& c : {Case{"the same folders", "run-a", "data-a", "data-a", true},
                        Case{"the same data, another runtime folder", "run-b", "data-a", "data-b", true},
                        Case{"another home's data, the same runtime folder", "run-a", "data-b", "data-b", true},
                        Case{"the same defaults, other data and runtime folders", "run-b", "data-b", "data-a", true},
                        Case{"another home", "run-b", "data-b", "data-b", false}}) {
    SCOPED_TRACE(c.name);
    int firstReopened = 0, secondReopened = 0;
    auto first = claim(places("run-a", "data-a"), firstReopened);
    ASSERT_TRUE(first);
    auto second = claim(places(c.runtime, c.data, c.config), secondReopened);
    if (c.reaches) {
      ASSERT_FALSE(second);
      EXPECT_EQ(second.error().kind, SingleInstance::Refusal::reopened);
      EXPECT_TRUE(loop_.runUntil([&] { return firstReopened == 1; }, 2s));
    } else {
      EXPECT_TRUE(second);
      loop_.drain();
      EXPECT_EQ(firstReopened, 0);
    }
    EXPECT_EQ(secondReopened, 0);
  }
}

// A start from another display than the running Kivo's is another session of the same user: the
// running Kivo shows nothing, and the start learns on which display it runs. A start from the
// same display (by any of its names) or without one reopens it.
TEST_F(SingleInstanceTest, AStartFromAnotherDisplayIsToldWhereKivoRunsAndNothingShows) {
  struct Case {
    std::string runningOn, startedOn;
    bool reopens;
  };
  for (const Case& c : {Case{":0", ":1", false}, Case{":0", ":0.0", true}, Case{"unix:0.1", ":0", true},
                        Case{":0", "", true}, Case{"", ":1", false}, Case{"host:3", ":3", false}}) {
    SCOPED_TRACE(c.runningOn + " / " + c.startedOn);
    int firstReopened = 0, secondReopened = 0;
    auto first = claim(places("run", "data"), firstReopened, c.runningOn);
    ASSERT_TRUE(first);
    // Through the runtime folder's port, and through a lock when the runtime folder differs.
    for (const char* runtime : {"run", "run-other"}) {
      auto second = claim(places(runtime, "data"), secondReopened, c.startedOn);
      ASSERT_FALSE(second);
      if (c.reopens) {
        EXPECT_EQ(second.error().kind, SingleInstance::Refusal::reopened);
      } else {
        EXPECT_EQ(second.error().kind, SingleInstance::Refusal::otherSession);
        EXPECT_EQ(second.error().display, c.runningOn);
      }
    }
    loop_.drain();
    EXPECT_EQ(firstReopened, c.reopens ? 2 : 0);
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
    EXPECT_EQ(second.error().kind, SingleInstance::Refusal::notAnswering);
  }
}

}  // namespace
}  // namespace kivo
