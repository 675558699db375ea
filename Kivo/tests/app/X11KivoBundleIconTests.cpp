#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/RunLoop.h"
#include "platform/system/DesktopWorkspace.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

// The rows of Kivo's own (its entry, the focus, night-light, snippet and clipboard-history rows)
// carry its bundle path and show whatever the desktop's workspace draws for that bundle.
TEST(X11KivoBundleIconTests, KivosBundleShowsItsOwnIconNotAnEmptySquare) {
  platform::RunLoop loop;  // outlives the connection it serves
  auto server = platform::testing::XvfbServer::start();
  ASSERT_TRUE(server) << server.error();
  auto connection = platform::X11Connection::open((*server)->displayName());
  ASSERT_TRUE(connection) << connection.error().message;
  (*connection)->attach(loop);
  platform::DesktopWorkspace::Options options;
  options.iconPixels = 64;
  platform::DesktopWorkspace workspace(**connection, options);

  auto icon = workspace.iconForFile(KIVO_BUNDLE_PATH);
  ASSERT_TRUE(icon) << "no icon for " << KIVO_BUNDLE_PATH;
  ASSERT_EQ(icon->pixelWidth(), 64);
  ASSERT_EQ(icon->pixelHeight(), 64);
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    std::filesystem::create_directories(folder);
    (void)icon->writePNG(std::filesystem::path(folder) / "kivo-bundle-icon-64.png");
  }
  // The rounded card in the panel's blue, clear outside its corners, the caret white in its middle.
  EXPECT_EQ(icon->pixel(1, 1).alpha, 0);
  EXPECT_EQ(icon->pixel(62, 62).alpha, 0);
  auto card = icon->pixel(16, 32);
  EXPECT_EQ(card.alpha, 255);
  EXPECT_GT(card.blue, card.red + 60);
  EXPECT_GT(card.blue, card.green + 20);
  auto caret = icon->pixel(32, 32);
  EXPECT_GT(caret.red, 240);
  EXPECT_GT(caret.green, 240);
  EXPECT_GT(caret.blue, 240);
}

}  // namespace
}  // namespace kivo
