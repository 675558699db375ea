/*
 * Runs the engine on a live X server, where openbox manages real xlogo windows and xdotool
 * supplies the keys and pointer moves. Input has to pass through the server, the engine's threads
 * and the window manager, so results are polled for or read after the worker has gone idle. Start
 * frames are read only once windowOf() has watched the window, because a frame caught while
 * openbox is still placing it would spoil the sums built on it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>

#include "platform/system/AppAccessibility.h"
#include "platform/system/Displays.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/tests/x11/X11SystemFixture.h"
#include "window-engine/Cursor.h"
#include "window-engine/SpaceLayout.h"
#include "window-engine/VrelEngine.h"
#include "window-engine/WindowSpaces.h"

namespace vrel {
namespace {

// The engine on a real X server with openbox and other programs' windows, driven from outside by
// xdotool as a person would use it.
class X11EngineTests : public platform::X11SystemFixture {
 protected:
  void SetUp() override {
    X11SystemFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be looked
    // for here before the connection is dereferenced.
    if (HasFatalFailure()) return;
    platform::SystemPlatform::stop();
    platform::SystemPlatform::startReal(*connection);
    Cursor::resetForTesting();
  }
  void TearDown() override {
    // Googletest runs TearDown even after a failed SetUp, and not every test makes an engine,
    // hence the check. The engine stops before the platform because it works through the
    // platform's services.
    if (engine) engine->stop();
    engine.reset();
    platform::SystemPlatform::stop();
    Cursor::resetForTesting();
    X11SystemFixture::TearDown();
  }

  // Gives nothing if the process shows no window with a readable frame before the wait runs out.
  // After the second wait the window is returned whether or not its frame came to rest.
  std::optional<AccessibilityWindow> windowOf(pid_t pid) {
    std::optional<AccessibilityWindow> found;
    waitFor([&] {
      auto list = AccessibilityWindow::windows(pid);
      if (!list || list->empty()) return false;
      AccessibilityWindow w{list->front()};
      if (!w.frame()) return false;
      found = w;
      return true;
    });
    if (!found) return found;
    // The window manager may still be placing and framing the window: wait until its frame holds
    // still between two looks.
    std::optional<Rect> previous;
    // The first look cannot succeed, having nothing to compare with, and an unreadable frame
    // clears the comparison, so it takes two equal readings in a row.
    waitFor([&] {
      auto now = found->frame();
      bool still = now && previous && *now == *previous;
      previous = now;
      return still;
    });
    return found;
  }

  // Waits until the window's frame is the expected one; answers the last frame read.
  Rect settleOn(const AccessibilityWindow& w, const Rect& expected) {
    // A timeout is not reported here: the caller's EXPECT_EQ then fails and prints where the
    // window really was. An unreadable frame counts as an empty Rect.
    Rect last;
    waitFor([&] {
      last = w.frame().value_or(Rect{});
      return last == expected;
    });
    return last;
  }

  void xdotool(std::vector<std::string> arguments) { tool("xdotool", arguments); }
  void pointTo(Point p) {
    // The cast drops fractions, which keeps whole steps intact for positive coordinates: 350.5
    // becomes 350 and 450.5 becomes 450, still 100 apart. A window centre on a half point
    // therefore does not upset the expected offsets.
    xdotool({"mousemove", fmt::format("{}", static_cast<int>(p.x)), fmt::format("{}", static_cast<int>(p.y))});
  }

  void startEngine() {
    VrelEngine::Callbacks c;
    // Asks for the displays at each call, so the engine gets the work areas as they are then.
    c.screens = [] {
      ScreenSet set;
      for (const auto& d : platform::SystemPlatform::get<platform::Displays>().displays()) {
        set.screens.push_back({d.frame, d.workArea});
      }
      return set;
    };
    c.isOwnWindow = [](Point) { return false; };
    // In the keys xdotool presses, super is command and alt is option: super+ctrl moves and
    // super+shift resizes.
    GestureBinding binding{Modifier::command | Modifier::control, Modifier::command | Modifier::shift,
                           Modifier::control, 0.5, {Gesture::move, Gesture::resize, Gesture::snap}};
    engine = std::make_unique<VrelEngine>(binding, Tuning{}, c);
    // ASSERT_TRUE leaves this function only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to end the test as well.
    ASSERT_TRUE(engine->start()) << "the listening taps were refused";
  }

  // Counts from zero, so alt+3 leads to index 2. An unreadable position gives nullopt, which
  // equals no index and makes a polling caller look again.
  std::optional<int> desktopIndex() {
    auto p = SpaceLayout::position();
    if (!p) return std::nullopt;
    return p->index;
  }

  void screenshot(const std::string& name) {
    const char* folder = std::getenv("KIVO_ARTIFACTS");
    // Without the variable no picture is taken, and an ordinary run leaves no image behind.
    if (folder == nullptr) return;
    tool("import", {"-window", "root", std::string(folder) + "/" + name});
  }

  std::unique_ptr<VrelEngine> engine;
};

TEST_F(X11EngineTests, MoveChordMovesTheWindowUnderThePointerByTheSameAmount) {
  pid_t logo = spawn({"xlogo", "-geometry", "300x200+200+150"});
  pid_t other = spawn({"xlogo", "-geometry", "200x150+760+420", "-title", "Second logo"});
  auto window = windowOf(logo);
  auto second = windowOf(other);
  ASSERT_TRUE(window && second);
  Rect start = *window->frame();
  Rect secondStart = *second->frame();
  ASSERT_NO_FATAL_FAILURE(startEngine());
  Point p0{start.midX(), start.midY()};
  pointTo(p0);
  xdotool({"keydown", "super+ctrl"});
  pointTo({p0.x + 10, p0.y});  // past the threshold: the gesture engages
  pointTo({p0.x + 60, p0.y + 30});
  pointTo({p0.x + 100, p0.y + 50});
  EXPECT_EQ(settleOn(*window, start.offsetBy(100, 50)), start.offsetBy(100, 50));
  xdotool({"keyup", "super+ctrl"});
  // Moves the pointer on with the chord released; a missed release would drag the window along to
  // an offset of (300, 200).
  pointTo({p0.x + 300, p0.y + 200});
  EXPECT_TRUE(engine->drags().waitUntilIdle(std::chrono::seconds(5)));
  EXPECT_EQ(*window->frame(), start.offsetBy(100, 50)) << "after the chord is let go the window stays";
  EXPECT_EQ(*second->frame(), secondStart);
}

TEST_F(X11EngineTests, ResizeChordResizesFromTheNearestCorner) {
  pid_t logo = spawn({"xlogo", "-geometry", "300x200+200+150"});
  auto window = windowOf(logo);
  ASSERT_TRUE(window);
  Rect start = *window->frame();
  ASSERT_NO_FATAL_FAILURE(startEngine());
  // Near the top-left corner: the top-left corner follows, the bottom-right one stays.
  Point p0{start.minX() + 20, start.minY() + 20};
  pointTo(p0);
  xdotool({"keydown", "super+shift"});
  pointTo({p0.x - 10, p0.y});
  pointTo({p0.x - 60, p0.y - 40});
  // The origin goes back by 60 and 40 and the size grows by the same amounts, so the bottom-right
  // corner stays where it was.
  Rect expected{start.minX() - 60, start.minY() - 40, start.width() + 60, start.height() + 40};
  EXPECT_EQ(settleOn(*window, expected), expected);
  xdotool({"keyup", "super+shift"});
  EXPECT_TRUE(engine->drags().waitUntilIdle(std::chrono::seconds(5)));
}

TEST_F(X11EngineTests, RetapAndDragLeftSnapsToTheLeftHalfOfTheWorkArea) {
  pid_t logo = spawn({"xlogo", "-geometry", "300x200+500+300"});
  pid_t other = spawn({"xlogo", "-geometry", "200x150+900+100", "-title", "Second logo"});
  auto window = windowOf(logo);
  ASSERT_TRUE(window && windowOf(other));
  ASSERT_NO_FATAL_FAILURE(startEngine());
  Rect start = *window->frame();
  Point p0{start.midX(), start.midY()};
  pointTo(p0);
  xdotool({"keydown", "super+ctrl"});
  // Only ctrl is tapped again while super stays down, which makes this a retap and not a second
  // move chord.
  xdotool({"keyup", "ctrl"});
  xdotool({"keydown", "ctrl"});
  pointTo({p0.x - 40, p0.y});
  pointTo({p0.x - 150, p0.y + 10});
  EXPECT_TRUE(engine->drags().waitUntilIdle(std::chrono::seconds(5)));
  EXPECT_EQ(*window->frame(), start) << "a snap moves nothing until it is let go";
  xdotool({"keyup", "super+ctrl"});
  auto area = platform::SystemPlatform::get<platform::Displays>().displays().front().workArea;
  // Computed from the server's own work area, since the size of the display is not fixed by the
  // test. A default Snapper fits because the engine was started with default tuning.
  Rect left = Snapper{}.frame(Snapper::Target::left, area);
  EXPECT_EQ(settleOn(*window, left), left);
  screenshot("engine-snap-left-half.png");
}

TEST_F(X11EngineTests, DesktopKeysAndSpaceShortcutsSwitchTheDesktop) {
  spawn({"xlogo", "-geometry", "300x200+200+150"});
  ASSERT_NO_FATAL_FAILURE(startEngine());
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  ASSERT_TRUE(engine->spaces().isRunning());
  ASSERT_TRUE(waitFor([&] { return SpaceLayout::position() && SpaceLayout::position()->count == 4; }))
      << "openbox offers four desktops";
  ASSERT_EQ(desktopIndex(), 0);
  xdotool({"key", "alt+3"});
  // Each switch is waited for before the next key, because Left and Right count from the desktop
  // that is showing.
  EXPECT_TRUE(waitFor([&] { return desktopIndex() == 2; }));
  xdotool({"key", "ctrl+super+Right"});
  EXPECT_TRUE(waitFor([&] { return desktopIndex() == 3; }));
  xdotool({"key", "ctrl+super+Right"});
  EXPECT_TRUE(waitFor([&] { return desktopIndex() == 0; })) << "from the last desktop it wraps to the first";
  xdotool({"key", "ctrl+super+Left"});
  EXPECT_TRUE(waitFor([&] { return desktopIndex() == 3; }));
  xdotool({"key", "alt+1"});
  EXPECT_TRUE(waitFor([&] { return desktopIndex() == 0; }));
}

TEST_F(X11EngineTests, AThrownWindowIsCarriedToTheNeighbouringDesktop) {
  pid_t logo = spawn({"xlogo", "-geometry", "300x200+200+150"});
  pid_t other = spawn({"xlogo", "-geometry", "200x150+760+420", "-title", "Second logo"});
  auto window = windowOf(logo);
  ASSERT_TRUE(window && windowOf(other));
  ASSERT_TRUE(waitFor([&] { return desktopIndex() == 0; }));
  // The id is fetched before the throw and used afterwards to ask which desktops hold the window.
  auto id = platform::SystemPlatform::get<platform::AppAccessibility>().windowID(window->element);
  ASSERT_TRUE(id);
  Rect frame = *window->frame();
  // No trackpad swipe reaches an X server, so the thrower is driven as Space control drives it.
  WindowThrow thrower([](Point) { return false; }, 0, 0);
  thrower.grab({frame.midX(), frame.midY()});
  // This test starts no engine; grab, send and release make up one whole throw, and the thrower
  // does its work on its own time, hence the wait for it to go idle.
  thrower.send(0.4);
  thrower.release();
  ASSERT_TRUE(thrower.waitUntilIdle(std::chrono::seconds(5)));
  EXPECT_TRUE(waitFor([&] { return desktopIndex() == 1; })) << "the desktop to the right shows";
  // Desktop indexes begin at 0 and the space ids here at 1, so index 1 is space 2. A list of
  // exactly {2} also shows that the window left the first desktop.
  EXPECT_TRUE(waitFor([&] { return WindowSpaces::spacesOfWindow(*id) == std::vector<std::uint64_t>{2}; }))
      << "the window went along";
  screenshot("engine-throw-carried.png");
}

}  // namespace
}  // namespace vrel
