#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "KivoSettings/app/SettingsAppDelegate.h"
#include "KivoSettings/intro/IntroAura.h"
#include "KivoSettings/intro/TourController.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tour invitation with its glow on a real X server, as Kivo reports its panel and tour row.
class X11TourAuraTests : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::Application::resetForTesting();
    platform::displayOptions() = platform::DisplayOptions{};
    auto started = platform::testing::XvfbServer::start({});
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    auto display = platform::startDisplay("KivoSettings", xvfb->displayName());
    ASSERT_TRUE(display.connection);
    connection = std::move(display.connection);
    server = display.server;
    SettingsAppDelegate::Options options;
    options.client = std::make_shared<testing::RecordingChannel>();
    options.defaults = defaults.get();
    options.isLauncherRunning = [](const fs::path&) { return true; };
    options.terminate = [] {};
    delegate = std::make_unique<SettingsAppDelegate>(std::move(options));
  }
  void TearDown() override {
    delegate.reset();
    platform::Application::resetForTesting();
    server.reset();
    connection.reset();
    xvfb.reset();
    platform::displayOptions() = platform::DisplayOptions{};
    platform::setMainQueue(nullptr);
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    connection->flush();
    return loop.runUntil(done, timeout);
  }
  // The red, green and blue of a point of the screen (X's coordinates, y down).
  std::array<int, 3> pixel(int x, int y) {
    fs::path shot = fs::temp_directory_path() / ("kivo-aura-" + std::to_string(::getpid()) + ".png");
    (void)xvfb->run("import", {"-window", "root", "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                               shot.string()});
    auto text = xvfb->run("convert", {shot.string(), "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"});
    std::error_code ignored;
    fs::remove(shot, ignored);
    std::array<int, 3> rgb{-1, -1, -1};
    if (text) std::sscanf(text->standardOutput.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
  }

  platform::RunLoop loop;
  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  std::unique_ptr<platform::X11Connection> connection;
  std::shared_ptr<platform::DisplayServer> server;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::unique_ptr<SettingsAppDelegate> delegate;
};

TEST_F(X11TourAuraTests, TheGlowStandsAroundTheTourRowBelowTheSticker) {
  // Kivo's panel in the middle of the 1280 x 800 screen, its tour row 44 pt high.
  SettingsReply stands;
  stands.tourInvitation = TourInvitation::stands;
  TourTargets targets;
  targets.searchField = IntroRect{400, 560, 480, 40};
  targets.tourRow = IntroRect{400, 470, 480, 44};
  targets.panel = IntroRect{380, 300, 520, 320};
  stands.tourTargets = targets;
  delegate->applyTourInvitation(stands);  // the invitation's sticker
  delegate->applyTourInvitation(stands);  // standing on: the glow joins it
  IntroAura* aura = delegate->aura();
  ASSERT_NE(aura, nullptr);
  ASSERT_TRUE(waitFor([&] {
    return aura->view().alpha(platform::mediaTime()) >= 1 && aura->view().isSettled() && !aura->window().viewsNeedDisplay();
  }));
  // A few frames of the settled glow reach the server.
  double drawnUntil = platform::mediaTime() + 0.3;
  (void)waitFor([&] { return platform::mediaTime() > drawnUntil; }, 2000ms);
  ASSERT_TRUE(waitFor([&] { return !aura->window().viewsNeedDisplay() && !delegate->tour()->window().viewsNeedDisplay(); }));

  if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
    (void)xvfb->run("import", {"-window", "root", (fs::path(folder) / "x11-tour-invitation-aura.png").string()});
  }
  // The row's top edge lies at y = 800 − 514 = 286 on the server. Just outside it the glow
  // shows; far from it the screen is as bare as before.
  auto bare = pixel(40, 40);
  auto glow = pixel(500, 280);
  EXPECT_NE(glow, bare) << "no glow above the tour row";
  auto inside = pixel(640, 300);
  EXPECT_EQ(inside, bare) << "the glow enters the row only at its edge";
}

}  // namespace
}  // namespace kivo
