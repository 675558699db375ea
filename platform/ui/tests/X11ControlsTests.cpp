#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <utility>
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
#include "platform/x11/X11Atoms.h"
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
    auto started = testing::XvfbServer::start(serverOptions);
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
  testing::XvfbServer::Options serverOptions;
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

// The whole screen as the server shows it, also written to KIVO_ARTIFACTS under `name`.
std::optional<Image> screenOnServer(testing::XvfbServer& xvfb, const std::string& name) {
  std::filesystem::path shot = std::filesystem::temp_directory_path() / ("kivo-" + name + "-" + std::to_string(::getpid()) + ".png");
  auto taken = xvfb.run("import", {"-window", "root", shot.string()});
  std::optional<Image> screen;
  if (taken && taken->status.succeeded()) {
    std::ifstream file(shot, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (auto image = Image::fromBytes(bytes)) screen = std::move(*image);
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
      std::error_code ignored;
      std::filesystem::copy_file(shot, std::filesystem::path(folder) / (name + ".png"),
                                 std::filesystem::copy_options::overwrite_existing, ignored);
    }
  }
  std::error_code ignored;
  std::filesystem::remove(shot, ignored);
  return screen;
}

// A rounded menu on desktops that cannot blend what it draws, or that blend it and add a shadow
// of their own: what lies around its corners is what lay there before it opened.
struct MenuCornerCase {
  const char* name;
  std::vector<std::string> serverArguments;
  bool compositor;
};

void PrintTo(const MenuCornerCase& desktop, std::ostream* out) { *out << desktop.name; }

class X11MenuCornerTests : public X11ControlsTests, public ::testing::WithParamInterface<MenuCornerCase> {
 protected:
  X11MenuCornerTests() { serverOptions.serverArguments = GetParam().serverArguments; }
};

TEST_P(X11MenuCornerTests, AroundTheMenusRoundedCornersLiesWhatWasThereBefore) {
  if (GetParam().compositor) {
    // Shadows on, and off for windows that say they draw their own frame, as picom's own sample
    // configuration has it.
    std::filesystem::path config = std::filesystem::temp_directory_path() / ("kivo-picom-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(config) << "backend = \"xrender\";\nshadow = true;\nfading = false;\n"
                             "shadow-exclude = [ \"_GTK_FRAME_EXTENTS@:c\" ];\n";
    ASSERT_TRUE(xvfb->startBeside({"picom", "--config", config.string()}));
    xcb_atom_t selection = connection->atoms()("_NET_WM_CM_S0");
    ASSERT_TRUE(waitFor([&] {
      auto owner = connection->reply(xcb_get_selection_owner(connection->xcb(), selection), xcb_get_selection_owner_reply);
      return owner && (*owner)->owner != XCB_NONE;
    }, 10000ms)) << "picom did not start";
    std::filesystem::remove(config);
  }
  window = std::make_unique<Window>(Rect{200, 300, 300, 200}, WindowStyle::titled);
  auto popUp = std::make_shared<PopUpButton>();
  popUp->addItemsWithTitles({"Most used", "Recently used"});
  popUp->setFrame({40, 100, 180, 22});
  window->contentView()->addSubview(popUp);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && !window->viewsNeedDisplay(); }));
  Rect button = popUp->convertRectToView(popUp->bounds(), nullptr).offsetBy(window->frame().minX(), window->frame().minY());
  const double screenHeight = Screen::screens().front().frame.height();
  auto pixelAt = [&](const Image& image, int x, int yFromTop) { return image.pixel(x, yFromTop); };
  std::optional<Image> before;
  ASSERT_TRUE(waitFor([&] {
    before = screenOnServer(*xvfb, std::string("x11-menu-corner-before-") + GetParam().name);
    return before && pixelAt(*before, static_cast<int>(button.minX() + 6), static_cast<int>(screenHeight - button.midY())).red > 200;
  }));

  clickAt({button.midX(), button.midY()});
  ASSERT_TRUE(waitFor([] { return MenuTracker::shared().isTracking() && MenuTracker::shared().windows().size() == 1; }));
  ASSERT_TRUE(waitFor([] { return !MenuTracker::shared().windows()[0]->viewsNeedDisplay(); }));
  MenuWindow& menu = *MenuTracker::shared().windows()[0];
  const int left = static_cast<int>(std::lround(menu.frame().minX()));
  const int top = static_cast<int>(std::lround(screenHeight - menu.frame().maxY()));
  const int right = static_cast<int>(std::lround(menu.frame().maxX())) - 1;
  const int bottom = static_cast<int>(std::lround(screenHeight - menu.frame().minY())) - 1;
  // The menu's body on the screen, and the screen at rest: two looks alike.
  std::optional<Image> open, last;
  ASSERT_TRUE(waitFor([&] {
    last = std::exchange(open, screenOnServer(*xvfb, std::string("x11-menu-corner-open-") + GetParam().name));
    if (!open || pixelAt(*open, (left + right) / 2, bottom - 3).red <= 200 || !last) return false;
    return std::ranges::equal(open->bytes(), last->bytes());
  }));
  auto differs = [](Rgba8 a, Rgba8 b) {
    return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
  };
  // The corner pixels themselves, outside the rounding, and a few pixels out from each corner,
  // where a square shadow's corner would lie.
  struct Spot {
    int x, y;
  };
  for (Spot spot : {Spot{left, top}, Spot{right, top}, Spot{left, bottom}, Spot{right, bottom}, Spot{left - 4, top - 4},
                    Spot{right + 4, top - 4}, Spot{left - 4, bottom + 4}, Spot{right + 4, bottom + 4}}) {
    SCOPED_TRACE(std::to_string(spot.x) + "," + std::to_string(spot.y));
    EXPECT_LE(differs(pixelAt(*open, spot.x, spot.y), pixelAt(*before, spot.x, spot.y)), 8);
  }
  // Inside the rounding, the menu's own card.
  EXPECT_GT(pixelAt(*open, left + 4, top + 4).red, 200);
  MenuTracker::shared().cancel();
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11MenuCornerTests,
                         ::testing::Values(MenuCornerCase{"no-compositor", {}, false},
                                           MenuCornerCase{"no-alpha-visual", {"-extension", "Composite"}, false},
                                           MenuCornerCase{"picom", {}, true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace platform
