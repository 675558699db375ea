/*
 * Exercises what the window manager shows on screen, and the screen cache that supplies its
 * geometry: the cursor figure during a gesture, the snap frame and the dots for the desktops.
 * Gestures and snap frames arrive in coordinates counted from the top-left of the primary screen,
 * while windows are placed from the bottom-left, so most expected frames are flipped against a
 * height of 900. The cursor overlay acts through a set of callbacks, which FakeCursor counts, and
 * each hide has to be matched by a show. The artwork and indicator tests work on process-wide
 * platform state, which they stop or reset before and after.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "Kivo/windows/CursorOverlay.h"
#include "Kivo/windows/ScreenCache.h"
#include "Kivo/windows/SnapOverlay.h"
#include "Kivo/windows/SpaceIndicator.h"
#include "platform/foundation/FileManager.h"
#include "platform/system/DesktopSettings.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/tests/support/XcursorFile.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

using platform::Point;
using platform::Rect;

// Frames are given in bottom-left coordinates, as the platform's screens have them.
platform::Screen screen(std::uint32_t id, Rect frame, Rect visible) {
  platform::Screen s;
  s.id = id;
  s.frame = frame;
  s.visibleFrame = visible;
  return s;
}

TEST(ScreenCacheTests, SnapshotsAreTopLeftWithThePrimaryAtTheOrigin) {
  // A second screen above and to the left of the primary one (bottom-left coordinates).
  auto set = ScreenCache::snapshotOf({screen(1, {0, 0, 1440, 900}, {0, 0, 1440, 876}),
                                      screen(2, {-1280, 900, 1280, 800}, {-1280, 900, 1280, 800})});
  ASSERT_EQ(set.screens.size(), 2u);
  EXPECT_EQ(set.screens[0].frame, (Rect{0, 0, 1440, 900}));
  // The flip is primary height less top edge: 900 - (0 + 876) = 24. For the second screen 900 -
  // (900 + 800) = -800, so a screen above the primary one has a negative y; x stays as it is.
  EXPECT_EQ(set.screens[0].visible, (Rect{0, 24, 1440, 876}));
  EXPECT_EQ(set.screens[1].frame, (Rect{-1280, -800, 1280, 800}));

  platform::testing::UIEnvironment ui;
  ScreenCache cache;
  auto& display = dynamic_cast<platform::HeadlessDisplayServer&>(platform::Application::shared().displayServer());
  display.setScreens({screen(1, {0, 0, 1000, 700}, {0, 0, 1000, 700})});
  // The cache is not asked to refresh here: it has to pick up the new screen from this notice once
  // the loop has run.
  platform::Application::shared().screenParametersDidChange();
  ui.loop.drain();
  EXPECT_EQ(cache.snapshot().screens.at(0).frame, (Rect{0, 0, 1000, 700}));
  display.setScreens({});  // displays reconfiguring: the last snapshot stays
  cache.refresh();
  EXPECT_EQ(cache.snapshot().screens.size(), 1u);
}

// Stands in for the system cursor and counts the calls. The callbacks capture this, so it must
// outlive the overlay and is declared before it. hide() does not change visible; a test sets that
// itself to play a system that shows the cursor again.
struct FakeCursor {
  int hides = 0, shows = 0;
  bool canHide = true;
  std::optional<bool> visible = false;
  CursorControl control() {
    return {.canHide = [this] { return canHide; },
            .hide = [this] { ++hides; },
            .show = [this] { ++shows; },
            .isVisible = [this] { return visible; }};
  }
};

// The grip's window has its centre at (300, 250), which parts the quarters used by the resize
// cases.
vrel::Grip grip(vrel::Gesture gesture, Point point) { return vrel::Grip(gesture, {100, 100, 400, 300}, point); }

TEST(CursorOverlayTests, FiguresFollowTheGripAndEveryHideIsGivenBack) {
  platform::testing::UIEnvironment ui;
  // A desktop without a cursor theme: the figures are drawn.
  platform::SystemPlatform::install<platform::DesktopSettings>(std::make_unique<platform::SimulatedDesktopSettings>())
      .set({.cursorTheme = "kivo-no-such-theme"});
  SystemCursor::resetForTesting();
  FakeCursor system;
  CursorOverlay overlay(system.control());

  // The figure is the diagonal through the grabbed corner: top-left and bottom-right share the
  // backslash, the other two corners take the opposite one.
  struct Case {
    Point point;
    bool backslash;
  };
  // The quarters of the window at (100, 100, 400, 300): top-left, top-right, bottom-left, bottom-right.
  for (const Case& c : {Case{{150, 150}, true}, Case{{450, 150}, false}, Case{{150, 350}, false}, Case{{450, 350}, true}}) {
    overlay.show(grip(vrel::Gesture::resize, c.point));
    EXPECT_EQ(overlay.view()->figure(), CursorFigure::resize(c.backslash)) << c.point.x << "," << c.point.y;
  }
  // Four figures in a row cost one hide, since the cursor was still hidden at each later show.
  EXPECT_EQ(system.hides, 1);
  // Without artwork the resize figure is drawn in a 28-point window centred on the pointer.
  EXPECT_EQ(overlay.window()->frame(), (Rect{450 - 14, 900 - 350 - 14, 28, 28}));
  platform::HeadlessDisplay::writeArtifact(*overlay.window(), "cursor-overlay-resize");

  overlay.show(grip(vrel::Gesture::move, {300, 200}));
  EXPECT_EQ(overlay.view()->figure(), CursorFigure::openHand());
  Rect armed = overlay.window()->frame();
  overlay.engaged();
  EXPECT_EQ(overlay.view()->figure(), CursorFigure::closedHand());
  EXPECT_EQ(overlay.window()->frame(), armed) << "no jump on engaging";
  // The pointer moves 10 right and 5 down; down is minus 5 for a window placed from the bottom.
  overlay.follow({310, 205});
  EXPECT_EQ(overlay.window()->frame().origin, (Point{armed.minX() + 10, armed.minY() - 5}));

  // The system shows its cursor again behind our back, three times: hidden again each time.
  system.visible = true;
  for (int i = 0; i < 3; ++i) overlay.follow({320, 210});
  // One hide from the first figure plus one for each of the three moves.
  EXPECT_EQ(overlay.hides(), 4);
  overlay.show(grip(vrel::Gesture::snap, {320, 210}));  // a snap has no figure
  EXPECT_FALSE(overlay.window()->isVisible());
  // Hides are counted by the system, so four of them need four shows before the cursor is back.
  EXPECT_EQ(system.shows, 4);
  EXPECT_EQ(overlay.hides(), 0);
  SystemCursor::resetForTesting();
}

TEST(CursorOverlayTests, AfterEightHidesTheOverlayGivesUpAndARetiredOneNeverShows) {
  platform::testing::UIEnvironment ui;
  FakeCursor system;
  // From the start the cursor reports itself visible whatever is done, so each move calls for
  // another hide.
  system.visible = true;
  CursorOverlay overlay(system.control());
  overlay.show(grip(vrel::Gesture::move, {300, 200}));
  for (int i = 0; i < 12; ++i) overlay.follow({300, 200});
  // One show and twelve moves would ask for more, but hiding stops at eight and the overlay takes
  // its window away, so that two cursors are not fought over for ever.
  EXPECT_EQ(system.hides, 8);
  EXPECT_FALSE(overlay.window()->isVisible());
  overlay.retire();
  EXPECT_EQ(system.shows, 8);

  // With this flag set a later show() must not bring the window back.
  overlay.retired = true;
  overlay.show(grip(vrel::Gesture::move, {300, 200}));
  EXPECT_FALSE(overlay.window()->isVisible());

  FakeCursor refused;
  refused.canHide = false;
  CursorOverlay none(refused.control());
  none.show(grip(vrel::Gesture::move, {300, 200}));
  // Where the system cursor cannot be hidden, no window is made at all, as the figure would appear
  // beside it.
  EXPECT_EQ(none.window(), nullptr);
  EXPECT_EQ(refused.hides, 0);
}

TEST(CursorOverlayTests, ArtworkInfoListsAndTheHandFallback) {
  using platform::PlistValue;
  // The hot spot is given once as an integer and once as a real, and both must be read as numbers.
  platform::PlistDictionary full{{"hotx", PlistValue(5)},
                                 {"hoty", PlistValue(7.5)},
                                 {"blur", PlistValue(4.0)},
                                 {"shadowcolor", PlistValue(platform::PlistArray{PlistValue(0.0), PlistValue(0.0),
                                                                                 PlistValue(0.0), PlistValue(1.0)})},
                                 {"shadowoffsety", PlistValue(2)}};
  auto info = SystemCursor::readInfo(full);
  ASSERT_TRUE(info && info->shadow);
  EXPECT_EQ(info->hotSpot, (Point{5, 7.5}));
  // Shadow values do not come through as stored: blur 4 becomes 1, alpha 1 becomes 0.3, and the
  // offset 2 becomes -2 with a missing x read as 0.
  EXPECT_EQ(info->shadow->blur, 1);
  EXPECT_DOUBLE_EQ(info->shadow->color.alpha, 0.3);
  EXPECT_EQ(info->shadow->offset, (platform::Size{0, -2}));

  auto three = full;
  // A colour needs its four components. With three the shadow is dropped, but the hot spot is
  // still good and the info is kept.
  three["shadowcolor"] = PlistValue(platform::PlistArray{PlistValue(0.0), PlistValue(0.0), PlistValue(0.0)});
  ASSERT_TRUE(SystemCursor::readInfo(three));
  EXPECT_FALSE(SystemCursor::readInfo(three)->shadow);
  // Without both halves of the hot spot the figure could not be placed, so there is no info at
  // all.
  auto noY = full;
  noY.erase("hoty");
  EXPECT_FALSE(SystemCursor::readInfo(noY));

}

// The artwork is the user's cursor theme's; what it lacks is our own hand, or a drawn arrow.
TEST(CursorOverlayTests, TheArtworkComesFromTheDesktopsCursorThemeAndOurHandStandsIn) {
  namespace fs = std::filesystem;
  fs::path home = *platform::defaultFileManager().makeTemporaryDirectory("kivo-cursor-home");
  // One cursor in two sizes with different hot spots, so the hot spot tells which size was taken.
  platform::testing::writeXcursorFile(home / ".icons/Fixture/cursors/grab",
                                      {{.nominal = 24, .side = 24, .hotX = 9, .hotY = 4},
                                       {.nominal = 32, .side = 32, .hotX = 12, .hotY = 5}});
  fs::create_directories(home / ".icons/Child");
  // The chosen theme has no cursors of its own and is found through Inherits. The temporary stream
  // closes at the end of this statement, so the file is complete before it is read.
  std::ofstream(home / ".icons/Child/index.theme") << "[Icon Theme]\nInherits=Fixture\n";
  std::map<std::string, std::optional<std::string>> saved;
  // The old values are saved with none for a variable that was not set, which differs from one set
  // to nothing.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
    const char* value = std::getenv(name);
    saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
  platform::SystemPlatform::stop();
  auto& desktop = platform::SystemPlatform::install<platform::DesktopSettings>(
      std::make_unique<platform::SimulatedDesktopSettings>());
  desktop.set({.cursorTheme = "Child", .cursorSize = 32});
  // The reset comes after the variables and the theme are in place, so the artwork is looked up
  // under them.
  SystemCursor::resetForTesting();

  auto open = SystemCursor::art(CursorFigure::openHand());
  ASSERT_TRUE(open);
  EXPECT_EQ(open->image.pixelWidth(), 32) << "the desktop's cursor size";
  // The hot spot (12, 5) belongs to the 32-pixel image; the 24-pixel one would give (9, 4).
  EXPECT_EQ(open->hotSpot, (Point{12, 5}));
  EXPECT_FALSE(open->shadow);
  auto closed = SystemCursor::art(CursorFigure::closedHand());
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->hotSpot, (Point{10, 10})) << "the theme has no closed hand: ours";
  EXPECT_FALSE(SystemCursor::art(CursorFigure::resize(true))) << "nor a diagonal arrow: it is drawn";

  SystemCursor::resetForTesting();
  platform::SystemPlatform::stop();
  for (auto& [name, value] : saved) {
    // A variable that was not set before is removed again instead of being left empty.
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  fs::remove_all(home);
}

TEST(SnapOverlayTests, FramesReuseOneClickThroughWindow) {
  platform::testing::UIEnvironment ui;
  SnapOverlay overlay;
  // Hiding before any frame was shown must not create a window.
  overlay.show(std::nullopt);
  EXPECT_EQ(overlay.window(), nullptr);
  overlay.show(Rect{0, 24, 720, 876});
  ASSERT_NE(overlay.window(), nullptr);
  auto* window = overlay.window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->ignoresMouseEvents());
  // Flipped from the top-left: 900 - (24 + 876) = 0, so the frame stands on the bottom edge.
  EXPECT_EQ(window->frame(), (Rect{0, 0, 720, 876}));
  platform::HeadlessDisplay::writeArtifact(*window, "snap-overlay-left-half");
  overlay.show(Rect{720, 24, 720, 876});
  // The second frame moves the same window, so the pointer taken earlier stays good.
  EXPECT_EQ(overlay.window(), window);
  EXPECT_EQ(window->frame(), (Rect{720, 0, 720, 876}));
  overlay.show(std::nullopt);
  EXPECT_FALSE(window->isVisible());

  platform::displayOptions().hasMainScreen = false;  // no screen: a frame is ignored
  overlay.show(Rect{0, 0, 100, 100});
  EXPECT_FALSE(window->isVisible());
}

// Gives each test a fresh platform without displays and an empty status bar, and clears both again
// afterwards.
class SpaceIndicatorTests : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SystemPlatform::stop();
    platform::StatusBar::resetForTesting();
    desktop().removeDisplays();
  }
  void TearDown() override {
    platform::SystemPlatform::stop();
    platform::StatusBar::resetForTesting();
  }
  // Looked up at each call and not kept, because SetUp and TearDown stop the platform.
  platform::SimulatedDesktop& desktop() { return platform::SystemPlatform::get<platform::SimulatedDesktop>(); }
  // Replaces the display with one whose desktops have the ids 1 to count; current is such an id,
  // not an index.
  void spaces(int count, int current) {
    platform::SimulatedDisplay display;
    display.description = {1, "UUID-1", Rect{0, 0, 1440, 900}, Rect{0, 24, 1440, 876}, true, 60};
    for (int i = 0; i < count; ++i) display.spaces.push_back({static_cast<platform::SpaceID>(i + 1), 0});
    display.currentSpace = current;
    desktop().removeDisplays();
    desktop().addDisplay(display);
  }
  platform::testing::UIEnvironment ui;
};

TEST_F(SpaceIndicatorTests, DotsForTheDesktopsOfTheBarsDisplayFollowingEveryChange) {
  EXPECT_EQ(SpaceIndicator::title(0, 1), std::nullopt);
  // The index counts from 0, so 2 of 4 fills the third dot. Desktop id 3 further down gives the
  // same title.
  EXPECT_EQ(SpaceIndicator::title(2, 4), "\u25CB\u25CB\u25CF\u25CB");

  spaces(1, 1);
  SpaceIndicator indicator;
  ASSERT_TRUE(indicator.statusItem());
  EXPECT_FALSE(indicator.statusItem()->isVisible()) << "one desktop: nothing to tell";

  spaces(4, 3);
  indicator.refresh();
  EXPECT_TRUE(indicator.statusItem()->isVisible());
  EXPECT_EQ(indicator.shownTitle(), "\u25CB\u25CB\u25CF\u25CB");
  EXPECT_EQ(indicator.statusItem()->button()->toolTip(), "Desktop 3 of 4");
  int changes = indicator.titleChanges();
  indicator.refresh();
  indicator.refresh();
  EXPECT_EQ(indicator.titleChanges(), changes) << "the same desktop sets the title once";

  // A switch told by the window server reaches the item on the main queue, not on the notifier.
  ASSERT_TRUE(desktop().showSpace(1));
  // The title is still the old one, as the loop has not run since the switch.
  EXPECT_EQ(indicator.shownTitle(), "\u25CB\u25CB\u25CF\u25CB");
  ui.loop.drain();
  EXPECT_EQ(indicator.shownTitle(), "\u25CF\u25CB\u25CB\u25CB");
  EXPECT_EQ(indicator.statusItem()->button()->toolTip(), "Desktop 1 of 4");

  // Removing takes the item out of the system's status bar too, not just out of the indicator.
  indicator.remove();
  EXPECT_EQ(indicator.statusItem(), nullptr);
  EXPECT_TRUE(platform::StatusBar::system().items().empty());
}

}  // namespace
}  // namespace kivo
