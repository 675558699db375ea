#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/ui/tests/X11SystemTrayManager.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A desktop whose panel has only the X system tray (no StatusNotifier host on its bus): Kivo's
// own item docks there, drawn in the tray's light foreground on its dark background, and its
// menu opens the launcher.
TEST(X11KivoTrayTests, KivosItemDocksInTheXTrayInTheTraysColourAndItsMenuOpensThePanel) {
  testing::KivoOnX11 kivo;
  ASSERT_EQ(kivo.prepare("kivo-x11-tray"), "");
  kivo.storeSettings("");
  platform::testing::TrayManager tray(kivo.xvfb->displayName(),
                                      {0x202020, std::array<std::uint32_t, 3>{0xf000, 0xf000, 0xf000}, false, 32});
  ASSERT_EQ(kivo.start(), "");

  std::optional<xcb_window_t> icon;
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        tray.poll();
        icon = tray.iconNamed("Kivo");
        return icon.has_value();
      },
      10s))
      << kivo.log();
  // Light ink on the dark tray: the rounded card with its slot, at the tray's icon size.
  std::optional<platform::Image> shown;
  int light = 0;
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        tray.poll();
        shown = tray.shownIcon(icon);
        if (!shown) return false;
        light = 0;
        for (int y = 0; y < shown->pixelHeight(); ++y) {
          for (int x = 0; x < shown->pixelWidth(); ++x) {
            auto p = shown->pixel(x, y);
            if (p.red > 200 && p.green > 200 && p.blue > 200) ++light;
          }
        }
        return light > 200;
      },
      10s))
      << light << " light pixels";
  if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
    std::filesystem::create_directories(folder);
    (void)shown->writePNG(std::filesystem::path(folder) / "x11-kivo-tray-icon.png");
  }
  // The slot in the card's middle shows the tray through it.
  auto middle = shown->pixel(shown->pixelWidth() / 2, shown->pixelHeight() / 2);
  EXPECT_LT(middle.red, 120);

  // A click opens the menu under the icon; its first entry, "Open Kivo", shows the panel.
  auto kivosWindows = [&] {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^Kivo$"});
    return found ? std::count(found->standardOutput.begin(), found->standardOutput.end(), '\n') : 0;
  };
  auto before = kivosWindows();
  int left = tray.xOf(*icon);
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", std::to_string(left + 16), "16", "click", "1"}));
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return kivosWindows() > before; }, 10s)) << kivo.log();
  kivo.screenshot("x11-kivo-tray-menu");
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", std::to_string(left + 40), "48", "click", "1"}));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return kivo.panelShown(); }, 10s)) << kivo.log();
}

// The tray's menu is opened from a window of another program, which keeps the keyboard: the menu
// takes it while open, so that Escape closes it and the arrows and Return choose in it, as in
// every other menu.
TEST(X11KivoTrayTests, TheTrayMenuTakesTheKeyboard) {
  testing::KivoOnX11 kivo;
  ASSERT_EQ(kivo.prepare("kivo-x11-tray-keys"), "");
  kivo.storeSettings("");
  platform::testing::TrayManager tray(kivo.xvfb->displayName(),
                                      {0x202020, std::array<std::uint32_t, 3>{0xf000, 0xf000, 0xf000}, false, 32});
  ASSERT_EQ(kivo.start(), "");
  std::optional<xcb_window_t> icon;
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        tray.poll();
        icon = tray.iconNamed("Kivo");
        return icon.has_value();
      },
      10s))
      << kivo.log();
  auto kivosWindows = [&] {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^Kivo$"});
    return found ? std::count(found->standardOutput.begin(), found->standardOutput.end(), '\n') : 0;
  };
  auto before = kivosWindows();
  int left = tray.xOf(*icon);
  auto openMenu = [&] {
    return kivo.xvfb->run("xdotool", {"mousemove", std::to_string(left + 16), "16", "click", "1"}) &&
           testing::KivoOnX11::waitFor([&] { return kivosWindows() > before; }, 10s);
  };
  ASSERT_TRUE(openMenu()) << kivo.log();
  // The pointer leaves the menu alone: only the keys act.
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "600", "400"}));
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"key", "Escape"}));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return kivosWindows() == before; }, 10s)) << "Escape left the menu open";

  ASSERT_TRUE(openMenu()) << kivo.log();
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"mousemove", "600", "400"}));
  // The first item, "Open Kivo", chosen from the keyboard shows the panel.
  ASSERT_TRUE(kivo.xvfb->run("xdotool", {"key", "Down", "Return"}));
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return kivo.panelShown(); }, 10s)) << kivo.log();
}

// trayer embeds its items through a GTK socket, which sizes each from its size hints: Kivo's
// item is as wide as the tray is high, not a sliver of one pixel.
TEST(X11KivoTrayTests, KivosItemHasItsSizeInATrayThatSizesItemsByTheirHints) {
  testing::KivoOnX11 kivo;
  ASSERT_EQ(kivo.prepare("kivo-x11-trayer"), "");
  kivo.storeSettings("");
  pid_t trayer = ::fork();
  if (trayer == 0) {
    ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
    ::setenv("HOME", kivo.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (kivo.home / ".config").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
             "--SetDockType", "true", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(trayer, 0);
  struct Ended {
    pid_t pid;
    ~Ended() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } ending{trayer};
  auto trayOwner = [&] {
    auto found = kivo.xvfb->run("sh", {"-c", "xdotool search --class trayer 2>/dev/null | head -1"});
    return found && !found->standardOutput.empty();
  };
  ASSERT_TRUE(testing::KivoOnX11::waitFor(trayOwner, 20s));
  ASSERT_EQ(kivo.start(), "");
  // The item's window inside the tray, as xwininfo lists it: "0x… \"Kivo\": ()  22x22+…".
  std::string line;
  int width = 0;
  bool sized = testing::KivoOnX11::waitFor(
      [&] {
        auto tree = kivo.xvfb->run("xwininfo", {"-root", "-tree"});
        if (!tree) return false;
        std::istringstream in(tree->standardOutput);
        for (std::string each; std::getline(in, each);) {
          if (each.find("\"Kivo\": ()") == std::string::npos) continue;
          line = each;
          auto size = each.find(")") + 1;
          width = std::atoi(each.c_str() + each.find_first_not_of(' ', size));
          return width >= 20;
        }
        return false;
      },
      20s);
  kivo.screenshot("x11-trayer");
  EXPECT_TRUE(sized) << "the item in trayer: " << line << "\n" << kivo.log();
}

}  // namespace
}  // namespace kivo
