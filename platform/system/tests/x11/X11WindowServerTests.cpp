/*
 * Runs xlogo as another program under the window manager and asks X11WindowServer about its
 * windows: listing, stacking order, pictures, desktops and what remains after the program dies.
 * Requests to the window manager take effect in its own time, so the tests poll through the
 * fixture's waitFor, which also serves the connection's loop, before they check a result. The
 * window number found by windowOf is the key for the later calls.
 */
#include "platform/system/X11WindowServer.h"

#include "platform/system/tests/x11/X11SystemFixture.h"

namespace platform {
namespace {

class X11WindowServerTests : public X11SystemFixture {
 protected:
  // The window of a process, once the window manager lists it.
  std::optional<WindowInfo> windowOf(WindowServer& server, pid_t pid) {
    std::optional<WindowInfo> found;
    // A list that fails counts as empty and is asked for again. If the process shows no window
    // before waitFor gives up, the result stays empty, which callers must check. With several
    // windows on screen, the last one listed wins.
    waitFor([&] {
      auto list = server.windowList(WindowListOption::all, 0);
      for (auto& info : list.value_or(std::vector<WindowInfo>{})) {
        if (info.ownerPID == pid && info.isOnscreen) found = info;
      }
      return found.has_value();
    });
    return found;
  }
};

// The callback is a plain function without captures, so it records into this shared vector, which
// a test clears before it registers.
std::vector<std::uint32_t> heard;
void hear(std::uint32_t type, void*, std::size_t, void*) { heard.push_back(type); }

TEST_F(X11WindowServerTests, AnotherProgramsWindowIsListedWithItsProcessTitleAndPictureAndGoesToAnotherDesktop) {
  X11WindowServer windows(*connection);
  pid_t first = spawn({"xlogo", "-geometry", "200x150+50+60"});
  auto logo = windowOf(windows, first);
  ASSERT_TRUE(logo) << "xlogo's window never showed";
  EXPECT_EQ(logo->name, "xlogo");
  EXPECT_EQ(logo->layer, WindowLayer::normal);
  // xlogo asked for 200x150. A frame may have no side borders, so the width may be equal, but the
  // title bar must make the height greater.
  EXPECT_GE(logo->bounds.width(), 200) << "the bounds hold the window manager's frame";
  EXPECT_GT(logo->bounds.height(), 150);

  pid_t second = spawn({"xlogo", "-geometry", "120x100+400+300", "-title", "Second logo"});
  auto other = windowOf(windows, second);
  ASSERT_TRUE(other);
  // The window manager lists a new window before it stacks it above the others: wait for it
  // to come to the front, as a person sees it do.
  std::optional<std::vector<WindowInfo>> list;
  // The last listing that succeeded is kept in list, so the checks after the wait look at the same
  // answer the condition saw.
  EXPECT_TRUE(waitFor([&] {
    auto listed = windows.windowList(WindowListOption::onScreenOnly, 0);
    if (listed) list = std::move(*listed);
    return list && list->size() >= 2 && list->front().number == other->number;
  })) << "the newest window is in front";
  ASSERT_TRUE(list);
  ASSERT_GE(list->size(), 2u);
  EXPECT_EQ(list->front().name, "Second logo");
  // The list starts just beneath the given window and leaves that window out, so the first logo
  // comes first.
  auto below = windows.windowList(WindowListOption::onScreenBelowWindow, other->number);
  ASSERT_FALSE(below->empty());
  EXPECT_EQ(below->front().number, logo->number);

  auto images = windows.captureWindowList(windows.mainConnectionID(), {logo->number}, 0xA00);
  ASSERT_TRUE(images);
  EXPECT_TRUE(hasContent(images->front())) << "the logo draws a black X on white";
  auto screen = windows.displayImage(0);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->pixelWidth(), 1280);

  auto layout = windows.copyManagedDisplaySpaces(windows.mainConnectionID());
  ASSERT_EQ(layout->size(), 1u);
  EXPECT_EQ(layout->front().spaces.size(), 4u) << "openbox starts with four desktops";
  EXPECT_EQ(layout->front().currentSpace, 1u);
  EXPECT_EQ(windows.copySpacesForWindows(1, 7, {logo->number}), (std::vector<SpaceID>{1}));

  heard.clear();
  ASSERT_EQ(windows.registerNotifyProc(hear, SpaceNotification::spaceDidChange, nullptr), 0);
  ASSERT_TRUE(windows.moveWindowToSpace(logo->number, 3));
  ASSERT_TRUE(waitFor([&] { return windows.copySpacesForWindows(1, 7, {logo->number}) == std::vector<SpaceID>{3}; }));
  // On another desktop a window stays ordered in there (only minimizing takes it out).
  bool orderedIn = false;
  EXPECT_EQ(windows.windowIsOrderedIn(1, logo->number, orderedIn), 0);
  EXPECT_TRUE(orderedIn);
  ASSERT_TRUE(windows.showSpace(3));
  ASSERT_TRUE(waitFor([&] { return !heard.empty(); })) << "a desktop switch is announced";
  EXPECT_TRUE(waitFor([&] { return windows.windowIsOrderedIn(1, logo->number, orderedIn) == 0 && orderedIn; }));
  // A step with false goes one desktop back, from 3 to 2.
  EXPECT_TRUE(windows.stepSpace(false));
  EXPECT_TRUE(waitFor([&] { return windows.copyManagedDisplaySpaces(1)->front().currentSpace == 2u; }));
}

TEST_F(X11WindowServerTests, AWindowThatVanishesGivesEmptyAnswersAndTheCursorHidesAndShows) {
  X11WindowServer windows(*connection);
  pid_t logo = spawn({"xlogo"});
  auto info = windowOf(windows, logo);
  ASSERT_TRUE(info);
  ::kill(logo, SIGKILL);
  // The number must be gone from the list before the calls below use it as a stale one. The killed
  // process is reaped only in TearDown, so its pid cannot pass to another program meanwhile.
  ASSERT_TRUE(waitFor([&] {
    auto list = windows.windowList(WindowListOption::all, 0);
    return std::ranges::none_of(*list, [&](const WindowInfo& w) { return w.number == info->number; });
  }));
  bool orderedIn = false;
  // Each call reports the missing window in its own way: a nonzero code, no images, an empty list,
  // or false.
  EXPECT_NE(windows.windowIsOrderedIn(1, info->number, orderedIn), 0);
  EXPECT_FALSE(windows.captureWindowList(1, {info->number}, 0xA00));
  EXPECT_EQ(windows.copySpacesForWindows(1, 7, {info->number}), (std::vector<SpaceID>{}));
  EXPECT_FALSE(windows.moveWindowToSpace(info->number, 2));

  int connectionID = windows.mainConnectionID();
  EXPECT_EQ(windows.setConnectionProperty(connectionID, connectionID, "SetsCursorInBackground", true), 0);
  EXPECT_EQ(windows.hideCursor(0), 0);
  EXPECT_FALSE(windows.cursorIsVisible());
  EXPECT_EQ(windows.showCursor(0), 0);
  EXPECT_TRUE(windows.cursorIsVisible());
}

}  // namespace
}  // namespace platform
