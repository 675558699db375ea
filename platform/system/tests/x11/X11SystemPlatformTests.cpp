/*
 * Starts the real services over the fixture's X connection, dims one gamma channel through them,
 * and checks that stopping puts the old table back. The file of saved gamma values is expected
 * after the change and must be gone after the stop.
 */
#include "platform/system/SystemPlatform.h"

#include <cstdlib>

#include "platform/foundation/FileManager.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/Displays.h"
#include "platform/system/SystemLibraries.h"
#include "platform/system/WindowServer.h"
#include "platform/system/Workspace.h"
#include "platform/system/X11Displays.h"
#include "platform/system/X11WindowServer.h"
#include "platform/system/tests/x11/X11SystemFixture.h"

namespace platform {
namespace {

class X11SystemPlatformTests : public X11SystemFixture {};

TEST_F(X11SystemPlatformTests, TheRealAreasServeOverTheConnectionAndStopPutsTheGammaBack) {
  // The variable is set before the services start, so that the gamma file checked below lands in
  // this directory.
  auto runtime = *defaultFileManager().makeTemporaryDirectory("kivo-runtime");
  ::setenv("KIVO_RUNTIME_DIR", runtime.c_str(), 1);
  SystemPlatform::startReal(*connection);
  EXPECT_NE(dynamic_cast<X11WindowServer*>(&SystemPlatform::get<WindowServer>()), nullptr);
  auto& displays = SystemPlatform::get<Displays>();
  ASSERT_NE(dynamic_cast<X11Displays*>(&displays), nullptr);
  SystemPlatform::get<Workspace>();
  SystemPlatform::get<AppAccessibility>();
  EXPECT_TRUE(SystemPlatform::get<SystemLibraries>().exports(SystemLibraries::graphicsPath, "CGCursorIsVisible"));

  DisplayID id = *displays.mainDisplay();
  GammaChannels original;
  ASSERT_EQ(displays.transferTable(id, original), 0);
  GammaChannels dim = original;
  // A red entry of 1.0 becomes 0.25, so a table left dimmed fails the 1e-4 comparison at the end.
  for (auto& v : dim.red) v *= 0.25f;
  ASSERT_EQ(displays.setTransferTable(id, dim), 0);
  EXPECT_TRUE(std::filesystem::exists(runtime / "gamma-originals.plist"));

  SystemPlatform::stop();
  EXPECT_EQ(SystemPlatform::kind(), SystemPlatform::Kind::simulated);
  EXPECT_FALSE(std::filesystem::exists(runtime / "gamma-originals.plist"));
  // The displays object used above belonged to the platform that has been stopped, so a separate
  // one reads the table.
  X11Displays check(*connection, runtime / "unused.plist");
  GammaChannels after;
  ASSERT_EQ(check.transferTable(id, after), 0);
  EXPECT_NEAR(after.red.back(), original.red.back(), 1e-4);
  ::unsetenv("KIVO_RUNTIME_DIR");
  std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace platform
