#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/ui/Application.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuWindow.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ToolTipManager.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/ui/tests/ScreenComposite.h"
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

// The ink of a title on the server's screen, in global points: the screen is read (import)
// until `ready` says the picture shows what the test waits for, as the server draws in its own time.
std::optional<Rect> inkOnServer(testing::XvfbServer& xvfb, const std::string& name, Rect area,
                                const std::function<bool(const Image&)>& ready) {
  std::filesystem::path shot = std::filesystem::temp_directory_path() / ("kivo-" + name + "-" + std::to_string(::getpid()) + ".png");
  auto deadline = std::chrono::steady_clock::now() + 5s;
  std::optional<Rect> ink;
  do {
    auto taken = xvfb.run("import", {"-window", "root", shot.string()});
    if (!taken || !taken->status.succeeded()) continue;
    std::ifstream file(shot, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    auto image = Image::fromBytes(bytes);
    if (!image || !ready(*image)) continue;
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
      std::error_code ignored;
      std::filesystem::copy_file(shot, std::filesystem::path(folder) / (name + ".png"),
                                 std::filesystem::copy_options::overwrite_existing, ignored);
    }
    ink = testing::inkOnScreen(*image, {0, 0, static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight())}, area);
    break;
  } while (std::chrono::steady_clock::now() < deadline);
  std::error_code ignored;
  std::filesystem::remove(shot, ignored);
  return ink;
}

TEST_F(X11ControlsTests, APopUpMenuOpensOnTheServerAndAClickOnAnItemChoosesIt) {
  window = std::make_unique<Window>(Rect{200, 300, 300, 200}, WindowStyle::titled);
  auto popUp = std::make_shared<PopUpButton>();
  popUp->addItemsWithTitles({"Everything", "Folders", "Documents", "Images"});
  popUp->setFrame({40, 100, 180, 22});
  popUp->selectItemAtIndex(2);
  window->contentView()->addSubview(popUp);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && !window->viewsNeedDisplay(); }));

  Rect button = popUp->convertRectToView(popUp->bounds(), nullptr).offsetBy(window->frame().minX(), window->frame().minY());
  // The title's room in the button, read from the screen before and after the menu opens.
  Rect titleArea{button.minX() + 4, button.minY() + 2, 100, 18};
  const double screenHeight = Screen::screens().front().frame.height();
  auto pixelAt = [&](const Image& image, Point global) {
    return image.pixel(static_cast<int>(global.x), static_cast<int>(screenHeight - global.y));
  };
  auto inButton = inkOnServer(*xvfb, "x11-popup-closed", titleArea, [&](const Image& image) {
    return pixelAt(image, {button.minX() + 6, button.midY()}).red > 200;  // the button's white bezel is drawn
  });
  ASSERT_TRUE(inButton);

  clickAt({button.midX(), button.midY()});
  ASSERT_TRUE(waitFor([] { return MenuTracker::shared().isTracking(); }));
  // A click opens it and leaves it open once the release has come too.
  loop.runUntil([] { return false; }, 150ms);
  ASSERT_EQ(MenuTracker::shared().windows().size(), 1u);
  ASSERT_TRUE(waitFor([] { return !MenuTracker::shared().windows()[0]->viewsNeedDisplay(); }));
  MenuWindow& menu = *MenuTracker::shared().windows()[0];
  // What the server shows (also for a person to look at): the chosen item's title lies where the
  // button's was, starting at the same place, on the same baseline.
  Rect chosenRow = menu.itemRect(2).offsetBy(menu.frame().minX(), menu.frame().minY());
  auto inMenu = inkOnServer(*xvfb, "x11-popup-menu-open", {titleArea.minX(), chosenRow.minY() + 1, titleArea.width(), chosenRow.height() - 2},
                            [&](const Image& image) {
                              Rgba8 lit = pixelAt(image, {button.minX() + 6, chosenRow.midY()});
                              return lit.blue > 200 && lit.red < 60;  // the highlighted row is drawn
                            });
  ASSERT_TRUE(inMenu);
  EXPECT_NEAR(inMenu->minX(), inButton->minX(), 1);
  EXPECT_NEAR(inMenu->minY(), inButton->minY(), 1);
  EXPECT_NEAR(inMenu->maxY(), inButton->maxY(), 1);
  Rect row = menu.itemRect(3).offsetBy(menu.frame().minX(), menu.frame().minY());
  clickAt({row.midX(), row.midY()});
  ASSERT_TRUE(waitFor([&] { return !MenuTracker::shared().isTracking(); }));
  EXPECT_EQ(popUp->titleOfSelectedItem(), "Images");
}

}  // namespace
}  // namespace platform
