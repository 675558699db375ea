#include "platform/x11/X11Screens.h"

#include <gtest/gtest.h>

#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

using X11ScreensTests = X11Fixture;

TEST_F(X11ScreensTests, TheServersScreenIsPrimaryWithItsOriginBottomLeft) {
  X11Screens screens(*connection);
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
  EXPECT_EQ(screens.primary().visibleFrame, Rect(0, 0, 1280, 770));
  EXPECT_EQ(screens.primary().frame, Rect(0, 0, 1280, 800));

  tool("xprop", {"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", "Xft.antialias:\t1\nXft.dpi:\t192\n"});
  ASSERT_TRUE(waitFor([&] { return changes == 2; }));
  EXPECT_EQ(screens.dpi(), 192);
  EXPECT_EQ(screens.primary().backingScale, 2);
  EXPECT_EQ(screens.primary().frame, Rect(0, 0, 640, 400));
  EXPECT_EQ(screens.toX(Rect(0, 0, 10, 10)), Rect(0, 780, 20, 20));
}

TEST(X11ScreensScaleTests, DpiRoundsToQuarterScalesNeverBelowOne) {
  EXPECT_EQ(X11Screens::scaleForDpi(96), 1);
  EXPECT_EQ(X11Screens::scaleForDpi(144), 1.5);
  EXPECT_EQ(X11Screens::scaleForDpi(120), 1.25);
  EXPECT_EQ(X11Screens::scaleForDpi(72), 1);
  EXPECT_EQ(X11Screens::scaleForDpi(100000), 4);
}

}  // namespace
}  // namespace platform
