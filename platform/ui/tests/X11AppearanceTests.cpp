/*
 * Checks how X11Appearance chooses between light and dark, from the theme name in an XSETTINGS
 * list and from the desktop portal's colour scheme. The parsing test works on byte lists built by
 * settings() and needs no display. The fixture tests start an Xvfb server and play the settings
 * manager over the same connection that the appearance listens on. Changes arrive through the run
 * loop, so these tests wait with runUntil until the callback has recorded enough of them.
 */
#include "platform/ui/X11Appearance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ipc/testing/PrivateBus.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// An XSETTINGS list, least significant byte first, of string settings.
std::vector<std::uint8_t> settings(const std::vector<std::pair<std::string, std::string>>& strings, int integers = 0) {
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::uint32_t v) {
    // Low byte first whatever the host's own order: 98304 is written as 0, 128, 1, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto padded = [&](const std::string& s) {
    // Padding is counted from the start of the list, which works because each string starts at a
    // multiple of four. "Xft/DPI" has 7 bytes and gets one zero.
    out.insert(out.end(), s.begin(), s.end());
    while (out.size() % 4) out.push_back(0);
  };
  // A zero first byte announces least significant byte first; the other three are filler.
  out = {0, 0, 0, 0};
  put32(7);
  // The count must match the records that follow, integers and strings together.
  put32(static_cast<std::uint32_t>(strings.size() + static_cast<std::size_t>(integers)));
  // Integer records go first, so a reader has to step over a record of another type and length to
  // reach the strings.
  for (int i = 0; i < integers; ++i) {
    std::string name = "Xft/DPI";
    out.push_back(0);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.push_back(0);
    padded(name);
    put32(0);
    put32(98304);
  }
  for (const auto& [name, value] : strings) {
    out.push_back(1);
    out.push_back(0);
    // The name's length takes two bytes, and the high one is written as zero, so names must stay
    // under 256 bytes.
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.push_back(0);
    padded(name);
    put32(0);
    // The length is that of the value alone, without the padding added after it.
    put32(static_cast<std::uint32_t>(value.size()));
    padded(value);
  }
  return out;
}

TEST(X11AppearanceParsingTests, TheThemeNameIsFoundAmongOtherSettingsAndBrokenListsGiveNone) {
  auto list = settings({{"Net/IconThemeName", "Adwaita"}, {"Net/ThemeName", "Adwaita-dark"}}, 1);
  EXPECT_EQ(X11Appearance::themeName(list), "Adwaita-dark");
  EXPECT_FALSE(X11Appearance::themeName(settings({{"Net/IconThemeName", "Adwaita"}})));
  // Every cut of the list ends inside it and reads no further.
  for (std::size_t cut = 0; cut + 1 < list.size(); ++cut) {
    auto part = std::span(list).first(cut);
    auto name = X11Appearance::themeName(part);
    // A shortened list may give no name or the whole one, but never a clipped name such as
    // "Adwaita-da", nor the icon theme's.
    EXPECT_TRUE(!name || *name == "Adwaita-dark") << cut;
  }
  list[0] = 7;  // no such byte order
  EXPECT_FALSE(X11Appearance::themeName(list));
  EXPECT_TRUE(X11Appearance::themeIsDark("Adwaita-dark"));
  // The match ignores case.
  EXPECT_TRUE(X11Appearance::themeIsDark("Yaru-Dark"));
  EXPECT_FALSE(X11Appearance::themeIsDark("Adwaita"));
}

// Gives each test its own X server and a connection served by the run loop. The loop is declared
// first, so it is destroyed after the connection attached to it.
class X11AppearanceTests : public ::testing::Test {
 protected:
  void SetUp() override {
    setMainQueue(&loop);
    auto started = testing::XvfbServer::start();
    // A fatal failure here ends SetUp and skips the test body. TearDown still runs, and resetting
    // the empty pointers is harmless.
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    auto opened = X11Connection::open(xvfb->displayName());
    ASSERT_TRUE(opened);
    connection = std::move(*opened);
    connection->attach(loop);
  }
  void TearDown() override {
    // The connection closes before the server it talks to goes away, and the main queue is cleared
    // while the loop still exists.
    connection.reset();
    xvfb.reset();
    setMainQueue(nullptr);
  }

  // Plays the desktop's settings manager: owns the selection and publishes the list.
  xcb_window_t becomeSettingsManager(const std::string& theme) {
    xcb_connection_t* c = connection->xcb();
    xcb_window_t manager = connection->generateId();
    // The window is never mapped; it exists only to own the selection and carry the settings
    // property.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, manager, connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Published before the selection is taken, so whoever finds the owner also finds a list.
    publish(manager, theme);
    xcb_atom_t selection = connection->atoms()("_XSETTINGS_S0");
    xcb_set_selection_owner(c, manager, selection, XCB_CURRENT_TIME);
    // Tells clients already running that a manager has appeared. An appearance created earlier,
    // when the selection had no owner, relies on this.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = connection->root();
    message.type = connection->atoms()("MANAGER");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = selection;
    message.data.data32[2] = manager;
    xcb_send_event(c, 0, connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    // Requests wait in the client's buffer until flushed; without this the test could wait for a
    // change the server never heard of.
    connection->flush();
    return manager;
  }
  void publish(xcb_window_t manager, const std::string& theme) {
    auto bytes = settings({{"Net/ThemeName", theme}});
    xcb_atom_t atom = connection->atoms()("_XSETTINGS_SETTINGS");
    // Replaces the whole list, so the property holds only the latest theme.
    xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, manager, atom, atom, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
    connection->flush();
  }

  RunLoop loop;
  std::unique_ptr<testing::XvfbServer> xvfb;
  std::unique_ptr<X11Connection> connection;
};

TEST_F(X11AppearanceTests, LightUntilTheSettingsManagerPublishesADarkThemeAndFollowingItsChanges) {
  std::vector<bool> changes;
  X11Appearance appearance(*connection, [&](bool dark) { changes.push_back(dark); });
  EXPECT_FALSE(appearance.isDark());
  // The appearance already exists at this point, so it has to notice the manager arriving.
  xcb_window_t manager = becomeSettingsManager("Adwaita-dark");
  ASSERT_TRUE(loop.runUntil([&] { return !changes.empty(); }, 5s));
  EXPECT_TRUE(appearance.isDark());
  publish(manager, "Adwaita");
  ASSERT_TRUE(loop.runUntil([&] { return changes.size() == 2; }, 5s));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  // The manager going away leaves no theme to follow: light again, with no change to tell.
  publish(manager, "Adwaita-dark");
  ASSERT_TRUE(loop.runUntil([&] { return changes.size() == 3; }, 5s));
  // Destroying the window also gives up the selection it owned. The wait below ends on a fourth
  // callback, after which isDark is false.
  xcb_destroy_window(connection->xcb(), manager);
  connection->flush();
  ASSERT_TRUE(loop.runUntil([&] { return changes.size() == 4; }, 5s));
  EXPECT_FALSE(appearance.isDark());
}

TEST_F(X11AppearanceTests, TheSettingsPortalsColourSchemeComesBeforeTheTheme) {
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.running());
  testing::FakeBusService portal(
      bus.address(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "<node><interface name='org.freedesktop.portal.Settings'>"
      "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method></interface></node>",
      [](const testing::FakeBusService::Call&) { return testing::FakeBusService::Answer{"(<<uint32 1>>,)"}; });
  ASSERT_TRUE(portal.ready());
  // The theme is light and in place before the appearance is created, so a dark result can only
  // come from the portal.
  becomeSettingsManager("Adwaita");
  std::vector<bool> changes;
  X11Appearance appearance(*connection, [&](bool dark) { changes.push_back(dark); }, bus.address());
  ASSERT_TRUE(loop.runUntil([&] { return !changes.empty(); }, 5s));
  EXPECT_TRUE(appearance.isDark());
  // One Read is enough.
  ASSERT_EQ(portal.calls().size(), 1u);
  EXPECT_EQ(portal.calls()[0].method, "Read");
}

}  // namespace
}  // namespace platform
