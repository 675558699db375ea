#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// Kivo's built program beside a program someone else started (the test, as a terminal would)
// on a machine with many sleeping processes of the same user: Kivo learns of the program from
// the window it shows, so its row offers Quit, and Quit ends it.
TEST(X11RunningProgramsTests, AProgramStartedElsewhereIsSeenByItsWindowAndQuitFromItsRow) {
  KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-running");
  ASSERT_TRUE(prepared.empty()) << prepared;
  // Set up before: a first-run window of the settings program would take the keyboard from the
  // panel, now and then, as it comes up.
  kivo.storeSettings("");
  std::ofstream(kivo.home / ".local/share/applications/xlogo.desktop")
      << "[Desktop Entry]\nType=Application\nName=Fyrlogo\nExec=xlogo -name fyrlogo\n";
  std::vector<pid_t> sleepers;
  for (int i = 0; i < 100; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sleep", "sleep", "120", nullptr);
      ::_exit(127);
    }
    sleepers.push_back(pid);
  }
  auto ending = [&] {
    for (pid_t pid : sleepers) ::kill(pid, SIGKILL);
    for (pid_t pid : sleepers) ::waitpid(pid, nullptr, 0);
    sleepers.clear();
  };
  auto started = kivo.start();
  if (!started.empty()) ending();
  ASSERT_TRUE(started.empty()) << started;

  // Started once Kivo runs, not through it.
  const std::string display = kivo.xvfb->displayName();
  pid_t logo = ::fork();
  if (logo == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::execlp("xlogo", "xlogo", "-name", "fyrlogo", nullptr);
    ::_exit(127);
  }
  auto ended = [&] { return ::waitpid(logo, nullptr, WNOHANG) == logo; };
  auto shown = [&] {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "fyrlogo"});
    return found && !found->standardOutput.empty();
  };
  bool gone = false;
  if (KivoOnX11::waitFor(shown, 10000ms)) {
    // A person looks for the row and its actions before choosing one; a try that came too early
    // for the rows is made again.
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
      if (!kivo.showPanel() || !kivo.type("fyrlogo")) break;
      std::this_thread::sleep_for(500ms);
      kivo.key("ctrl+k");
      std::this_thread::sleep_for(400ms);
      kivo.type("quit");
      std::this_thread::sleep_for(300ms);
      kivo.key("Return");
      gone = KivoOnX11::waitFor(ended, 5000ms);
      for (int i = 0; i < 4 && !gone && kivo.panelShown(); ++i) kivo.key("Escape");
    }
  }
  if (!gone) {
    ::kill(logo, SIGKILL);
    ::waitpid(logo, nullptr, 0);
  }
  ending();
  EXPECT_TRUE(gone) << "Quit from the row did not end the program\n" << kivo.log();
  kivo.stop();
}

}  // namespace
}  // namespace kivo
