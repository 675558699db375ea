#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Kivo/services/SettingsHelper.h"
#include "Kivo/services/SettingsHost.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

extern char** environ;

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A bundle of the test's own whose helper path holds a small program standing in for
// KivoSettings; it records each start's arguments and runs until it is told to end.
class SettingsHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("kivo-helper-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    executable_ = SettingsHelper::helperExecutable(root_ / "Kivo.app");
    std::filesystem::create_directories(executable_.parent_path());
    std::filesystem::copy_file(KIVO_FAKE_SETTINGS, executable_);
    record_ = root_ / "starts.txt";
    ::setenv("KIVO_FAKE_SETTINGS_RECORD", record_.c_str(), 1);
    platform::setLogSink(log_);
    host_ = std::make_unique<SettingsHost>([](SettingsBridge::Message, const SettingsRequest&) { return SettingsReply{}; },
                                           SettingsHost::Options{.folder = root_ / "run", .loop = &loop_});
    auto processes = SettingsHelper::systemProcesses();
    processes.activate = [this](pid_t pid) {
      activated_.push_back(pid);
      return true;
    };
    helper_ = std::make_unique<SettingsHelper>(*host_, executable_, processes, &loop_);
    helper_->onHelperDied = [this] { ++deaths_; };
  }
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

  std::vector<std::string> starts() const {
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The record file and /proc say nothing to the loop, so it looks again every few milliseconds.
  bool waitFor(const std::function<bool()>& condition) {
    auto ticks = loop_.every(5ms, [] {});
    bool met = loop_.runUntil(condition, 10s);
    loop_.cancel(ticks);
    return met;
  }
  pid_t waitForRunning(std::size_t startCount) {
    EXPECT_TRUE(waitFor([&] { return starts().size() >= startCount && helper_->runningHelper(); }));
    return helper_->runningHelper().value_or(0);
  }
  bool logged(const std::string& line) const {
    auto lines = log_->messages("settingshelper");
    return std::ranges::find(lines, line) != lines.end();
  }

  std::filesystem::path root_, executable_, record_;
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
  loop_.runUntil([] { return false; }, 50ms);
  EXPECT_EQ(deaths_, 1);
}

TEST_F(SettingsHelperTest, PlayIntroWithTheSettingsOpenEndsThemAndStartsAgainForTheIntro) {
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  pid_t first = waitForRunning(1);
  ASSERT_TRUE(helper_->playIntro());
  EXPECT_TRUE(logged("Play Intro med indstillingerne åbne: hjælperen afsluttes, og introen åbnes når den er død"));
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
  EXPECT_FALSE(helper_->word().isShowingIntro);
}

TEST_F(SettingsHelperTest, SettingsAskedForDuringTheIntroOpenAtTheirPageOnceItHasEnded) {
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  waitForRunning(1);
  helper_->word().isShowingIntro = true;
  ASSERT_TRUE(helper_->open(SettingsDestination::calculator, false));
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
  activated_.clear();
  ASSERT_TRUE(helper_->open(SettingsDestination::features, false));
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(activated_, std::vector<pid_t>{pid});
  EXPECT_TRUE(host_->isOpen());
  loop_.runUntil([] { return false; }, 50ms);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(SettingsHelperTest, AFailedStartClosesThePortKeepsTheWordAndTheNextOpenTriesAgain) {
  std::filesystem::remove(executable_);
  helper_->word().pendingSetup = true;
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
  ASSERT_TRUE(helper_->open(std::nullopt, false));
  ASSERT_TRUE(waitFor([&] { return deaths_ == 2; }));
  EXPECT_FALSE(host_->isOpen());
}

TEST_F(SettingsHelperTest, NothingStartsWhenThePortsNameIsTaken) {
  SettingsHost other([](SettingsBridge::Message, const SettingsRequest&) { return SettingsReply{}; },
                     SettingsHost::Options{.folder = root_ / "run", .loop = &loop_});
  ASSERT_TRUE(other.open());
  EXPECT_FALSE(helper_->open(std::nullopt, false));
  EXPECT_FALSE(helper_->playIntro());
  loop_.runUntil([] { return false; }, 50ms);
  EXPECT_TRUE(starts().empty());
}

// A copy of the settings program that another process started and left (its parent is gone):
// this process's environment with some variables changed, and no record of its start.
pid_t startStray(const std::filesystem::path& executable, const std::map<std::string, std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (name == "KIVO_FAKE_SETTINGS_RECORD" || changes.contains(name)) continue;
    environment.push_back(text);
  }
  for (const auto& [name, value] : changes) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = executable.string();
  char* argv[] = {program.data(), nullptr};
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  pid_t middle = ::fork();
  if (middle == 0) {
    pid_t stray = ::fork();
    if (stray == 0) {
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    (void)!::write(ends[1], &stray, sizeof stray);
    ::_exit(0);
  }
  ::close(ends[1]);
  pid_t stray = -1;
  if (::read(ends[0], &stray, sizeof stray) != sizeof stray) stray = -1;
  ::close(ends[0]);
  ::waitpid(middle, nullptr, 0);
  return stray;
}

// Another Kivo of the same bundle (another session's, another test's) has a settings program of
// its own: this helper neither finds, brings forward, waits for nor ends it, and starts its own.
// A copy left by an earlier run of this Kivo (same runtime folder and display) is still ours.
TEST_F(SettingsHelperTest, AnotherKivosSettingsProgramIsNeverTakenForOurs) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> changes;
    bool ours;
  };
  for (const Case& c : {Case{"another runtime folder", {{"KIVO_RUNTIME_DIR", (root_ / "other").string()}}, false},
                        Case{"another session's runtime folder", {{"XDG_RUNTIME_DIR", (root_ / "other").string()}}, false},
                        Case{"another display", {{"DISPLAY", ":97"}}, false},
                        Case{"left by an earlier run of this Kivo", {}, true}}) {
    SCOPED_TRACE(c.name);
    pid_t stray = startStray(executable_, c.changes);
    ASSERT_GT(stray, 0);
    // Its program and its own environment are in place once the exec is through (the program's
    // path changes a moment before the environment does).
    ASSERT_TRUE(waitFor([&] {
      std::error_code error;
      std::ifstream file("/proc/" + std::to_string(stray) + "/environ", std::ios::binary);
      std::string environment((std::istreambuf_iterator<char>(file)), {});
      return std::filesystem::read_symlink("/proc/" + std::to_string(stray) + "/exe", error) == executable_ &&
             !environment.empty() && environment.find("KIVO_FAKE_SETTINGS_RECORD=") == std::string::npos;
    }));
    if (c.ours) {
      EXPECT_EQ(helper_->runningHelper(), stray);
      ::kill(stray, SIGKILL);
      // Whoever adopted it reaps it; until then it is no running program either.
      waitFor([&] { return !helper_->runningHelper(); });
      continue;
    }
    EXPECT_FALSE(helper_->runningHelper().has_value()) << "found pid " << helper_->runningHelper().value_or(0);
    ASSERT_TRUE(helper_->open(std::nullopt, false));
    pid_t ours = waitForRunning(1);
    EXPECT_NE(ours, stray);
    EXPECT_TRUE(activated_.empty());
    // The intro's restart ends only our copy.
    ASSERT_TRUE(helper_->playIntro());
    ASSERT_TRUE(waitFor([&] { return deaths_ == 1 && starts().size() == 2 && helper_->runningHelper(); }));
    EXPECT_EQ(::kill(stray, 0), 0) << "the other Kivo's settings program was ended";
    ::kill(*helper_->runningHelper(), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return deaths_ == 2; }));
    ::kill(stray, SIGKILL);
    std::filesystem::remove(record_);
    deaths_ = 0;
    activated_.clear();
  }
}

}  // namespace
}  // namespace kivo
