#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/graphics/Image.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// Kivo beside a real desktop panel: Debian's tint2 with the configuration it writes for a new
// user (a black panel at the bottom with a task bar and a system tray that names no colours),
// under openbox. What the panel lists and what its tray shows are read as another program reads
// them: the windows' properties with xprop, the pixels with import.
class X11DesktopPanelTests : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-desktop-panel");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(settings_);
    startTint2();
    ASSERT_TRUE(fs::exists(kivo.home / ".config/tint2/tint2rc"));
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override {
    kivo.stop();
    stopTint2();
  }

  // tint2 writes its default configuration into the home's configuration folder at its start.
  void startTint2() {
    tint2_ = ::fork();
    if (tint2_ == 0) {
      ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
      ::setenv("HOME", kivo.home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (kivo.home / ".config").c_str(), 1);
      ::setenv("DBUS_SESSION_BUS_ADDRESS", kivo.session.address().c_str(), 1);
      std::FILE* log = std::fopen((kivo.home / "tint2.log").c_str(), "w");
      if (log != nullptr) {
        ::dup2(::fileno(log), STDOUT_FILENO);
        ::dup2(::fileno(log), STDERR_FILENO);
      }
      ::execlp("tint2", "tint2", nullptr);
      ::_exit(127);
    }
    ASSERT_GT(tint2_, 0);
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return !tool("xdotool", {"search", "--class", "tint2"}).empty(); }, 20s))
        << KivoOnX11::read(kivo.home / "tint2.log");
  }
  void stopTint2() {
    if (tint2_ <= 0) return;
    ::kill(tint2_, SIGTERM);
    ::waitpid(tint2_, nullptr, 0);
    tint2_ = -1;
  }

  // The window of a tray item named so (its tool tip, a window without a class of its own),
  // while it is inside the tray rather than left on the root window; empty when none is.
  std::string dockedItem(const std::string& name) {
    for (const auto& line : lines(tool("xwininfo", {"-root", "-tree"}))) {
      if (line.find("\"" + name + "\": ()") == std::string::npos) continue;
      std::string window;
      std::istringstream(line) >> window;
      // "Parent window id: 0x… (the root window)" for an item the tray let go of.
      std::string tree = tool("xwininfo", {"-tree", "-id", window});
      auto at = tree.find("Parent window id:");
      if (at == std::string::npos) continue;
      std::string parent = tree.substr(at, tree.find('\n', at) - at);
      if (parent.find("(the root window)") == std::string::npos) return window;
    }
    return "";
  }

  std::string tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = kivo.xvfb->run(program, arguments);
    return result && result->status.succeeded() ? result->standardOutput : std::string();
  }
  // A window's property as xprop prints it, without the name: "= _NET_WM_STATE_SKIP_TASKBAR, …".
  std::string property(const std::string& window, const std::string& name) {
    std::string line = tool("xprop", {"-id", window, name});
    auto at = line.find(name);
    return at == std::string::npos ? std::string() : line.substr(at + name.size());
  }
  std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }
  // The managed windows of a program (by its WM_CLASS), as the task bar sees them in the window
  // manager's client list.
  std::vector<std::string> clientsOf(const std::string& program) {
    std::vector<std::string> found;
    std::string clients = tool("xprop", {"-root", "_NET_CLIENT_LIST"});
    static const std::regex id("0x[0-9a-f]+");
    for (auto it = std::sregex_iterator(clients.begin(), clients.end(), id); it != std::sregex_iterator(); ++it) {
      std::string window = it->str();
      if (property(window, "WM_CLASS").find("\"" + program + "\"") != std::string::npos) found.push_back(window);
    }
    return found;
  }
  // The title a task bar shows for a window: its _NET_WM_NAME.
  std::string title(const std::string& window) {
    std::string value = property(window, "_NET_WM_NAME");
    auto open = value.find('"');
    auto close = value.rfind('"');
    return open == std::string::npos || close <= open ? std::string() : value.substr(open + 1, close - open - 1);
  }
  std::string visibleWindow(const std::vector<std::string>& search) {
    std::vector<std::string> arguments{"search", "--onlyvisible"};
    arguments.insert(arguments.end(), search.begin(), search.end());
    auto found = lines(tool("xdotool", arguments));
    return found.empty() ? std::string() : found.front();
  }
  std::optional<platform::Image> capture(const std::string& window, const std::string& name) {
    fs::path file = kivo.home / (name + ".png");
    std::error_code ignored;
    fs::remove(file, ignored);
    (void)tool("import", {"-window", window, file.string()});
    if (!fs::exists(file)) return std::nullopt;
    std::string bytes = KivoOnX11::read(file);
    auto image = platform::Image::fromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!image) return std::nullopt;
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
      fs::create_directories(folder);
      fs::copy_file(file, fs::path(folder) / (name + ".png"), fs::copy_options::overwrite_existing);
    }
    return *image;
  }

  KivoOnX11 kivo;
  pid_t tint2_ = -1;
  std::string settings_;
};

// tint2 stopped and started again, as a panel is when its configuration changes or it crashed:
// Kivo's item docks in each new tray, whatever the number of restarts (the new tray's windows
// get the ids of the old one's again).
TEST_F(X11DesktopPanelTests, TheTrayItemDocksAgainAfterEachRestartOfThePanel) {
  for (int restart = 0; restart <= 3; ++restart) {
    if (restart > 0) {
      stopTint2();
      startTint2();
    }
    EXPECT_TRUE(KivoOnX11::waitFor([&] { return !dockedItem("Kivo").empty(); }, 20s))
        << "not docked after restart " << restart << "\n" << kivo.log();
  }
  kivo.screenshot("x11-tint2-restarted");
}

// tint2's default tray fixes every item at 22x22 px: the desktop indicator's row of circles is
// fitted into that square, every desktop shown and the current one filled, whichever it is.
class X11DesktopPanelIndicatorTests : public X11DesktopPanelTests {
 protected:
  X11DesktopPanelIndicatorTests() {
    settings_ = "<key>windowManagementEnabled</key><true/><key>windowManagementMenuBar</key><true/>";
  }
};

TEST_F(X11DesktopPanelIndicatorTests, TheDesktopIndicatorShowsEveryDesktopInTheSquareTheTrayGives) {
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"set_num_desktops", "4"}));
  for (int current : {0, 3}) {
    ASSERT_TRUE(kivo.xvfb->run("xdotool", {"set_desktop", std::to_string(current)}));
    std::string name = "Desktop " + std::to_string(current + 1) + " of 4";
    std::string item;
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return !(item = dockedItem(name)).empty(); }, 20s)) << name << "\n" << kivo.log();
    // The row of circles fills the square, and the filled one, the only pixels near white, sits
    // at the current desktop's place in it: the first quarter of the row for the first desktop,
    // the last for the fourth. A row cut at the square's edge had no filled circle at the end.
    int left = 0, right = 0;
    double filledAt = -1;
    std::optional<platform::Image> shown;
    bool read = KivoOnX11::waitFor(
        [&] {
          shown = capture(item, "x11-tint2-desktops-" + std::to_string(current + 1));
          if (!shown) return false;
          int w = shown->pixelWidth();
          left = w;
          right = -1;
          double sum = 0;
          int bright = 0;
          for (int x = 0; x < w; ++x) {
            for (int y = 0; y < shown->pixelHeight(); ++y) {
              auto p = shown->pixel(x, y);
              if (p.red > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
              }
              if (p.red > 200) {
                sum += x;
                ++bright;
              }
            }
          }
          if (bright < 4 || right < left) return false;
          filledAt = sum / bright;
          double place = (filledAt - left) / (right - left + 1);
          return right - left + 1 >= w * 3 / 4 && place >= current / 4.0 && place < (current + 1) / 4.0;
        },
        15s);
    EXPECT_TRUE(read) << name << ": drawn from " << left << " to " << right << ", filled at " << filledAt << "\n"
                      << kivo.log();
  }
}

// tint2 names no colours for its tray and draws it black: Kivo's item there is drawn in the ink
// that shows on black, whatever the desktop's look (light here), not in the look's dark ink.
TEST_F(X11DesktopPanelTests, TheTrayItemShowsOnTint2sBlackTray) {
  // The item's window inside the tray: a window named "Kivo" without a class of its own.
  std::string icon;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        for (const auto& line : lines(tool("xwininfo", {"-root", "-tree"}))) {
          if (line.find("\"Kivo\": ()") == std::string::npos) continue;
          std::istringstream in(line);
          in >> icon;
          return true;
        }
        return false;
      },
      20s))
      << kivo.log();
  int contrasting = 0;
  int pixels = 0;
  std::optional<platform::Image> shown;
  bool drawn = KivoOnX11::waitFor(
      [&] {
        shown = capture(icon, "x11-tint2-tray-item");
        if (!shown) return false;
        pixels = shown->pixelWidth() * shown->pixelHeight();
        contrasting = 0;
        for (int y = 0; y < shown->pixelHeight(); ++y) {
          for (int x = 0; x < shown->pixelWidth(); ++x) {
            auto p = shown->pixel(x, y);
            if (p.red > 160 && p.green > 160 && p.blue > 160) ++contrasting;
          }
        }
        return contrasting > pixels / 5;
      },
      15s);
  kivo.screenshot("x11-tint2-desktop");
  EXPECT_TRUE(drawn) << contrasting << " of " << pixels << " pixels stand out from the black tray\n" << kivo.log();
}

// The launcher's panel is no window of the task bar's, even when it shows a second time (the
// window manager forgets a window's states when it is hidden); the settings window is, framed by
// the window manager as every other program's window, under a title that names the program; a
// sheet of it belongs to it and stays out of the task bar.
TEST_F(X11DesktopPanelTests, TheTaskBarListsTheSettingsWindowByTheProgramsNameAndNotThePanelOrItsSheets) {
  for (int showing = 0; showing < 2; ++showing) {
    SCOPED_TRACE(showing);
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    // Kivo's window named Kivo (the tray item's window is named so too, but has no class).
    std::string panel = visibleWindow({"--all", "--classname", "--name", "^Kivo$"});
    ASSERT_FALSE(panel.empty());
    std::string states;
    EXPECT_TRUE(KivoOnX11::waitFor(
        [&] {
          states = property(panel, "_NET_WM_STATE");
          return states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
                 states.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
        },
        10s))
        << states;
    ASSERT_TRUE(kivo.key("Escape"));
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return visibleWindow({"--all", "--classname", "--name", "^Kivo$"}).empty(); }, 10s));
  }

  // The settings program on its file search page, from the panel.
  std::string settings;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        if (!kivo.showPanel()) return false;
        (void)kivo.type("File Search");
        (void)KivoOnX11::waitFor([] { return false; }, 400ms);
        (void)kivo.key("Return");
        return KivoOnX11::waitFor(
            [&] {
              settings.clear();
              for (const auto& window : lines(tool("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"}))) {
                if (title(window) == "Features — Kivo Settings") settings = window;
              }
              return !settings.empty();
            },
            15s);
      },
      60s))
      << kivo.log();
  EXPECT_EQ(title(settings), "Features — Kivo Settings");
  EXPECT_NE(property(settings, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos);
  EXPECT_EQ(property(settings, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);
  // openbox's frame around it, with its title bar above the window.
  std::string extents = property(settings, "_NET_FRAME_EXTENTS");
  static const std::regex four("= (\\d+), (\\d+), (\\d+), (\\d+)");
  std::smatch sides;
  ASSERT_TRUE(std::regex_search(extents, sides, four)) << extents;
  EXPECT_GT(std::stoi(sides[3]), 10) << extents;
  // No drawn window buttons of its own in its top left corner: none of the red, yellow and green.
  auto window = capture(settings, "x11-tint2-settings-window");
  ASSERT_TRUE(window);
  int coloured = 0;
  for (int y = 0; y < std::min(40, window->pixelHeight()); ++y) {
    for (int x = 0; x < std::min(80, window->pixelWidth()); ++x) {
      auto p = window->pixel(x, y);
      bool red = p.red > 200 && p.green < 130 && p.blue < 130;
      bool yellow = p.red > 200 && p.green > 150 && p.blue < 90;
      bool green = p.green > 160 && p.red < 90 && p.blue < 110;
      if (red || yellow || green) ++coloured;
    }
  }
  EXPECT_EQ(coloured, 0);

  // Add Folder… at the page's footer opens its chooser as a sheet of the window.
  std::string sheet;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        (void)tool("xdotool", {"mousemove", "--window", settings, "116", "557", "click", "1"});
        return KivoOnX11::waitFor(
            [&] {
              for (const auto& window : clientsOf("KivoSettings")) {
                if (property(window, "WM_TRANSIENT_FOR").find("0x") != std::string::npos) sheet = window;
              }
              return !sheet.empty();
            },
            5s);
      },
      60s))
      << kivo.log();
  std::string owner = property(sheet, "WM_TRANSIENT_FOR");
  static const std::regex hex("0x[0-9a-f]+");
  std::smatch ownerId;
  ASSERT_TRUE(std::regex_search(owner, ownerId, hex)) << owner;
  EXPECT_EQ(std::stoul(ownerId.str(), nullptr, 16), std::stoul(settings, nullptr, 0)) << owner << " for " << settings;
  EXPECT_NE(property(sheet, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
  std::string sheetStates = property(sheet, "_NET_WM_STATE");
  EXPECT_NE(sheetStates.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << sheetStates;
  EXPECT_NE(sheetStates.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << sheetStates;
  kivo.screenshot("x11-tint2-settings-sheet");

  // Every window of either program that the task bar lists names the program.
  for (const std::string program : {"Kivo", "KivoSettings"}) {
    for (const auto& window : clientsOf(program)) {
      if (property(window, "_NET_WM_STATE").find("SKIP_TASKBAR") != std::string::npos) continue;
      EXPECT_NE(title(window).find("Kivo"), std::string::npos) << program << " window " << window << " \"" << title(window) << "\"";
    }
  }
}

}  // namespace
}  // namespace kivo
