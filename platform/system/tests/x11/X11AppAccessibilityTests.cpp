/*
 * Checks that other programs' windows and menus can be read and driven through accessibility
 * elements. Windows come from the X server: xlogo is started, found by its pid, then moved,
 * resized, raised, minimized and killed. Trust and menus depend on the accessibility bus, so those
 * tests point the session bus address at nothing or at a private bus, build the objects in an
 * inner scope, and put the environment back once these are gone. Programs and window changes take
 * effect in their own time, so most results are waited for. The last test checks the parsing of
 * key bindings alone, without a display or bus.
 */
#include "platform/system/X11AppAccessibility.h"

#include <cstdlib>

#include "platform/system/X11WindowServer.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/ipc/testing/StandInAccessibilityBus.h"
#include "platform/system/tests/x11/X11SystemFixture.h"

namespace platform {
namespace {

class X11AppAccessibilityTests : public X11SystemFixture {
 protected:
  // The accessibility window of a process, once it shows.
  AppElement windowOf(AppAccessibility& accessibility, pid_t pid) {
    // Stays empty if no window shows in time, so callers test the result before using it.
    AppElement found;
    waitFor([&] {
      auto windows = accessibility.copyAttributeValue(accessibility.application(pid), AXName::windows);
      // A program that has just started may have no window list yet, or an empty one; both mean
      // waiting on.
      if (!windows) return false;
      auto elements = windows->elements();
      if (!elements || elements->empty()) return false;
      found = elements->front();
      return true;
    });
    return found;
  }

  // Reads position and size in one call, so the results come in the order of the names; a failed
  // call gives no frame.
  std::optional<Rect> frameOf(AppAccessibility& accessibility, const AppElement& window) {
    auto values = accessibility.copyAttributeValues(window, {"AXPosition", "AXSize"}, true);
    if (!values) return std::nullopt;
    return Rect(*(*values)[0].get<Point>(), *(*values)[1].get<Size>());
  }
};

TEST_F(X11AppAccessibilityTests, AnotherProgramsWindowIsMovedResizedMinimizedAndRaised) {
  X11AppAccessibility accessibility(*connection);
  X11WindowServer server(*connection);
  // The geometry is width x height + x + y: 200 by 150 at (50, 60), so the move and the resize
  // below both change something.
  pid_t logo = spawn({"xlogo", "-geometry", "200x150+50+60"});
  AppElement window = windowOf(accessibility, logo);
  ASSERT_TRUE(window);
  EXPECT_EQ(*accessibility.copyAttributeValue(window, AXName::role), AXValue("AXWindow"));
  EXPECT_EQ(*accessibility.copyAttributeValue(window, AXName::subrole), AXValue("AXStandardWindow"));
  EXPECT_EQ(*accessibility.copyAttributeValue(window, AXName::title), AXValue("xlogo"));
  EXPECT_EQ(accessibility.processIdentifier(window), logo);
  auto id = accessibility.windowID(window);
  ASSERT_TRUE(id);

  ASSERT_EQ(accessibility.setAttributeValue(window, AXName::position, Point{300, 200}), AXError::success);
  // Success above means the request was taken; the new place shows once the window has really
  // moved, hence the wait.
  EXPECT_TRUE(waitFor([&] { return frameOf(accessibility, window)->origin == Point{300, 200}; }))
      << "the frame's top-left corner lands where asked";
  // Kept for the failure message below.
  Size framed = frameOf(accessibility, window)->size;
  ASSERT_EQ(accessibility.setAttributeValue(window, AXName::size, Size{400, 300}), AXError::success);
  EXPECT_TRUE(waitFor([&] { return frameOf(accessibility, window)->size == Size{400, 300}; }))
      << "the frame (was " << framed.width << "x" << framed.height << ") takes the asked size";
  // A size has to be given as a Size; a string is refused for its type.
  EXPECT_EQ(accessibility.setAttributeValue(window, AXName::size, "big"), AXError::illegalArgument);

  // The window now covers x 300 to 700 and y 200 to 500, so (350, 260) lies inside it.
  auto at = accessibility.elementAtPosition(accessibility.systemWide(), 350, 260);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, window);
  // This point is outside the window, and with nothing there the answer is an error, not an empty
  // element.
  EXPECT_EQ(accessibility.elementAtPosition(accessibility.systemWide(), 1200, 780).error(), AXError::noValue);

  // A second program comes in front; raising the first brings it back.
  pid_t other = spawn({"xlogo", "-geometry", "300x300+250+150"});
  // The second window is asked for at 250 to 550 by 150 to 450, which overlaps the first, so their
  // order matters.
  AppElement otherWindow = windowOf(accessibility, other);
  ASSERT_TRUE(otherWindow);
  // The window list starts with the front window. Without a list the result is 0, which matches no
  // window and keeps the wait going.
  auto front = [&] {
    auto list = server.windowList(WindowListOption::onScreenOnly, 0);
    return list && !list->empty() ? list->front().number : 0u;
  };
  // The second window must be in front first, or the raise below would prove nothing.
  ASSERT_TRUE(waitFor([&] { return front() == *accessibility.windowID(otherWindow); }));
  ASSERT_EQ(accessibility.performAction(window, AXName::raise), AXError::success);
  EXPECT_TRUE(waitFor([&] { return front() == *id; }));
  // Being frontmost belongs to the application element, while raising is an action on one window.
  ASSERT_EQ(accessibility.setAttributeValue(accessibility.application(other), AXName::frontmost, true), AXError::success);
  EXPECT_TRUE(waitFor([&] {
    auto frontmost = accessibility.copyAttributeValue(accessibility.application(other), AXName::frontmost);
    return frontmost && *frontmost == AXValue(true);
  }));

  ASSERT_EQ(accessibility.setAttributeValue(window, AXName::minimized, true), AXError::success);
  EXPECT_TRUE(waitFor([&] { return *accessibility.copyAttributeValue(window, AXName::minimized) == AXValue(true); }));
  // Starts true, so the wait can end only when a successful call has written false.
  bool orderedIn = true;
  EXPECT_TRUE(waitFor([&] { return server.windowIsOrderedIn(1, *id, orderedIn) == 0 && !orderedIn; }));
  ASSERT_EQ(accessibility.setAttributeValue(window, AXName::minimized, false), AXError::success);
  EXPECT_TRUE(waitFor([&] { return *accessibility.copyAttributeValue(window, AXName::minimized) == AXValue(false); }));

  ::kill(logo, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !accessibility.windowID(window); }));
  // The element outlives its window: once the id is gone, reading, setting and acting on it report
  // an invalid element.
  EXPECT_EQ(accessibility.copyAttributeValue(window, AXName::title).error(), AXError::invalidElement);
  EXPECT_EQ(accessibility.setAttributeValue(window, AXName::position, Point{0, 0}), AXError::invalidElement);
  EXPECT_EQ(accessibility.performAction(window, AXName::raise), AXError::invalidElement);
}

TEST_F(X11AppAccessibilityTests, WithoutAnAccessibilityBusTheProcessIsNotTrustedAndMenusCannotBeRead) {
  // Copied into strings, because the pointers from getenv may not survive the changes to the
  // environment below. Both variables matter: without an address, a client can look for the
  // session bus in the runtime directory.
  std::optional<std::string> address, runtime;
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS")) address = a;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR")) runtime = r;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
  {
    // Lives in its own scope, so it is created and destroyed while the environment names no bus.
    X11AppAccessibility accessibility(*connection);
    // Even with the prompt allowed there is no bus to switch on, so the answer stays no.
    EXPECT_FALSE(accessibility.isProcessTrusted(true));
    pid_t logo = spawn({"xlogo"});
    ASSERT_TRUE(windowOf(accessibility, logo)) << "windows need no accessibility bus";
    // Menus are read over the accessibility bus, unlike the windows, so this fails while the
    // window above is still found.
    EXPECT_EQ(accessibility.copyAttributeValue(accessibility.application(logo), AXName::menuBar).error(),
              AXError::cannotComplete);
  }
  if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  if (runtime) ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(X11AppAccessibilityTests, TrustIsTheAccessibilityBusSwitchedOnAndThePromptTurnsItOn) {
  // A session bus of the test's own, so that switching accessibility on does not touch the one the
  // tests were started under.
  testing::PrivateBus session;
  ASSERT_TRUE(session.running());
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
  {
    X11AppAccessibility accessibility(*connection);
    EXPECT_FALSE(accessibility.isProcessTrusted(false)) << "no bus";
    // Started switched off, which sets a bus that is present but off apart from one that is
    // missing.
    testing::StandInAccessibilityBus bus(session.address(), false);
    ASSERT_TRUE(bus.ready());
    EXPECT_FALSE(accessibility.isProcessTrusted(false)) << "a bus that is off";
    // Asking without the prompt reads the switch and leaves it alone.
    EXPECT_EQ(bus.sets(), 0);
    EXPECT_TRUE(accessibility.isProcessTrusted(true)) << "the prompt turns it on";
    // The prompt wrote to the switch exactly once.
    EXPECT_EQ(bus.sets(), 1);
    EXPECT_TRUE(accessibility.isProcessTrusted(false));
    bus.setEnabled(false);
    EXPECT_FALSE(accessibility.isProcessTrusted(false)) << "switched off elsewhere, it is asked anew";
    pid_t logo = spawn({"xlogo"});
    ASSERT_TRUE(windowOf(accessibility, logo)) << "windows need no accessibility bus";
  }
  // Put back after the scope above has closed, so the objects that used the private bus are gone
  // by then.
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(X11AppAccessibilityTests, AnAppsMenusAreReadAndAnItemPressedThroughTheAccessibilityBus) {
  testing::PrivateBus session;
  ASSERT_TRUE(session.running());
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
  // The accessibility bus of this session, with its registry, as a desktop session starts it.
  ASSERT_NE(spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, {}, true), 0);
  // The app creates this file when Quit is pressed. The pid keeps test processes running side by
  // side apart, and a leftover is removed first so that its presence proves the press.
  std::filesystem::path marker = std::filesystem::temp_directory_path() / ("kivo-menu-" + std::to_string(::getpid()));
  std::filesystem::remove(marker);
  pid_t app = spawn({"/usr/bin/python3", std::string(KIVO_TEST_FIXTURES) + "/menu_app.py", marker.string()});
  {
    X11AppAccessibility accessibility(*connection);
    // A launcher starts the bus switched off; the prompt turns it on, as the settings' button does.
    ASSERT_TRUE(waitFor([&] { return accessibility.isProcessTrusted(true); })) << "the accessibility bus answers";
    EXPECT_TRUE(accessibility.isProcessTrusted(false)) << "and stays on for the session";
    auto element = accessibility.application(app);
    std::expected<AXValue, AXError> bar = std::unexpected(AXError::failure);
    // The assignment inside the predicate keeps the last answer for use after the wait. The app
    // has to start and join the bus first, hence ten seconds.
    ASSERT_TRUE(waitFor([&] { return (bar = accessibility.copyAttributeValue(element, AXName::menuBar)).has_value(); },
                        std::chrono::milliseconds(10000)))
        << "the app's menu bar never showed";
    auto menus = accessibility.copyAttributeValue(*bar->get<AppElement>(), AXName::children)->elements();
    ASSERT_EQ(menus->size(), 2u);
    auto title = [&](const AppElement& e) { return *accessibility.copyAttributeValue(e, AXName::title)->get<std::string>(); };
    // The app pads its labels; the titles are their words.
    EXPECT_EQ(title((*menus)[0]), "File");
    EXPECT_EQ(title((*menus)[1]), "Edit");
    auto fileChildren = accessibility.copyAttributeValue((*menus)[0], AXName::children)->elements();
    ASSERT_EQ(fileChildren->size(), 1u) << "a menu of the bar holds one menu";
    EXPECT_EQ(*accessibility.copyAttributeValue(fileChildren->front(), AXName::role), AXValue("AXMenu"));
    auto items = accessibility.copyAttributeValue(fileChildren->front(), AXName::children)->elements();
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ(title((*items)[1]), "Open\u2026");
    auto quit = (*items)[2];
    // With false as the last argument a missing value comes back as an error in its own slot, as
    // the glyph does below, and the other values still arrive.
    auto shortcut = accessibility.copyAttributeValues(quit, {"AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers",
                                                             "AXMenuItemCmdGlyph", "AXChildren"}, false);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ((*shortcut)[0], AXValue("Quit"));
    EXPECT_EQ((*shortcut)[1], AXValue("Q"));
    // 12 is 4 for Control plus 8, which says that the Command key is not part of the shortcut.
    EXPECT_EQ((*shortcut)[2], AXValue(12)) << "Control, without the Command key";
    EXPECT_EQ((*shortcut)[3], AXValue(AXValue::ErrorValue{AXError::noValue}));
    // An item without a submenu has an empty list of children, not an error.
    EXPECT_EQ((*shortcut)[4], AXValue(std::vector<AXValue>{}));
    // Goes from Edit to the one menu it holds, and from there to the items.
    auto editItems = accessibility.copyAttributeValue(
        accessibility.copyAttributeValue((*menus)[1], AXName::children)->elements()->front(), AXName::children)->elements();
    ASSERT_EQ(editItems->size(), 2u);
    auto paste = accessibility.copyAttributeValues((*editItems)[1], {"AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers"}, false);
    ASSERT_TRUE(paste);
    // 9 is 1 for Shift plus 8 for no Command key. Insert types no character, so its name stands in
    // the place of one.
    EXPECT_EQ(*paste, (std::vector<AXValue>{AXValue("Paste"), AXValue("Insert"), AXValue(9)})) << "Shift-Insert";

    // The text field with the keyboard focus gives its text and what is selected in it.
    std::expected<AXValue, AXError> focused = std::unexpected(AXError::failure);
    ASSERT_TRUE(waitFor([&] { return (focused = accessibility.copyAttributeValue(element, AXName::focusedElement)).has_value(); }));
    AppElement field = *focused->get<AppElement>();
    EXPECT_EQ(*accessibility.copyAttributeValue(field, AXName::role), AXValue("AXTextField"));
    EXPECT_EQ(*accessibility.copyAttributeValue(field, AXName::value), AXValue("hello world"));
    // The selection may follow the focus a little later, so it is waited for.
    EXPECT_TRUE(waitFor([&] {
      auto selected = accessibility.copyAttributeValue(field, AXName::selectedText);
      return selected && *selected == AXValue("world");
    }));
    EXPECT_TRUE(accessibility.copyAttributeValue(field, AXName::parent)->get<AppElement>() != nullptr);
    EXPECT_TRUE(waitFor([&] {
      auto front = accessibility.copyAttributeValue(accessibility.systemWide(), AXName::focusedElement);
      return front && *front == AXValue(field);
    })) << "the front app's focused element is the system's";

    // Left to the end, since quitting may take away the app whose elements are read above.
    ASSERT_EQ(accessibility.performAction(quit, AXName::press), AXError::success);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(marker); })) << "pressing Quit ran it";
  }
  std::filesystem::remove(marker);
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(AtspiMenusTests, KeyBindingsGiveTheAcceleratorsKeyAndModifiers) {
  struct Case {
    std::string binding;
    // Empty when the binding holds no usable accelerator.
    std::optional<std::pair<std::string, int>> expected;
  };
  // In the modifiers 1 is Shift, 2 Alt, 4 Control and 8 the absence of Command, so Super clears
  // the 8 and gives 0. A binding with semicolons has its accelerator in the third part:
  // "n;<Alt>f:n;<Primary>n" gives N with 4 | 8 = 12. One without semicolons is taken whole. An
  // empty third part, as in "q;;", an unclosed modifier and an empty text give nothing. Letters
  // come back in upper case, also outside ASCII.
  for (const Case& c : std::vector<Case>{
           {"n;<Alt>f:n;<Primary>n", std::make_pair(std::string("N"), 4 | 8)},
           {"<Control><Shift>z", std::make_pair(std::string("Z"), 1 | 4 | 8)},
           {"<Super>space", std::make_pair(std::string(" "), 0)},
           {"<Alt>F4", std::make_pair(std::string("F4"), 2 | 8)},
           // Keys that type nothing come by their keysym names and read by Kivo's key names;
           // keys that type a character read as it.
           {"Delete", std::make_pair(std::string("Delete"), 8)},
           {"<Primary>BackSpace", std::make_pair(std::string("Backspace"), 4 | 8)},
           {"<Primary>Page_Up", std::make_pair(std::string("Page Up"), 4 | 8)},
           {"<Control>Next", std::make_pair(std::string("Page Down"), 4 | 8)},
           {"<Control>Return", std::make_pair(std::string("Enter"), 4 | 8)},
           {"Escape", std::make_pair(std::string("Esc"), 8)},
           {"<Alt>Left", std::make_pair(std::string("\u2190"), 2 | 8)},
           {"<Control>plus", std::make_pair(std::string("+"), 4 | 8)},
           {"<Control>KP_Add", std::make_pair(std::string("+"), 4 | 8)},
           {"<Control>adiaeresis", std::make_pair(std::string("\u00C4"), 4 | 8)},
           {"<Shift>Scroll_Lock", std::make_pair(std::string("Scroll Lock"), 1 | 8)},
           {"q;;", std::nullopt},
           {"<Control", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(AtspiMenus::parseKeyBinding(c.binding), c.expected) << c.binding;
  }
}

}  // namespace
}  // namespace platform
