/*
 * Checks how X11Screens describes the server's screen: its frames in points with the origin at the
 * bottom left, the work area, and the scale derived from the DPI. The first tests set root window
 * properties with xprop and wait for the change callback; another runs xsettingsd beside the
 * server to see its settings win over the resource and give way again. The last two need no server
 * and check the parsing of a settings list and the rounding of a DPI to a scale.
 */
#include "platform/x11/X11Screens.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

using X11ScreensTests = X11Fixture;

TEST_F(X11ScreensTests, TheServersScreenIsPrimaryWithItsOriginBottomLeft) {
  X11Screens screens(*connection);
  // The list is checked without waiting on the loop, so the constructor alone must have filled it.
  ASSERT_EQ(screens.screens().size(), 1u);
  const X11Screen& screen = screens.primary();
  EXPECT_TRUE(screen.primary);
  EXPECT_EQ(screen.frame, Rect(0, 0, 1280, 800));
  EXPECT_EQ(screen.visibleFrame, Rect(0, 0, 1280, 800));  // no window manager reserves anything
  EXPECT_EQ(screen.refreshRate, 60);                       // Xvfb's mode has no clock
  EXPECT_EQ(screen.backingScale, 1);

  // 50 px below the top edge in X is 650 pt above the bottom edge here.
  EXPECT_EQ(screens.toGlobal(Rect(100, 50, 200, 100)), Rect(100, 650, 200, 100));
  EXPECT_EQ(screens.toX(Rect(100, 650, 200, 100)), Rect(100, 50, 200, 100));
  EXPECT_EQ(screens.toGlobal(Point{0, 0}), (Point{0, 800}));
  EXPECT_TRUE(screens.screenAt({10, 10}));
  EXPECT_FALSE(screens.screenAt({-10, 10}));
}

TEST_F(X11ScreensTests, WorkAreaAndDpiChangesAreReported) {
  X11Screens screens(*connection);
  int changes = 0;
  screens.onChange([&] { ++changes; });
  // A panel of 30 px along the top, as a window manager would announce it.
  tool("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0,30,1280,770"});
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  // The strip is taken from the top, so with a bottom-left origin y stays 0 and only the height
  // shrinks: 800 - 30 = 770.
  EXPECT_EQ(screens.primary().visibleFrame, Rect(0, 0, 1280, 770));
  EXPECT_EQ(screens.primary().frame, Rect(0, 0, 1280, 800));

  tool("xprop", {"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", "Xft.antialias:\t1\nXft.dpi:\t192\n"});
  // The count must be exactly two: one report for the work area and one for the DPI.
  ASSERT_TRUE(waitFor([&] { return changes == 2; }));
  EXPECT_EQ(screens.dpi(), 192);
  EXPECT_EQ(screens.primary().backingScale, 2);
  // 192 / 96 gives scale 2, so the 1280 × 800 pixels become 640 × 400 points.
  EXPECT_EQ(screens.primary().frame, Rect(0, 0, 640, 400));
  // Ten points are now 20 pixels, and a rectangle on the bottom edge starts at 800 - 20 = 780 from
  // the top in X.
  EXPECT_EQ(screens.toX(Rect(0, 0, 10, 10)), Rect(0, 780, 20, 20));
}

TEST_F(X11ScreensTests, TheDesktopsSettingsManagerSetsTheScaleOverTheResourceAndIsFollowedLive) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run side by side from writing the same file.
  fs::path config = fs::temp_directory_path() / ("kivo-xsettings-" + std::to_string(::getpid()) + ".conf");
  // Xft/DPI counts in 1024ths, so 196608 is 192 dpi. The temporary stream closes at the end of its
  // statement, so the file is complete before the daemon starts or is signalled to read it again.
  std::ofstream(config) << "Net/ThemeName \"Adwaita\"\nXft/DPI 196608\n";
  // The resource says 96 dpi, scale 1, so a scale of 2 later on can only come from the settings
  // manager.
  tool("xprop", {"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", "Xft.dpi:\t96\n"});
  X11Screens screens(*connection);
  auto daemon = server->startBeside({"xsettingsd", "-c", config.string()});
  ASSERT_TRUE(daemon);
  // A manager that starts later is heard of when it announces itself.
  EXPECT_TRUE(waitFor([&] { return screens.primary().backingScale == 2; })) << "dpi " << screens.dpi();
  EXPECT_EQ(screens.primary().frame, Rect(0, 0, 640, 400));

  // Back at 1x, then a desktop that scales windows and keeps its text at 96 dpi.
  std::ofstream(config) << "Xft/DPI 98304\n";
  ::kill(*daemon, SIGHUP);
  EXPECT_TRUE(waitFor([&] { return screens.primary().backingScale == 1; }));
  std::ofstream(config) << "Xft/DPI 98304\nGdk/WindowScalingFactor 2\n";
  ::kill(*daemon, SIGHUP);
  // The text stays at 98304 / 1024 = 96 dpi, but a window factor of 2 counts as 2 × 96 = 192,
  // which is scale 2.
  EXPECT_TRUE(waitFor([&] { return screens.primary().backingScale == 2; }));

  // Without a manager the resource speaks again.
  ::kill(*daemon, SIGTERM);
  EXPECT_TRUE(waitFor([&] { return screens.primary().backingScale == 1; }));
  fs::remove(config);
}

TEST(X11ScreensScaleTests, TheSettingsListsDpiIsItsOwnOrItsWindowScalesWhicheverIsLarger) {
  // Byte order (little), serial 0, then the integers named.
  auto list = [](std::vector<std::pair<std::string, std::int32_t>> integers) {
    std::vector<std::uint8_t> bytes{0, 0, 0, 0, 0, 0, 0, 0};
    auto put32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(integers.size()));
    for (auto& [name, value] : integers) {
      // A record starts with type 0 (integer), an unused byte and the name's length as two
      // little-endian bytes, so names here must stay under 256 bytes. Padding by the size of the
      // whole buffer works because the header is 12 bytes and each record ends on a multiple of
      // four.
      bytes.insert(bytes.end(), {0, 0, static_cast<std::uint8_t>(name.size()), 0});
      bytes.insert(bytes.end(), name.begin(), name.end());
      while (bytes.size() % 4 != 0) bytes.push_back(0);
      put32(0);
      put32(static_cast<std::uint32_t>(value));
    }
    return bytes;
  };
  // The two settings are compared, never multiplied: 192 dpi with factor 2 stays 192. A factor
  // alone still counts (3 × 96 = 288), and values of zero or below are treated as absent.
  struct Case {
    std::vector<std::pair<std::string, std::int32_t>> settings;
    std::optional<double> dpi;
  } cases[] = {
      {{{"Xft/DPI", 196608}}, 192},
      {{{"Xft/DPI", 98304}, {"Gdk/WindowScalingFactor", 2}}, 192},
      {{{"Xft/DPI", 196608}, {"Gdk/WindowScalingFactor", 2}}, 192},
      {{{"Gdk/WindowScalingFactor", 3}}, 288},
      {{{"Xft/DPI", -1}, {"Gdk/WindowScalingFactor", 0}}, std::nullopt},
      {{{"Net/DoubleClickTime", 400}}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto bytes = list(c.settings);
    EXPECT_EQ(X11Screens::dpiOfSettings(bytes), c.dpi) << c.settings.front().first;
  }
  // Three bytes are too short for the header, and such a list gives no DPI.
  EXPECT_EQ(X11Screens::dpiOfSettings(std::vector<std::uint8_t>{7, 0, 0}), std::nullopt);
}

TEST(X11ScreensScaleTests, DpiRoundsToQuarterScalesNeverBelowOne) {
  EXPECT_EQ(X11Screens::scaleForDpi(96), 1);
  EXPECT_EQ(X11Screens::scaleForDpi(144), 1.5);
  EXPECT_EQ(X11Screens::scaleForDpi(120), 1.25);
  // 72 / 96 would be 0.75 and is raised to 1; at the other end the scale stops at 4.
  EXPECT_EQ(X11Screens::scaleForDpi(72), 1);
  EXPECT_EQ(X11Screens::scaleForDpi(100000), 4);
}

}  // namespace
}  // namespace platform
