#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"
#include "Kivo/tests/support/StoredClips.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A clip chosen in clipboard mode while a terminal is in front reaches the program running in
// it: Kivo pastes the way the terminal does (xterm: Shift-Insert, from the primary selection).
TEST(X11TerminalPasteTests, AClipChosenOverXtermIsTypedIntoTheProgramInIt) {
  testing::KivoOnX11 kivo;
  ASSERT_EQ(kivo.prepare("kivo-terminal-paste"), "");
  kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/>");
  ASSERT_EQ(kivo.start(), "");

  const std::string clip = "Hej fra xclip";
  fs::path received = kivo.home / "received";
  // The program in the terminal takes its input a character at a time and keeps it.
  pid_t terminal = ::fork();
  if (terminal == 0) {
    ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
    std::string command = "stty -icanon -echo; head -c " + std::to_string(clip.size()) + " > '" + received.string() + "'";
    ::execlp("xterm", "xterm", "-geometry", "80x10+50+50", "-e", "sh", "-c", command.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(terminal, 0);
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        auto found = kivo.xvfb->run("xdotool", {"search", "--sync", "--onlyvisible", "--class", "XTerm", "windowactivate", "--sync"});
        return found && found->status.succeeded();
      },
      10s));

  auto unchanged = testing::storeChanged(kivo.home);
  auto copied = kivo.xvfb->run("sh", {"-c", "printf '" + clip + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(copied && copied->status.succeeded());
  // The history has the copy once its store has changed.
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return testing::storeChanged(kivo.home) != unchanged; }, 20s))
      << "the copy was not stored:\n" << kivo.log();
  // Return once the panel holds the keyboard.
  ASSERT_TRUE(kivo.showPanel("ctrl+super+v")) << kivo.log();
  ASSERT_TRUE(kivo.key("Return"));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return contents(received) == clip; }, 8s))
      << "the terminal's program read \"" << contents(received) << "\"\n" << kivo.log();

  ::kill(terminal, SIGTERM);
  ::waitpid(terminal, nullptr, 0);
  kivo.stop();
}

}  // namespace
}  // namespace kivo
