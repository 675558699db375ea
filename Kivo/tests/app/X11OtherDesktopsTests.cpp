#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"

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

// The panel's X window and its geometry as xdotool reports it ("X=…", "Y=…", "WIDTH=…").
std::map<std::string, int> panelGeometry(testing::KivoOnX11& kivo) {
  std::map<std::string, int> values;
  auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$", "getwindowgeometry", "--shell"});
  if (!found) return values;
  std::istringstream lines(found->standardOutput);
  for (std::string line; std::getline(lines, line);) {
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
  }
  return values;
}

// Under i3, whose focus follows the mouse, the card that shrinks away from under a pointer
// that stays put keeps the keyboard: nothing typed for the panel reaches the terminal below.
TEST(X11OtherDesktopsTests, UnderFocusFollowingTheMouseTheShrinkingCardKeepsWhatIsTyped) {
  testing::KivoOnX11 kivo;
  fs::path config = fs::temp_directory_path() / ("kivo-i3-panel-" + std::to_string(::getpid()) + ".conf");
  std::ofstream(config) << "# i3 config file (v4)\nfont pango:monospace 8\nfloating_modifier Mod1\n";
  kivo.serverOptions.windowManagerCommand = {"i3", "-c", config.string()};
  kivo.serverOptions.screen = "1600x1000x24";
  ASSERT_EQ(kivo.prepare("kivo-i3-typing"), "");
  std::ofstream(kivo.home / ".local/share/applications/logo.desktop")
      << "[Desktop Entry]\nType=Application\nName=Logo Fixture\nExec=xlogo\n";
  kivo.storeSettings("");
  ASSERT_EQ(kivo.start(), "");

  // A terminal tiled over the whole screen, whose program keeps whatever is typed into it.
  fs::path received = kivo.home / "received";
  pid_t terminal = ::fork();
  if (terminal == 0) {
    ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
    std::string command = "stty -icanon -echo; cat > '" + received.string() + "'";
    ::execlp("xterm", "xterm", "-e", "sh", "-c", command.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(terminal, 0);
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        auto found = kivo.xvfb->run("xdotool", {"search", "--sync", "--onlyvisible", "--class", "XTerm", "windowfocus", "--sync"});
        return found && found->status.succeeded() && fs::exists(received);
      },
      10s));

  // The pointer rests where the tall card of the first letter reaches and the later, shorter
  // ones do not.
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "800", "650"}));
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("logo fixture"));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return panelGeometry(kivo)["HEIGHT"] > 0; }, 2s));
  EXPECT_TRUE(kivo.panelHasKeyboard()) << "the panel lost the keyboard:\n" << kivo.log();
  EXPECT_EQ(contents(received), "") << "keys typed for the panel went to the terminal";
  kivo.screenshot("i3-typing-shrunk-card");

  // A person who moves from the card onto the terminal chooses it: the panel goes.
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "800", "300"}));
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "700", "900"}));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 10s));

  ::kill(terminal, SIGTERM);
  ::waitpid(terminal, nullptr, 0);
  kivo.stop();
  fs::remove(config);
}

// The settings program's window carries Kivo's icon for task lists and title bars.
TEST(X11OtherDesktopsTests, TheSettingsWindowCarriesTheProgramsIcon) {
  testing::KivoOnX11 kivo;
  ASSERT_EQ(kivo.prepare("kivo-settings-icon"), "");
  kivo.storeSettings("");
  ASSERT_EQ(kivo.start(), "");
  ASSERT_TRUE(kivo.openSettingsProgram()) << kivo.log();
  auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
  ASSERT_TRUE(found && !found->standardOutput.empty());
  std::string window = found->standardOutput.substr(0, found->standardOutput.find('\n'));
  // As numbers, not xprop's drawing of the icon.
  auto icon = kivo.xvfb->run("xprop", {"-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"});
  ASSERT_TRUE(icon);
  // Each size starts with its width and height; a 16x16 one lets task lists pick a small one.
  EXPECT_NE(icon->standardOutput.find("_NET_WM_ICON = 16, 16,"), std::string::npos) << icon->standardOutput.substr(0, 200);
  // Not an empty square: the icon's pixels are drawn (some opaque, not all one colour).
  std::istringstream values(icon->standardOutput.substr(icon->standardOutput.find('=') + 1));
  std::set<unsigned long> pixels;
  std::string value;
  for (int i = 0; i < 2 + 16 * 16 && std::getline(values, value, ','); ++i) {
    if (i >= 2) pixels.insert(std::stoul(value));
  }
  EXPECT_GT(pixels.size(), 8u);
  kivo.stop();
}

// The open panel moves to the middle of the screen left when its own screen goes.
TEST(X11OtherDesktopsTests, TheOpenPanelMovesToTheMiddleOfTheScreenLeftWhenItsScreenGoes) {
  testing::KivoOnX11 kivo;
  kivo.serverOptions.screen = "1600x1000x24";
  ASSERT_EQ(kivo.prepare("kivo-monitor-gone"), "");
  kivo.storeSettings("");
  ASSERT_EQ(kivo.start(), "");
  auto xrandr = [&](const std::vector<std::string>& arguments) {
    auto result = kivo.xvfb->run("xrandr", arguments);
    return result && result->status.succeeded();
  };
  std::string output;
  {
    auto listed = kivo.xvfb->run("xrandr", {"--listmonitors"});
    ASSERT_TRUE(listed);
    // " 0: +*screen 1600/..." : the output's name is the last word.
    std::string line = listed->standardOutput.substr(listed->standardOutput.find('\n') + 1);
    line = line.substr(0, line.find('\n'));
    output = line.substr(line.rfind(' ') + 1);
  }
  ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "800/211x1000/264+0+0", output}));
  ASSERT_TRUE(xrandr({"--setmonitor", "RIGHT", "800/211x1000/264+800+0", "none"}));
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "1200", "500"}));
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  auto centre = [&] {
    auto g = panelGeometry(kivo);
    return g["X"] + g["WIDTH"] / 2;
  };
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return std::abs(centre() - 1200) <= 2; }, 5s)) << centre();

  ASSERT_TRUE(xrandr({"--delmonitor", "RIGHT"}));
  ASSERT_TRUE(xrandr({"--delmonitor", "LEFT"}));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return std::abs(centre() - 800) <= 2; }, 5s))
      << "the panel's centre is at " << centre();
  EXPECT_TRUE(kivo.panelShown());
  kivo.stop();
}

}  // namespace
}  // namespace kivo
