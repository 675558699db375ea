#include "platform/ui/X11SystemTray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Path.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuWindow.h"
#include "platform/ui/StatusNotifierHost.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/ui/tests/X11SystemTrayManager.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The ink an icon was drawn in: the mean colour of its most opaque pixels, and how many there
// are. The icon's pixels are premultiplied over the tray's background (or over nothing).
struct Ink {
  int pixels = 0;
  double red = 0, green = 0, blue = 0;
  double luminance() const { return (red + green + blue) / 3; }
};
Ink inkOf(const Image& image, std::uint32_t background, bool ownTransparency) {
  Ink ink;
  int bgRed = (background >> 16) & 0xff, bgGreen = (background >> 8) & 0xff, bgBlue = background & 0xff;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      Rgba8 p = image.pixel(x, y);
      bool drawn = ownTransparency ? p.alpha >= 200
                                   : std::abs(p.red - bgRed) + std::abs(p.green - bgGreen) + std::abs(p.blue - bgBlue) > 150;
      if (!drawn) continue;
      ++ink.pixels;
      ink.red += p.red;
      ink.green += p.green;
      ink.blue += p.blue;
    }
  }
  if (ink.pixels) {
    ink.red /= ink.pixels;
    ink.green /= ink.pixels;
    ink.blue /= ink.pixels;
  }
  return ink;
}

class X11SystemTrayTests : public ::testing::Test {
 protected:
  void SetUp() override {
    setMainQueue(&loop);
    Application::resetForTesting();
    MenuTracker::shared().reset();
    displayOptions() = DisplayOptions{};
    auto started = testing::XvfbServer::start({});
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    StartedDisplay display = startDisplay("Kivo", xvfb->displayName());
    ASSERT_TRUE(display.connection);
    connection = std::move(display.connection);
    server = std::dynamic_pointer_cast<X11DisplayServer>(display.server);
    ASSERT_TRUE(server);
  }
  void TearDown() override {
    MenuTracker::shared().reset();
    item.reset();
    StatusBar::system().setHost(nullptr);
    tray.reset();
    Application::resetForTesting();
    server.reset();
    connection.reset();
    xvfb.reset();
    displayOptions() = DisplayOptions{};
    setMainQueue(nullptr);
  }

  void installTray() {
    tray = std::make_shared<X11SystemTray>(*connection);
    StatusBar::system().setHost(tray);
  }

  // A status item as the program makes its own: a template glyph (a rounded square with a
  // slot) and a menu.
  void makeItem() {
    item = StatusBar::system().statusItem(StatusBar::squareLength);
    ASSERT_TRUE(item->button());
    StatusImage image;
    image.size = {18, 18};
    image.isTemplate = true;
    image.accessibilityDescription = "Kivo";
    image.drawingHandler = [](GraphicsContext& c) {
      c.setFillColor(Color::black());
      c.fill(Path::roundedRect({1, 1, 16, 16}, 3.6));
      c.setBlendMode(BlendMode::destinationOut);
      c.fill(Path::roundedRect({8, 4, 2, 10}, 1));
      c.setBlendMode(BlendMode::normal);
      return true;
    };
    item->button()->setImage(std::move(image));
    menu = std::make_shared<Menu>();
    menu->addItem("Open Kivo")->onSelect = [this](MenuItem&) { ++opened; };
    menu->addItem(MenuItem::separator());
    menu->addItem("Quit Kivo");
    item->setMenu(menu);
  }

  // The test's tray is no source of the loop: what the program sends it wakes nothing here, and
  // the program waits for the tray's answer. The loop runs in short turns and the tray handles
  // what came between them, as the desktop's tray runs beside the program.
  bool waitFor(testing::TrayManager& manager, const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    connection->flush();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      manager.poll();
      if (done()) return true;
      loop.runUntil([] { return false; }, 20ms);
    }
    manager.poll();
    return done();
  }
  // The menu's window is on the screen, where a click can reach it.
  bool menuOnScreen(testing::TrayManager& manager) {
    return waitFor(manager, [&] {
      auto windows = MenuTracker::shared().windows();
      if (windows.size() != 1) return false;
      auto shownIn = server->xWindow(*windows.front());
      if (!shownIn) return false;
      auto* attributes = xcb_get_window_attributes_reply(connection->xcb(), xcb_get_window_attributes(connection->xcb(), *shownIn), nullptr);
      bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      return viewable;
    });
  }

  // Waits until the docked icon shows ink of the expected lightness; answers what it showed.
  std::optional<Image> waitForInk(testing::TrayManager& manager, const testing::TrayManager::Look& look, bool light, Ink* seen) {
    bool own = look.offersArgb && manager.argbVisual();
    std::optional<Image> shown;
    bool ok = waitFor(manager, [&] {
      shown = manager.shownIcon();
      if (!shown) return false;
      *seen = inkOf(*shown, look.background, own);
      return seen->pixels > 60 && (light ? seen->luminance() > 200 : seen->luminance() < 60);
    });
    return ok ? shown : std::nullopt;
  }

  void writeArtifact(const Image& image, const std::string& name) {
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
      (void)image.writePNG(std::filesystem::path(folder) / (name + ".png"));
    }
  }

  RunLoop loop;
  std::unique_ptr<testing::XvfbServer> xvfb;
  std::unique_ptr<X11Connection> connection;
  std::shared_ptr<X11DisplayServer> server;
  std::shared_ptr<X11SystemTray> tray;
  std::shared_ptr<StatusItem> item;
  std::shared_ptr<Menu> menu;
  int opened = 0;
};

TEST_F(X11SystemTrayTests, TheItemDocksInTheTraysForegroundColourLightOnDarkAndDarkOnLight) {
  struct Case {
    const char* name;
    testing::TrayManager::Look look;
    bool desktopDark;
    bool light;  // the ink expected
  };
  const Case cases[] = {
      // The tray's own colours win over the desktop's look.
      {"x11-tray-icon-dark-tray-argb", {0x202020, std::array<std::uint32_t, 3>{0xeeee, 0xeeee, 0xeeee}, true, 32}, false, true},
      {"x11-tray-icon-light-tray", {0xf0f0f0, std::array<std::uint32_t, 3>{0x1010, 0x1010, 0x1010}, false, 32}, true, false},
      // A tray that says nothing gets the ink that contrasts with its background, whatever the
      // desktop's look.
      {"x11-tray-icon-dark-desktop", {0x303030, std::nullopt, false, 24}, true, true},
      {"x11-tray-icon-black-tray-light-desktop", {0x000000, std::nullopt, false, 24}, false, true},
      {"x11-tray-icon-white-tray-dark-desktop", {0xffffff, std::nullopt, false, 24}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    displayOptions().systemIsDark = c.desktopDark;
    testing::TrayManager manager(xvfb->displayName(), c.look);
    installTray();
    makeItem();
    ASSERT_TRUE(waitFor(manager, [&] { return manager.icons().size() == 1; }));
    EXPECT_EQ(tray->iconWindow(*item), manager.icons().front());
    Ink ink;
    auto shown = waitForInk(manager, c.look, c.light, &ink);
    ASSERT_TRUE(shown) << "ink " << ink.luminance() << " over " << ink.pixels << " pixels";
    writeArtifact(*shown, c.name);
    // Drawn at the tray's size: the glyph fills most of the icon, with its slot left open.
    EXPECT_GT(ink.pixels, c.look.iconSize * c.look.iconSize / 3);
    item.reset();
    StatusBar::system().setHost(nullptr);
    tray.reset();
    StatusBar::resetForTesting();
  }
}

TEST_F(X11SystemTrayTests, TheIconFollowsTheDesktopsLookAndLeavesWhileAStatusNotifierTrayShowsIt) {
  testing::TrayManager::Look look{0x808080, std::nullopt, false, 32};
  testing::TrayManager manager(xvfb->displayName(), look);
  installTray();
  makeItem();
  Ink ink;
  ASSERT_TRUE(waitForInk(manager, look, false, &ink)) << ink.luminance();
  displayOptions().systemIsDark = true;
  Application::shared().systemAppearanceDidChange();
  ASSERT_TRUE(waitForInk(manager, look, true, &ink)) << ink.luminance();
  // Another tray takes the items: the icon leaves this one, and comes back when that one goes.
  tray->setEnabled(false);
  ASSERT_TRUE(waitFor(manager, [&] { return manager.icons().empty(); }));
  tray->setEnabled(true);
  ASSERT_TRUE(waitFor(manager, [&] { return manager.icons().size() == 1; }));
}

TEST_F(X11SystemTrayTests, AClickOnTheIconOpensItsMenuBelowIt) {
  testing::TrayManager::Look look{0x202020, std::array<std::uint32_t, 3>{0xffff, 0xffff, 0xffff}, true, 32};
  testing::TrayManager manager(xvfb->displayName(), look);
  installTray();
  makeItem();
  Ink ink;
  ASSERT_TRUE(waitForInk(manager, look, true, &ink));
  auto clicked = xvfb->run("xdotool", {"mousemove", "16", "16", "click", "1"});
  ASSERT_TRUE(clicked && clicked->status.succeeded());
  ASSERT_TRUE(waitFor(manager, [&] { return menu->isOpen(); }));
  // On the screen, hanging from the icon's lower edge.
  ASSERT_TRUE(menuOnScreen(manager));
  auto windows = MenuTracker::shared().windows();
  ASSERT_EQ(windows.size(), 1u);
  auto shownIn = server->xWindow(*windows.front());
  ASSERT_TRUE(shownIn);
  auto* geometry = xcb_get_geometry_reply(connection->xcb(), xcb_get_geometry(connection->xcb(), *shownIn), nullptr);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->x, 0);
  EXPECT_EQ(geometry->y, 32);
  std::free(geometry);
  // A press anywhere else closes it, as a menu closes on the desktop.
  auto elsewhere = xvfb->run("xdotool", {"mousemove", "600", "400", "click", "1"});
  ASSERT_TRUE(elsewhere && elsewhere->status.succeeded());
  ASSERT_TRUE(waitFor(manager, [&] { return !menu->isOpen(); }));
  EXPECT_EQ(opened, 0);
  // Opened again, choosing an entry of it does what the entry does.
  clicked = xvfb->run("xdotool", {"mousemove", "16", "16", "click", "1"});
  ASSERT_TRUE(clicked && clicked->status.succeeded());
  ASSERT_TRUE(waitFor(manager, [&] { return menu->isOpen(); }));
  ASSERT_TRUE(menuOnScreen(manager));
  auto chosen = xvfb->run("xdotool", {"mousemove", "40", std::to_string(32 + static_cast<int>(MenuWindow::verticalPadding + MenuWindow::itemHeight / 2)), "click", "1"});
  ASSERT_TRUE(chosen && chosen->status.succeeded());
  EXPECT_TRUE(waitFor(manager, [&] { return opened == 1; }));
  EXPECT_FALSE(menu->isOpen());
}

TEST_F(X11SystemTrayTests, ATrayThatStartsAfterTheItemStillGetsIt) {
  installTray();
  makeItem();
  EXPECT_FALSE(tray->manager());
  EXPECT_FALSE(tray->iconWindow(*item));
  loop.runUntil([] { return false; }, 100ms);
  testing::TrayManager::Look look{0x202020, std::array<std::uint32_t, 3>{0xffff, 0xffff, 0xffff}, false, 32};
  testing::TrayManager manager(xvfb->displayName(), look);
  ASSERT_TRUE(waitFor(manager, [&] { return manager.icons().size() == 1; }));
  EXPECT_EQ(tray->manager(), manager.window());
  Ink ink;
  EXPECT_TRUE(waitForInk(manager, look, true, &ink)) << ink.luminance();
}

// As a program starts on a desktop with a session bus: while a StatusNotifier tray answers
// there, it shows the items and the X tray does not; when it goes, the X tray takes them.
TEST_F(X11SystemTrayTests, OnADesktopWithBothTraysTheStatusNotifierTrayShowsTheItemsWhileItAnswers) {
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.running());
  std::string before = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  auto watcher = std::make_unique<testing::FakeBusService>(
      bus.address(), StatusNotifierHost::watcherName, "/StatusNotifierWatcher",
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
      "</interface></node>",
      [](const testing::FakeBusService::Call&) { return testing::FakeBusService::Answer{"()"}; });
  ASSERT_TRUE(watcher->ready());
  testing::TrayManager::Look look{0x202020, std::array<std::uint32_t, 3>{0xffff, 0xffff, 0xffff}, false, 32};
  testing::TrayManager manager(xvfb->displayName(), look);
  X11SystemTray::installOnDesktop(*connection, true);
  if (before.empty()) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  } else {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", before.c_str(), 1);
  }
  makeItem();
  ASSERT_TRUE(waitFor(manager, [&] { return !watcher->calls().empty(); }));
  EXPECT_EQ(watcher->calls().front().method, "RegisterStatusNotifierItem");
  loop.runUntil([&] { manager.poll(); return false; }, 200ms);
  EXPECT_TRUE(manager.icons().empty());
  watcher.reset();
  ASSERT_TRUE(waitFor(manager, [&] { return manager.icons().size() == 1; }));
  Ink ink;
  EXPECT_TRUE(waitForInk(manager, look, true, &ink)) << ink.luminance();
}

}  // namespace
}  // namespace platform
