/*
 * Checks what windows tell their display server, and what the server gives back as screens and
 * frames. A recording server turns each call into a line of text, so order and absence of calls
 * can be compared in one go, while the headless server is asked for its records and window order.
 * Both are reached through the shared application, which each test sets up with a new environment.
 * Time and the main loop move only when a test advances the clock and drains the loop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// A third display: writes down every call it gets, by name.
class RecordingDisplayServer final : public DisplayServer {
 public:
  std::string_view name() const override { return "recording"; }
  void attach(Window&) override { log.push_back("attach"); }
  // The window is on its way out, so a frame it still waits for is dropped and its callback cannot
  // run later.
  void detach(Window& w) override {
    cancelFrameRequest(w);
    log.push_back("detach");
  }
  // Only the width is noted, cut to a whole number, so {10, 10, 400, 228} becomes "frame 400".
  void setFrame(Window&, Rect f) override { log.push_back("frame " + std::to_string(int(f.width()))); }
  void setTitle(Window&, std::string_view t) override { log.push_back("title " + std::string(t)); }
  void updateStyle(Window&) override { log.push_back("style"); }
  void setLevel(Window&, int level) override { log.push_back("level " + std::to_string(level)); }
  void orderFront(Window&) override { log.push_back("front"); }
  void orderOut(Window&) override { log.push_back("out"); }
  void makeKey(Window&) override { log.push_back("key"); }
  void setIgnoresMouseEvents(Window&, bool on) override { log.push_back(on ? "ignore" : "accept"); }
  void setCursor(Window&, CursorShape) override { log.push_back("cursor"); }
  void present(Window&, const Image&, std::span<const Rect>) override { log.push_back("present"); }
  std::vector<Screen> screens() const override { return {}; }
  Point mouseLocation() const override { return {}; }
  std::vector<std::string> log;
};

// The log has no "title Before", since the window attaches only when first shown. The loop is
// never drained here, which is why no "present" turns up between the entries.
TEST(DisplayServer, WindowsReachTheServerOnlyOnceShownAndLeaveItWhenDestroyed) {
  testing::UIEnvironment env;
  auto server = std::make_shared<RecordingDisplayServer>();
  Application::shared().setDisplayServer(server);
  {
    Window window({0, 0, 300, 200}, WindowStyle::titled | WindowStyle::closable);
    window.setTitle("Before");  // nothing on the screen yet
    window.makeKeyAndOrderFront();
    window.setTitle("After");
    window.setLevel(WindowLevel::floating);
    window.setFrame({10, 10, 400, 228});
    window.setIgnoresMouseEvents(true);
    window.orderOut();
    // What the desktop reports is taken in without being sent back.
    window.displayDidMoveWindow({0, 0, 500, 228});
    EXPECT_EQ(window.frame().width(), 500);
  }
  // Compared after the window's scope has closed, because "detach" comes from its destruction;
  // ordering it out only gave "out".
  EXPECT_EQ(server->log, (std::vector<std::string>{"attach", "front", "key", "title After", "level 3", "frame 400",
                                                   "ignore", "out", "detach"}));
}

TEST(DisplayServer, ReplacingTheServerMovesShownWindowsOver) {
  testing::UIEnvironment env;
  // The cast to a reference throws if the environment has installed some other server, so the test
  // cannot go on with the wrong one.
  auto& headless = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  Window shown({0, 0, 100, 100}, WindowStyle::titled);
  Window hidden({0, 0, 100, 100}, WindowStyle::titled);
  shown.setTitle("Shown");
  shown.makeKeyAndOrderFront();
  ASSERT_NE(headless.record(shown), nullptr);
  EXPECT_TRUE(headless.record(shown)->visible);
  EXPECT_EQ(headless.record(shown)->title, "Shown");
  EXPECT_EQ(headless.keyWindow(), &shown);
  EXPECT_EQ(headless.record(hidden), nullptr);

  auto server = std::make_shared<RecordingDisplayServer>();
  Application::shared().setDisplayServer(server);
  // One set of calls for two windows: the hidden one is not handed over. The shown window's title
  // is not sent as a call of its own, so a server has to take it from the window when it attaches.
  EXPECT_EQ(server->log, (std::vector<std::string>{"attach", "front", "key"}));
  EXPECT_FALSE(hidden.isAttachedToDisplay());
}

TEST(DisplayServer, HeadlessOrderKeepsHigherLevelsInFront) {
  testing::UIEnvironment env;
  auto& headless = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  Window normal({0, 0, 100, 100}, WindowStyle::titled);
  Window floating({0, 0, 100, 100}, WindowStyle::titled);
  floating.setLevel(WindowLevel::floating);
  floating.orderFront();
  // Ordered front last, yet it ends up behind, because the level counts before the order of the
  // calls.
  normal.orderFront();
  EXPECT_EQ(headless.onScreenOrder(), (std::vector<Window*>{&floating, &normal}));
  floating.orderOut();
  EXPECT_EQ(headless.onScreenOrder(), (std::vector<Window*>{&normal}));
}

TEST(DisplayServer, ScreensComeFromTheServer) {
  testing::UIEnvironment env;
  displayOptions().mainScreenScale = 1;
  auto main = Screen::main();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->frame, (Rect{0, 0, 1440, 900}));
  // Screen coordinates grow upwards, so the menu bar takes its height off the top of the visible
  // frame.
  EXPECT_EQ(main->visibleFrame.maxY(), 900 - HeadlessDisplayServer::menuBarHeight);
  EXPECT_EQ(main->backingScaleFactor, 1);
  EXPECT_EQ(main->maximumFramesPerSecond, 60);

  auto& headless = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  Screen left{.id = 1, .localizedName = "Left", .frame = {0, 0, 1000, 800}, .visibleFrame = {0, 0, 1000, 800}};
  Screen right{.id = 2, .localizedName = "Right", .frame = {1000, 0, 800, 600}, .visibleFrame = {1000, 0, 800, 600}};
  headless.setScreens({left, right});
  int told = 0;
  Application::shared().observeScreenParameters([&] { ++told; });
  Application::shared().screenParametersDidChange();
  EXPECT_EQ(told, 1);
  // The rectangle runs from x 900 to 1200, with 100 points on the left screen and 200 on the
  // right.
  EXPECT_EQ(Screen::containing({900, 100, 300, 100})->id, 2u);  // more of it on the right
  EXPECT_EQ(Screen::containing({5000, 5000, 10, 10})->id, 1u);  // off every screen: the primary

  headless.setScreens({});
  // Without screens there is no main one, so callers must be ready for an empty result.
  EXPECT_FALSE(Screen::main());
}

// A refresh at 60 Hz lasts about 16.67 ms. After the first frame the clock moves 10 ms, which is
// too early, then 6.7 ms more, and at 16.7 ms the waiting request is granted.
TEST(DisplayServer, FrameRequestsMergeAndArePacedByTheScreensRefresh) {
  testing::UIEnvironment env;
  auto& server = Application::shared().displayServer();
  Window window({0, 0, 100, 100}, WindowStyle::titled);
  window.orderFront();
  std::vector<double> granted;
  auto request = [&] { server.requestFrame(window, [&](double t) { granted.push_back(t); }); };

  request();
  request();  // merged with the first
  env.loop.drain();
  ASSERT_EQ(granted.size(), 1u);  // the first frame comes at once

  request();
  env.loop.drain();
  EXPECT_EQ(granted.size(), 1u);  // not before the next refresh
  env.clock.advance(std::chrono::milliseconds(10));
  env.loop.drain();
  EXPECT_EQ(granted.size(), 1u);
  env.clock.advance(std::chrono::microseconds(6700));
  env.loop.drain();
  ASSERT_EQ(granted.size(), 2u);
  EXPECT_NEAR(granted[1] - granted[0], 1.0 / 60, 1e-3);

  // A request pending when the window goes away is never granted.
  request();
  window.detachFromDisplay();
  // Several refreshes long, so a request that had survived the detach would have been granted by
  // now.
  env.clock.advance(std::chrono::milliseconds(100));
  env.loop.drain();
  EXPECT_EQ(granted.size(), 2u);
}

}  // namespace
}  // namespace platform
