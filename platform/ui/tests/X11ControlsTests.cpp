#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuWindow.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ToolTipManager.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/ui/tests/UITestSupport.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The controls' windows of their own on a real X server: the test starts Xvfb, moves the
// application's display onto it and plays the person with xdotool.
class X11ControlsTests : public ::testing::Test {
 protected:
  void SetUp() override {
    setMainQueue(&loop);
    Application::resetForTesting();
    MenuTracker::shared().reset();
    displayOptions() = DisplayOptions{};
    auto started = testing::XvfbServer::start({});
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    StartedDisplay display = startDisplay("KivoSettings", xvfb->displayName());
    ASSERT_TRUE(display.connection);
    connection = std::move(display.connection);
    server = display.server;
  }
  void TearDown() override {
    MenuTracker::shared().reset();
    ToolTipManager::shared().reset();
    window.reset();
    Application::resetForTesting();
    server.reset();
    connection.reset();
    xvfb.reset();
    displayOptions() = DisplayOptions{};
    setMainQueue(nullptr);
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    connection->flush();
    return loop.runUntil(done, timeout);
  }
  // Moves the pointer to a point in global (bottom-left) coordinates and clicks there.
  void clickAt(Point global) {
    double height = Screen::screens().front().frame.height();
    std::string x = std::to_string(static_cast<int>(global.x));
    std::string y = std::to_string(static_cast<int>(height - global.y));
    // The server keeps the order: the motion arrives before the press and the release.
    auto moved = xvfb->run("xdotool", {"mousemove", x, y, "click", "1"});
    ASSERT_TRUE(moved && moved->status.succeeded());
  }

  RunLoop loop;
  std::unique_ptr<testing::XvfbServer> xvfb;
  std::unique_ptr<X11Connection> connection;
  std::shared_ptr<DisplayServer> server;
  std::unique_ptr<Window> window;
};

TEST_F(X11ControlsTests, APopUpMenuOpensOnTheServerAndAClickOnAnItemChoosesIt) {
  window = std::make_unique<Window>(Rect{200, 300, 300, 200}, WindowStyle::titled);
  auto popUp = std::make_shared<PopUpButton>();
  popUp->addItemsWithTitles({"Everything", "Folders", "Documents", "Images"});
  popUp->setFrame({40, 100, 180, 22});
  window->contentView()->addSubview(popUp);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && !window->viewsNeedDisplay(); }));

  Rect button = popUp->convertRectToView(popUp->bounds(), nullptr).offsetBy(window->frame().minX(), window->frame().minY());
  clickAt({button.midX(), button.midY()});
  ASSERT_TRUE(waitFor([] { return MenuTracker::shared().isTracking(); }));
  // A click opens it and leaves it open once the release has come too.
  loop.runUntil([] { return false; }, 150ms);
  ASSERT_EQ(MenuTracker::shared().windows().size(), 1u);
  // What the server shows, for a person to look at.
  if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
    ASSERT_TRUE(waitFor([] { return !MenuTracker::shared().windows()[0]->viewsNeedDisplay(); }));
    (void)xvfb->run("import", {"-window", "root", std::string(folder) + "/x11-popup-menu-open.png"});
  }
  MenuWindow& menu = *MenuTracker::shared().windows()[0];
  Rect row = menu.itemRect(3).offsetBy(menu.frame().minX(), menu.frame().minY());
  clickAt({row.midX(), row.midY()});
  ASSERT_TRUE(waitFor([&] { return !MenuTracker::shared().isTracking(); }));
  EXPECT_EQ(popUp->titleOfSelectedItem(), "Images");
}

}  // namespace
}  // namespace platform
