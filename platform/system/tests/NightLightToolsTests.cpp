#include "platform/system/NightLightTools.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/system/DesktopNightLightWatch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct NightLightToolsTests : ::testing::Test {
  fs::path root = *defaultFileManager().makeTemporaryDirectory("kivo-colour-tools");
  std::map<std::string, std::string> variables{{"HOME", (root / "home").string()}};
  std::vector<pid_t> started;

  ~NightLightToolsTests() override {
    for (pid_t pid : started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root);
  }

  // A program of this user's under the tool's name: sleep, copied so that the kernel names the
  // process after the copy, as it names any tool after its file.
  pid_t run(const std::string& name) {
    fs::create_directories(root / "bin");
    fs::copy_file("/bin/sleep", root / "bin" / name, fs::copy_options::overwrite_existing);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl((root / "bin" / name).c_str(), name.c_str(), "30", nullptr);
      ::_exit(127);
    }
    started.push_back(pid);
    // The name is the program's once it has been executed.
    for (int i = 0; i < 200; ++i) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string seen;
      if (std::getline(comm, seen) && seen == name.substr(0, 15)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
  }

  // A process table of the test's own: one folder per process with its name.
  NightLightTools::Sources table(const std::vector<std::string>& names) {
    fs::remove_all(root / "proc");
    int pid = 100;
    for (const auto& name : names) {
      fs::create_directories(root / "proc" / std::to_string(pid));
      std::ofstream(root / "proc" / std::to_string(pid) / "comm") << name << "\n";
      ++pid;
    }
    NightLightTools::Sources sources;
    sources.processes = root / "proc";
    sources.environment = [vars = variables](std::string_view name) -> std::optional<std::string> {
      auto found = vars.find(std::string(name));
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
    return sources;
  }
};

TEST_F(NightLightToolsTests, ARunningRedshiftIsSeenAsAColourToolAndItsEndAsNone) {
  NightLightTools::Sources own;
  if (NightLightTools::runningProgram(own)) GTEST_SKIP() << "a colour tool already runs on this machine";
  pid_t redshift = run("redshift");
  EXPECT_EQ(NightLightTools::runningProgram(own), "redshift");
  EXPECT_EQ(NightLightTools::active(own), "redshift");
  // Another user's tool tints another user's screens.
  NightLightTools::Sources someoneElse;
  someoneElse.user = own.user + 1;
  EXPECT_EQ(NightLightTools::runningProgram(someoneElse), std::nullopt);

  // Ended and not yet collected by its parent, it tints nothing, though its name stays.
  ::kill(redshift, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(redshift), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(NightLightTools::runningProgram(own), std::nullopt);
  ::waitpid(redshift, nullptr, 0);
  started.clear();
  EXPECT_EQ(NightLightTools::runningProgram(own), std::nullopt);
  // The indicator's name is longer than the kernel keeps: it is known by what is kept.
  run("gammastep-indicator");
  EXPECT_EQ(NightLightTools::runningProgram(own), "gammastep-indicator");
}

TEST_F(NightLightToolsTests, TheDesktopsOwnNightLightCountsWhileItsDesktopRuns) {
  fs::create_directories(root / "home/.config");
  std::ofstream(root / "home/.config/kwinrc") << "[Compositing]\nActive=false\n[NightColor]\nActive=true\nMode=Location\n";
  struct Case {
    const char* what;
    std::vector<std::string> processes;
    std::optional<bool> gnomeOn;
    std::optional<std::string> expected;
  };
  for (const auto& c : std::vector<Case>{
           {"GNOME's switched on", {"gnome-shell", "gsd-color"}, true, "GNOME"},
           {"GNOME's switched off", {"gnome-shell", "gsd-color"}, false, std::nullopt},
           {"GNOME's setting without GNOME running", {"xfce4-session"}, true, std::nullopt},
           {"KDE's night colour", {"kwin_x11", "plasmashell"}, std::nullopt, "KDE"},
           {"xflux", {"xflux"}, std::nullopt, "xflux"},
       }) {
    auto sources = table(c.processes);
    sources.gnomeNightLight = [on = c.gnomeOn] { return on; };
    EXPECT_EQ(NightLightTools::active(sources), c.expected) << c.what;
  }
  // KDE's switched off.
  std::ofstream(root / "home/.config/kwinrc") << "[NightColor]\nActive=false\n";
  EXPECT_EQ(NightLightTools::active(table({"kwin_x11"})), std::nullopt);
}

// A look among new processes reads those alone, and says which process tints: the watch
// follows that one to its end.
TEST_F(NightLightToolsTests, ALookAmongNewProcessesReadsThoseAloneAndNamesTheTintingProcess) {
  auto sources = table({"bash", "redshift", "gsd-color"});  // processes 100, 101 and 102
  sources.gnomeNightLight = [] { return true; };
  EXPECT_EQ(NightLightTools::look(sources), (NightLightTools::Seen{"redshift", 101}));
  struct Case {
    std::vector<pid_t> among;
    std::optional<NightLightTools::Seen> expected;
  };
  for (const auto& c : std::vector<Case>{
           {{100}, std::nullopt},
           {{100, 102}, NightLightTools::Seen{"GNOME", 102}},
           {{102, 101}, NightLightTools::Seen{"redshift", 101}},
           {{999, 0, -1}, std::nullopt},
       }) {
    EXPECT_EQ(NightLightTools::lookAmong(c.among, sources), c.expected) << c.among.front();
  }
}

TEST_F(NightLightToolsTests, TheProcessNumbersAreListedInOrderWithoutTheOtherEntries) {
  auto sources = table({"bash", "redshift", "gsd-color"});
  fs::create_directories(root / "proc" / "self");
  std::ofstream(root / "proc" / "uptime") << "1.0 1.0\n";
  EXPECT_EQ(NightLightTools::processIds(sources), (std::vector<pid_t>{100, 101, 102}));
}

// KDE's night colour is switched in its configuration file: a save there is told, with no look
// on a timer. (GNOME's setting is told through GSettings, where its schema is installed.)
TEST_F(NightLightToolsTests, ADesktopsNightLightSwitchedIsToldByItsChange) {
  fs::create_directories(root / "config");
  std::atomic<int> told{0};
  // The machine's own GSettings store is no business of the test's.
  DesktopNightLightWatch watch([&] { ++told; }, root / "config", false);
  ASSERT_TRUE(watch.followsKde());
  EXPECT_FALSE(watch.followsGnome());
  std::ofstream(root / "config" / "kwinrc") << "[NightColor]\nActive=true\n";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (told == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(told, 0);
}

}  // namespace
}  // namespace platform
