/*
 * Runs SettingsHelper against real child processes and a real SettingsHost, both tied to one run
 * loop. A request such as open() returns at once; the starts and deaths that follow are seen while
 * the loop runs, so checks on them stand behind waitFor(). Results are read from the child's start
 * record, the host's port, the log, the activated pids and the death count. The flags in word()
 * carry a request from one helper process to the next, and the tests set some of them by hand to
 * put the helper in the middle of an intro or a tour.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Kivo/app/SettingsHelper.h"
#include "Kivo/app/SettingsHost.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A bundle of the test's own whose helper path holds a small program standing in for
// KivoSettings; it records each start's arguments and runs until it is told to end.
class SettingsHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // The pid keeps test processes running side by side apart, and the counter keeps the tests
    // within one process apart.
    root_ = std::filesystem::temp_directory_path() /
            ("kivo-helper-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "run");
    // create_directories leaves the mode to the umask, so the host's folder is set to owner-only
    // explicitly.
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    executable_ = SettingsHelper::helperExecutable(root_ / "Kivo.app");
    std::filesystem::create_directories(executable_.parent_path());
    std::filesystem::copy_file(KIVO_FAKE_SETTINGS, executable_);
    record_ = root_ / "starts.txt";
    ::setenv("KIVO_FAKE_SETTINGS_RECORD", record_.c_str(), 1);
    platform::setLogSink(log_);
    host_ = std::make_unique<SettingsHost>([](SettingsBridge::Message, const SettingsRequest&) { return SettingsReply{}; },
                                           SettingsHost::Options{.folder = root_ / "run", .loop = &loop_});
    // Only activation is replaced; the rest stays the system's, so the pids in these tests belong
    // to real processes.
    auto processes = SettingsHelper::systemProcesses();
    processes.activate = [this](pid_t pid) {
      activated_.push_back(pid);
      return true;
    };
    helper_ = std::make_unique<SettingsHelper>(*host_, executable_, processes, &loop_);
    helper_->onHelperDied = [this] { ++deaths_; };
  }
  // The child is killed and its end awaited while the helper and the loop still exist to notice
  // it. The helper goes before the host it was given, and the folder goes last.
  void TearDown() override {
    if (auto pid = helper_->runningHelper()) ::kill(*pid, SIGKILL);
    waitFor([&] { return !helper_->runningHelper(); });
    helper_.reset();
    host_.reset();
    ::unsetenv("KIVO_FAKE_SETTINGS_RECORD");
    ::unsetenv("KIVO_FAKE_SETTINGS_EXIT");
    platform::setLogSink(nullptr);
    std::filesystem::remove_all(root_);
  }

  // One line per start. A record not yet written reads as an empty list, which the tests take to
  // mean that nothing started.
  std::vector<std::string> starts() const {
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The record file and /proc say nothing to the loop, so it looks again every few milliseconds.
  bool waitFor(const std::function<bool()>& condition) {
    auto ticks = loop_.every(5ms, [] {});
    // A condition that is not met within ten seconds gives false, so a failure cannot hang the
    // test.
    bool met = loop_.runUntil(condition, 10s);
    loop_.cancel(ticks);
    return met;
  }
  // Waits for both signs, the child's own record and the helper's view of it. Returns 0 when
  // nothing runs, so check the result before passing it to kill().
  pid_t waitForRunning(std::size_t startCount) {
    EXPECT_TRUE(waitFor([&] { return starts().size() >= startCount && helper_->runningHelper(); }));
    return helper_->runningHelper().value_or(0);
  }
  bool logged(const std::string& line) const {
    auto lines = log_->messages("settingshelper");
    return std::ranges::find(lines, line) != lines.end();
  }

  std::filesystem::path root_, executable_, record_;
  // Declared before the host and the helper, which hold its address, so it is destroyed after
  // them.
  platform::RunLoop loop_;
  std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
  std::unique_ptr<SettingsHost> host_;
  std::unique_ptr<SettingsHelper> helper_;
  std::vector<pid_t> activated_;
  int deaths_ = 0;
};

TEST_F(SettingsHelperTest, StartsOneKivoSettingsWatchesItAndClosesThePortAtItsEnd) {
  ASSERT_TRUE(helper_->open(SettingsDestination::emoji, false));
  EXPECT_TRUE(host_->isOpen());
  pid_t pid = waitForRunning(1);
  // kill() with pid 0 would signal the test's own process group, so a failed wait must stop here.
  ASSERT_GT(pid, 0);
  EXPECT_EQ(helper_->watchedPID(), pid);
  EXPECT_EQ(helper_->word().pendingDestination, SettingsDestination::emoji);

  // A second request brings the running one forward instead of starting another.
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  EXPECT_EQ(starts(), std::vector<std::string>{"start"});
  EXPECT_EQ(activated_, std::vector<pid_t>{pid});

  ::kill(pid, SIGTERM);
  ASSERT_TRUE(waitFor([&] { return deaths_ == 1; }));
  EXPECT_FALSE(host_->isOpen());
  EXPECT_EQ(helper_->watchedPID(), 0);
  EXPECT_TRUE(logged("Hjælperen er død (pid " + std::to_string(pid) + ")"));
  // The condition never holds, so this is a 50 ms pause in which a second report of the same death
  // would show.
  loop_.runUntil([] { return false; }, 50ms);
  EXPECT_EQ(deaths_, 1);
}

TEST_F(SettingsHelperTest, PlayIntroWithTheSettingsOpenEndsThemAndStartsAgainForTheIntro) {
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  pid_t first = waitForRunning(1);
  ASSERT_TRUE(helper_->playIntro());
  EXPECT_TRUE(logged("Play Intro med indstillingerne åbne: hjælperen afsluttes, og introen åbnes når den er død"));
  // All three are needed: after the death there is a gap in which the old program is gone and the
  // new one has not yet recorded its start.
  ASSERT_TRUE(waitFor([&] { return deaths_ == 1 && starts().size() == 2 && helper_->runningHelper(); }));
  EXPECT_NE(helper_->runningHelper(), first);
  EXPECT_TRUE(helper_->word().pendingIntro);
  EXPECT_TRUE(host_->isOpen());

  // KivoSettings takes the intro; Start Tour now ends it and starts the tour role, not activated.
  helper_->word().pendingIntro = false;
  helper_->word().isShowingIntro = true;
  ASSERT_TRUE(helper_->startTour());
  ASSERT_TRUE(waitFor([&] { return starts().size() == 3 && helper_->runningHelper(); }));
  EXPECT_EQ(starts().back(), "start -KivoShowsTour YES");
  EXPECT_TRUE(helper_->word().pendingTour);
  // The flag describes the process that ended, so it must not carry over to the tour's.
  EXPECT_FALSE(helper_->word().isShowingIntro);
}

TEST_F(SettingsHelperTest, SettingsAskedForDuringTheIntroOpenAtTheirPageOnceItHasEnded) {
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  waitForRunning(1);
  helper_->word().isShowingIntro = true;
  ASSERT_TRUE(helper_->open(SettingsDestination::calculator, false));
  // True only between the request and the new start; the wait below sees it through and the flag
  // drops again.
  EXPECT_TRUE(helper_->opensAfterIntro());
  ASSERT_TRUE(waitFor([&] { return deaths_ == 1 && starts().size() == 2 && helper_->runningHelper(); }));
  EXPECT_EQ(helper_->word().pendingDestination, SettingsDestination::calculator);
  EXPECT_FALSE(helper_->opensAfterIntro());
}

TEST_F(SettingsHelperTest, SettingsAskedForDuringTheTourOnlyBringTheToursProgramForward) {
  ASSERT_TRUE(helper_->open(std::nullopt, true));
  pid_t pid = waitForRunning(1);
  helper_->word().isShowingTour = true;
  int requests = 0;
  helper_->onTourSettingsRequest = [&] { ++requests; };
  // Forgets earlier activations so that only the one caused by the next open() is counted.
  activated_.clear();
  ASSERT_TRUE(helper_->open(SettingsDestination::features, false));
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(activated_, std::vector<pid_t>{pid});
  EXPECT_TRUE(host_->isOpen());
  // Gives a second program, if one were started by mistake, time to write its line.
  loop_.runUntil([] { return false; }, 50ms);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(SettingsHelperTest, AFailedStartClosesThePortKeepsTheWordAndTheNextOpenTriesAgain) {
  std::filesystem::remove(executable_);
  helper_->word().pendingSetup = true;
  // open() still answers true when the program cannot be started; the failure shows in the closed
  // port and the log.
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  EXPECT_FALSE(host_->isOpen());
  auto lines = log_->messages("settingshelper");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("Hjælperen kunne ikke startes: ")) << lines.back();
  EXPECT_TRUE(helper_->word().pendingSetup);

  std::filesystem::copy_file(KIVO_FAKE_SETTINGS, executable_);
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  waitForRunning(1);
  EXPECT_TRUE(host_->isOpen());

  // A program that ends before its watch is armed is still seen to end.
  ::kill(*helper_->runningHelper(), SIGKILL);
  ASSERT_TRUE(waitFor([&] { return deaths_ == 1; }));
  ::setenv("KIVO_FAKE_SETTINGS_EXIT", "1", 1);
  // The variable makes the child end by itself, so the second death comes without a signal from
  // the test.
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  ASSERT_TRUE(waitFor([&] { return deaths_ == 2; }));
  EXPECT_FALSE(host_->isOpen());
}

TEST_F(SettingsHelperTest, NothingStartsWhenThePortsNameIsTaken) {
  // Uses the same folder as host_, so opening it first takes the name the helper's host needs.
  SettingsHost other([](SettingsBridge::Message, const SettingsRequest&) { return SettingsReply{}; },
                     SettingsHost::Options{.folder = root_ / "run", .loop = &loop_});
  ASSERT_TRUE(other.open());
  EXPECT_FALSE(helper_->open(std::nullopt, false));
  EXPECT_FALSE(helper_->playIntro());
  loop_.runUntil([] { return false; }, 50ms);
  EXPECT_TRUE(starts().empty());
}

}  // namespace
}  // namespace kivo
