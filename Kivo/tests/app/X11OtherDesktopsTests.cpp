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
#include <vector>
#include <algorithm>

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
// that stays put keeps the keyboard: nothing typed for the panel reaches the tiled window the
// pointer is left over, though i3 counts another one as focused.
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

  // Three terminals tiled side by side; the middle one keeps whatever is typed into it.
  fs::path received = kivo.home / "received";
  std::vector<pid_t> terminals;
  auto startTerminal = [&](const std::string& title, const std::string& command) {
    pid_t terminal = ::fork();
    if (terminal == 0) {
      ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
      ::execlp("xterm", "xterm", "-title", title.c_str(), "-e", "sh", "-c", command.c_str(), nullptr);
      ::_exit(127);
    }
    terminals.push_back(terminal);
    return testing::KivoOnX11::waitFor(
        [&] {
          auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
          return found && !found->standardOutput.empty();
        },
        10s);
  };
  ASSERT_TRUE(startTerminal("LEFT", "sleep 600"));
  ASSERT_TRUE(startTerminal("MIDDLE", "stty -icanon -echo; cat > '" + received.string() + "'"));
  ASSERT_TRUE(startTerminal("RIGHT", "sleep 600"));
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return fs::exists(received); }, 10s));

  // The pointer rests over the middle terminal, where the tall card of the first letter reaches
  // and the later, shorter ones do not, though the window they are drawn in still does (the card
  // leaves the pointer by its outline, not only by the window's size); the person works in the
  // left terminal, which i3 counts as focused.
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "800", "540"}));
  ASSERT_TRUE(kivo.xvfb->run("i3-msg", {"[title=\"^LEFT$\"] focus"}));
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        auto focus = kivo.xvfb->run("xdotool", {"getwindowfocus", "getwindowname"});
        return focus && focus->standardOutput.find("LEFT") != std::string::npos;
      },
      10s));
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("logo fixture"));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return panelGeometry(kivo)["HEIGHT"] > 0; }, 2s));
  EXPECT_TRUE(kivo.panelHasKeyboard()) << "the panel lost the keyboard:\n" << kivo.log();
  EXPECT_EQ(contents(received), "") << "keys typed for the panel went to the terminal";
  kivo.screenshot("i3-typing-shrunk-card");

  // A person who moves from the card onto a terminal chooses it: the panel goes.
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "800", "300"}));
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "700", "900"}));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 10s));

  for (pid_t terminal : terminals) {
    ::kill(terminal, SIGTERM);
    ::waitpid(terminal, nullptr, 0);
  }
  kivo.stop();
  fs::remove(config);
}

// The first line of what a tool prints, without its newline.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A window's id as xdotool and xprop print it, in decimal.
unsigned long windowNumber(const std::string& text) {
  return text.empty() ? 0 : std::stoul(text, nullptr, text.starts_with("0x") ? 16 : 10);
}

// The windows of a root property listing them (_NET_CLIENT_LIST_STACKING: bottom first).
std::vector<unsigned long> rootWindows(testing::KivoOnX11& kivo, const std::string& property) {
  std::vector<unsigned long> windows;
  auto listed = kivo.xvfb->run("xprop", {"-root", "-notype", property});
  if (!listed) return windows;
  const std::string& text = listed->standardOutput;
  for (auto at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
    windows.push_back(std::stoul(text.substr(at), nullptr, 16));
  }
  return windows;
}

std::string windowState(testing::KivoOnX11& kivo, const std::string& window) {
  auto state = kivo.xvfb->run("xprop", {"-id", window, "_NET_WM_STATE"});
  return state ? state->standardOutput : "";
}

// metacity, which keeps a new window from taking the keyboard when it cannot tell the person
// asked for it after the last key or click in the window they are in, with a terminal covering
// most of the screen that the person has just clicked into.
struct UnderMetacity {
  testing::KivoOnX11 kivo;
  pid_t terminal = -1;
  std::string terminalWindow;

  std::string start(const std::string& name) {
    kivo.serverOptions.windowManagerCommand = {"metacity", "--no-composite"};
    kivo.serverOptions.screen = "1600x1000x24";
    if (auto failed = kivo.prepare(name); !failed.empty()) return failed;
    kivo.storeSettings("");
    if (auto failed = kivo.start(); !failed.empty()) return failed;
    terminal = ::fork();
    if (terminal == 0) {
      ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
      ::execlp("xterm", "xterm", "-geometry", "180x55+20+20", "-title", "TERM-A", nullptr);
      ::_exit(127);
    }
    bool shown = testing::KivoOnX11::waitFor(
        [&] {
          auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^TERM-A$"});
          if (found) terminalWindow = firstLine(found->standardOutput);
          return !terminalWindow.empty();
        },
        20s);
    if (!shown) return "the terminal did not show";
    (void)kivo.xvfb->run("xdotool", {"mousemove", "700", "500", "click", "1"});
    bool active = testing::KivoOnX11::waitFor(
        [&] {
          auto now = kivo.xvfb->run("xdotool", {"getactivewindow"});
          return now && windowNumber(firstLine(now->standardOutput)) == windowNumber(terminalWindow);
        },
        10s);
    return active ? "" : "the terminal did not become the active window";
  }
  ~UnderMetacity() {
    if (terminal > 0) {
      ::kill(terminal, SIGTERM);
      ::waitpid(terminal, nullptr, 0);
    }
    kivo.stop();
  }
};

// The settings program opened from the panel comes up in front of the terminal the person came
// from, with the keyboard, and is the window the desktop calls active.
TEST(X11OtherDesktopsTests, UnderMetacityTheSettingsWindowOpensInFrontWithTheKeyboard) {
  UnderMetacity desktop;
  ASSERT_EQ(desktop.start("kivo-metacity-settings"), "");
  testing::KivoOnX11& kivo = desktop.kivo;
  ASSERT_TRUE(kivo.openSettingsProgram()) << kivo.log();
  auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
  ASSERT_TRUE(found && !found->standardOutput.empty());
  unsigned long settings = windowNumber(firstLine(found->standardOutput));
  auto inFront = [&] {
    auto stacking = rootWindows(kivo, "_NET_CLIENT_LIST_STACKING");
    auto ours = std::ranges::find(stacking, settings);
    auto theirs = std::ranges::find(stacking, windowNumber(desktop.terminalWindow));
    return ours != stacking.end() && theirs != stacking.end() && ours > theirs;
  };
  auto focused = [&] {
    auto focus = kivo.xvfb->run("xdotool", {"getwindowfocus"});
    auto active = rootWindows(kivo, "_NET_ACTIVE_WINDOW");
    return focus && windowNumber(firstLine(focus->standardOutput)) == settings && active.size() == 1 &&
           active[0] == settings;
  };
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return inFront() && focused(); }, 10s))
      << "in front: " << inFront() << ", focused and active: " << focused() << "\n"
      << windowState(kivo, std::to_string(settings)) << kivo.log();
  kivo.screenshot("metacity-settings-opened");
}

// The panel the person summons takes the keyboard without the desktop marking it as a window
// that asks for attention, on every showing.
TEST(X11OtherDesktopsTests, UnderMetacityThePanelShowsWithoutAskingForAttention) {
  UnderMetacity desktop;
  ASSERT_EQ(desktop.start("kivo-metacity-panel"), "");
  testing::KivoOnX11& kivo = desktop.kivo;
  for (int showing = 0; showing < 2; ++showing) {
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    ASSERT_TRUE(found && !found->standardOutput.empty());
    std::string panel = firstLine(found->standardOutput);
    ASSERT_TRUE(kivo.type("lo"));
    EXPECT_EQ(windowState(kivo, panel).find("DEMANDS_ATTENTION"), std::string::npos)
        << "showing " << showing << ": " << windowState(kivo, panel);
    ASSERT_TRUE(kivo.key("Escape"));
    ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 10s));
  }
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
