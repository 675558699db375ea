#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "KivoSettings/app/SettingsAppDelegate.h"
#include "KivoSettings/intro/IntroAura.h"
#include "KivoSettings/intro/TourController.h"
#include "KivoSettings/pages/AppScan.h"
#include "KivoSettings/pages/AppSearchOverlay.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "KivoSettings/tests/support/X11SettingsDisplay.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Application.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The settings program's delegate on a real X server of the test's own; the channel plays Kivo.
class X11SettingsAppTests : public testing::X11SettingsDisplay {
 protected:
  void start(bool windowManager, bool pointingDevices = false) {
    startDisplay(windowManager, pointingDevices);
    if (HasFatalFailure()) return;
    platform::SystemPlatform::startSimulated();
    SettingsAppDelegate::Options options;
    options.client = channel;
    options.defaults = defaults.get();
    options.isLauncherRunning = [](const fs::path&) { return true; };
    options.terminate = [] {};
    options.routesUnderTests = true;
    delegate = std::make_unique<SettingsAppDelegate>(std::move(options));
  }
  void TearDown() override {
    delegate.reset();
    platform::SystemPlatform::stop();
    stopDisplay();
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

  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::unique_ptr<SettingsAppDelegate> delegate;
};

TEST_F(X11SettingsAppTests, TheTourInvitationsGlowStandsAroundTheTourRow) {
  start(false);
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

  screenshot("x11-tour-invitation-aura");
  // The row's top edge lies at y = 800 − 514 = 286 on the server. Just outside it the glow
  // shows; far from it the screen is as bare as before.
  auto bare = pixel(40, 40);
  auto glow = pixel(500, 280);
  EXPECT_NE(glow, bare) << "no glow above the tour row";
  auto inside = pixel(640, 300);
  EXPECT_EQ(inside, bare) << "the glow enters the row only at its edge";
}


TEST_F(X11SettingsAppTests, APageScrollsByATouchpadsSmallMovesAndByLinesFromAWheel) {
  using Device = platform::testing::XvfbServer::PointingDevice;
  // Forty apps: more than the App search page's list shows at once.
  std::vector<AppEntry> apps;
  for (int i = 10; i < 50; ++i) apps.emplace_back("App " + std::to_string(i), "/Applications/App" + std::to_string(i) + ".app");
  struct CatalogStandIn {
    AppScan::Catalog saved = AppScan::catalog();
    ~CatalogStandIn() { AppScan::catalog() = saved; }
  } standIn;
  AppScan::catalog() = [apps](platform::Workspace&) { return apps; };
  start(false, true);
  channel->answer = [](SettingsBridge::Message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    reply.isEnabled = true;
    reply.appPreferences = AppPreferences{};
    return reply;
  };
  delegate->routeLaunch();
  SettingsWindow* window = delegate->window();
  ASSERT_NE(window, nullptr);
  window->selectTab("Features");
  window->openFeaturePage(KivoModule::appSearch);
  auto* page = dynamic_cast<AppSearchOverlay*>(window->featurePage(KivoModule::appSearch));
  ASSERT_NE(page, nullptr);
  platform::ScrollView& list = page->scrollView();
  ASSERT_TRUE(waitFor(
      [&] {
        return window->shownOverlay() == page && !page->glideOffset() && page->order().size() == apps.size() &&
               list.contentView().documentRect().height() > list.contentView().bounds().height() + 100 &&
               !window->viewsNeedDisplay();
      },
      10000ms));
  // The pointer over the middle of the list, in the server's coordinates (y down).
  platform::Rect onWindow = list.convertRectToView(list.bounds(), nullptr);
  platform::Rect frame = window->frame();
  int x = static_cast<int>(frame.minX() + onWindow.midX());
  int y = static_cast<int>(800 - (frame.minY() + onWindow.midY()));
  ASSERT_TRUE(xvfb->run("xdotool", {"mousemove", "--sync", std::to_string(x), std::to_string(y)}));
  double top = list.documentVisibleRect().minY();
  auto moved = [&] { return std::abs(list.documentVisibleRect().minY() - top); };
  screenshot("x11-settings-page-before-scrolling");

  // A third of a notch of the finger is five points, well under a line.
  ASSERT_TRUE(xvfb->scroll(Device::touchpad, 0, 40));
  EXPECT_TRUE(waitFor([&] { return moved() > 0; })) << "the touchpad's move did not scroll";
  EXPECT_DOUBLE_EQ(moved(), 5);
  ASSERT_TRUE(waitFor([&] { return !window->viewsNeedDisplay(); }));
  screenshot("x11-settings-page-touchpad-five-points");

  // A notch of the mouse's wheel is a line, many times that.
  double before = moved();
  ASSERT_TRUE(xvfb->click(Device::mouse, 5));
  EXPECT_TRUE(waitFor([&] { return moved() > before; })) << "the wheel's notch did not scroll";
  EXPECT_GT(moved() - before, 15);
  ASSERT_TRUE(waitFor([&] { return !window->viewsNeedDisplay(); }));
  screenshot("x11-settings-page-wheel-notch");
}

TEST_F(X11SettingsAppTests, FocusingTheSettingsWindowAgainShowsKivosStateAfresh) {
  // No window manager: the keyboard goes exactly where xdotool puts it.
  start(false);
  bool granted = false;
  channel->answer = [&](SettingsBridge::Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    if (message == SettingsBridge::Message::windowManagementStatus) {
      reply.isEnabled = true;
      reply.hasAccessibility = granted;
    }
    return reply;
  };
  delegate->routeLaunch();
  SettingsWindow* window = delegate->window();
  ASSERT_NE(window, nullptr);
  auto ours = [&] {
    auto found = xvfb->run("xdotool", {"search", "--classname", "^KivoSettings$"});
    return found && found->status.succeeded() ? found->standardOutput.substr(0, found->standardOutput.find('\n')) : "";
  };
  auto focus = [&] {
    auto found = xvfb->run("xdotool", {"getwindowfocus"});
    return found && found->status.succeeded() ? found->standardOutput.substr(0, found->standardOutput.find('\n')) : "";
  };
  std::string id;
  ASSERT_TRUE(waitFor([&] { return !(id = ours()).empty() && focus() == id && platform::Application::shared().isActive(); },
                      10000ms));
  // The Accessibility row: the bus is off, so its Turn On button shows.
  auto& access = window->accessButton();
  EXPECT_FALSE(access.isHidden());

  // The person goes to another program (where they switch the accessibility bus on)...
  auto logo = xvfb->run("sh", {"-c", "xlogo -geometry 200x200+900+500 >/dev/null 2>&1 & echo $!"});
  ASSERT_TRUE(logo && logo->status.succeeded());
  std::string logoWindow;
  ASSERT_TRUE(waitFor([&] {
    auto found = xvfb->run("xdotool", {"search", "--onlyvisible", "--class", "xlogo"});
    if (found && found->status.succeeded()) logoWindow = found->standardOutput.substr(0, found->standardOutput.find('\n'));
    return !logoWindow.empty();
  }, 10000ms));
  (void)xvfb->run("xdotool", {"windowfocus", "--sync", logoWindow});
  ASSERT_TRUE(waitFor([&] { return !platform::Application::shared().isActive(); }));
  granted = true;
  channel->sent.clear();

  // ...and comes back: the window asks Kivo again and shows what it says now.
  (void)xvfb->run("xdotool", {"windowfocus", "--sync", id});
  ASSERT_TRUE(waitFor([&] { return channel->sentAny(SettingsBridge::Message::pendingSettingsDestination); }));
  EXPECT_EQ(channel->messages().front(), SettingsBridge::Message::windowManagementStatus);
  EXPECT_TRUE(access.isHidden());
  (void)xvfb->run("sh", {"-c", "kill " + logo->standardOutput});
}

}  // namespace
}  // namespace kivo
