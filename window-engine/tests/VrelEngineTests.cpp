/*
 * Drives the engine with simulated modifier and mouse events and checks the window frames and
 * reports that come out. Events enter through the taps, become arm, move and disarm steps, and a
 * drag thread applies those steps to the window. A test must therefore let that thread go idle,
 * with settle() or waitUntilIdle(), before it reads a frame it expects to have changed. For a
 * plain move the expected frame is the start frame shifted by the pointer's distance from where
 * the chord was pressed.
 */
#include "window-engine/VrelEngine.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "support/EngineSimulation.h"

namespace vrel::testing {
namespace {

using Engine = EngineSimulation;
// The same two modifiers that defaultBinding() gives to moving.
const std::uint64_t moveChord = commandFlag | controlFlag;

TEST_F(Engine, MoveChordDragsTheWindowUnderThePointerByTheSameAmount) {
  auto other = addWindow({600, 300, 200, 200}, 77);
  auto id = addWindow({100, 100, 400, 300});
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {150, 150};
  EXPECT_TRUE(flags(commandFlag));
  EXPECT_TRUE(flags(moveChord));
  EXPECT_TRUE(engine->gestures().isMoveTapOn());
  // The grip reaches the app (and lets follow through) from the drag thread.
  ASSERT_TRUE(settle(*engine));
  moveTo({153, 150});  // inside the threshold: followed, not yet moving
  moveTo({200, 180});
  moveTo({260, 210});
  ASSERT_TRUE(settle(*engine));
  // The pointer ends 110 right of and 60 below (150, 150), so the origin goes from (100, 100) to
  // (210, 160). The distance covered before the gesture engaged is counted in, not lost.
  EXPECT_EQ(frameOf(id), Rect(210, 160, 400, 300));
  EXPECT_EQ(frameOf(other), Rect(600, 300, 200, 200));
  EXPECT_EQ(desktop->windows().front().id, id) << "raised";
  EXPECT_EQ(desktop->frontmostProcess(), 4242);
  flags(commandFlag);
  ASSERT_TRUE(settle(*engine));
  EXPECT_FALSE(engine->gestures().isMoveTapOn());
  // follow comes from the tap thread, the rest from the drag thread: each in its own order.
  std::vector<std::string> drag, followed;
  for (const auto& e : reports.entries()) (e.rfind("follow", 0) == 0 ? followed : drag).push_back(e);
  EXPECT_EQ(drag, (std::vector<std::string>{"grip move (100.0, 100.0, 400.0, 300.0)", "engaged", "grip none"}));
  EXPECT_EQ(followed, (std::vector<std::string>{"follow (153.0, 150.0)", "follow (200.0, 180.0)",
                                                "follow (260.0, 210.0)"}));
  engine->stop();
}

TEST_F(Engine, MovesNeverGoAboveTheVisibleTopAndResizesStopThere) {
  auto id = addWindow({100, 100, 400, 300});
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {150, 150};
  flags(moveChord);
  moveTo({150, 120});  // the move past the threshold engages; the window follows from the next
  // Going 150 up would put the top at -50, but the work area begins at 25, so the top is held
  // there.
  moveTo({150, 0});
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(100, 25, 400, 300));
  flags(0);
  // Resize from the top-left quarter dragged up: the top stops at the menu bar, the bottom stays.
  pointer = {120, 40};
  flags(commandFlag | shiftFlag);
  moveTo({100, 30});
  // From (120, 40) this is 30 left and 140 up. The left edge goes from 100 to 70 and the width
  // from 400 to 430, while the top is already at 25, so the height stays 300 and the bottom 325.
  moveTo({90, -100});
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(70, 25, 430, 300));
  flags(0);
  ASSERT_TRUE(settle(*engine));
}

TEST_F(Engine, ResizeFollowsTheNearestCornerAndAFixedSizeWindowStaysPut) {
  auto id = addWindow({100, 100, 400, 300});
  auto fixed = addWindow({700, 100, 300, 300}, 99, false);
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {450, 350};  // bottom-right quarter
  flags(commandFlag | shiftFlag);
  moveTo({470, 350});
  // The pointer is now 50 right of and 70 below its start, so 400 by 300 becomes 450 by 370 and
  // the top-left corner holds.
  moveTo({500, 420});
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(100, 100, 450, 370));
  flags(0);
  pointer = {720, 120};  // top-left quarter of the window whose size cannot be set
  flags(commandFlag | shiftFlag);
  moveTo({700, 120});
  // Resizing from the top-left changes position and size together. Were the position written
  // alone, the window would slide to (660, 80) without growing.
  moveTo({680, 100});
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(fixed), Rect(700, 100, 300, 300)) << "no size, so no position either";
  flags(0);
  pointer = {720, 120};
  flags(moveChord);
  moveTo({700, 120});
  // The move is 70 left and 10 down from (720, 120), which takes the origin from (700, 100) to
  // (630, 110).
  moveTo({650, 130});
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(fixed), Rect(630, 110, 300, 300)) << "a move writes no size";
  flags(0);
  ASSERT_TRUE(settle(*engine));
}

TEST_F(Engine, RetapSnapsToTheLeftHalfOnRelease) {
  auto id = addWindow({300, 200, 400, 300});
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {400, 300};
  flags(moveChord);
  // Control is let go and pressed again while command stays down, which turns the move into a
  // snap. The gaps are time on the manual clock, so nothing sleeps.
  flags(commandFlag, 100ms);
  flags(moveChord, 200ms);
  moveTo({395, 300});  // within the deadzone: the start frame stays the target
  moveTo({300, 310});
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(300, 200, 400, 300)) << "a snap moves nothing while it lasts";
  flags(0);
  ASSERT_TRUE(settle(*engine));
  // Left half of the work area (0, 25, 1280, 775) with the gap of 15.
  EXPECT_EQ(frameOf(id), Rect(15, 40, 617, 745));
  // The move grip armed first ends on the drag thread; pointer moves the tap thread saw before
  // that may still be followed, so follow is left out here.
  std::vector<std::string> drag;
  for (const auto& e : reports.entries()) {
    if (e.rfind("follow", 0) != 0) drag.push_back(e);
  }
  // The first preview is the start frame, shown while the pointer is in the deadzone; the half
  // follows once it leaves, and the release takes the preview away.
  EXPECT_EQ(drag, (std::vector<std::string>{"grip move (300.0, 200.0, 400.0, 300.0)", "grip none",
                                                         "preview (300.0, 200.0, 400.0, 300.0)",
                                                         "preview (15.0, 40.0, 617.0, 745.0)", "preview none"}));
}

TEST_F(Engine, SnapReleasedInTheDeadzoneKeepsTheFrame) {
  auto id = addWindow({300, 200, 400, 300});
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {400, 300};
  flags(moveChord);
  flags(commandFlag, 100ms);
  flags(moveChord, 100ms);
  // Only 5 points from the press, inside the default deadzone of 12, so no half is chosen before
  // the release.
  moveTo({405, 300});
  flags(0);
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(300, 200, 400, 300));
}

TEST_F(Engine, NothingIsHeldOverTheDesktopOrTheAppsOwnWindow) {
  addWindow({100, 100, 200, 200});
  // The callback claims every point left of x = 200 for the app, so (150, 150) counts as its own
  // window although a simulated one lies there. The other start, (900, 600), is over no window.
  auto engine = makeEngine({}, [](Point p) { return p.x < 200; });
  ASSERT_TRUE(engine->start());
  for (Point start : {Point{150, 150}, Point{900, 600}}) {
    pointer = start;
    flags(moveChord);
    moveTo({start.x + 40, start.y + 40});
    // A second move is needed because the first past the threshold only engages; with one alone, a
    // wrongly held window would not show by its frame.
    moveTo({start.x + 80, start.y + 40});
    flags(0);
    ASSERT_TRUE(settle(*engine));
  }
  EXPECT_EQ(frameOf(desktop->windows().front().id), Rect(100, 100, 200, 200));
  EXPECT_EQ(reports.count("grip"), 0u);
  EXPECT_EQ(reports.count("engaged"), 0u);
  EXPECT_EQ(reports.count("follow"), 0u) << "no grip shows, so nothing follows the pointer";
}

TEST_F(Engine, AWindowInTheBandBetweenScreensKeepsItsHeightUntilItsScreenIsCertain) {
  platform::SimulatedDisplay second;
  second.description = {2, "5B1E7E0C-93C2-4C38-9A49-2A1F4F0C1E22", Rect{1280, 0, 1280, 800}, Rect{1280, 0, 1280, 800},
                        false, 60};
  second.spaces = {{1, 0}};
  second.currentSpace = 1;
  desktop->addDisplay(second);
  auto id = addWindow({1000, 100, 200, 100});  // centre (1100, 150) on the left screen
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {1100, 150};
  flags(moveChord);
  moveTo({1110, 150});
  // The pointer is 185 right of and 50 below its start. The x follows to 1185, but the y stays at
  // 100 instead of 150 while the screen is in doubt.
  moveTo({1285, 200});  // centre 5 points over the right screen, inside the left one's margin
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(1185, 100, 200, 100));
  moveTo({1300, 200});  // 20 points over: the right screen owns it now
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(1200, 150, 200, 100));
  flags(0);
  ASSERT_TRUE(settle(*engine));
}

TEST_F(Engine, PostedMovesAndRefusedCursorHidingDriveNothing) {
  auto id = addWindow({100, 100, 400, 300});
  desktop->refuseBackgroundCursorHiding(true);
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {150, 150};
  flags(moveChord);
  // The fixture's pointer goes to (250, 250) as well, yet the gesture keeps counting from the
  // press at (150, 150): the later move to 170 gives 20 points, hence x = 120.
  moveTo({250, 250}, 999);  // posted by a program
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(100, 100, 400, 300));
  moveTo({160, 150});
  moveTo({170, 150});
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(120, 100, 400, 300));
  EXPECT_EQ(reports.count("follow"), 0u) << "the cursor may not hide, so no cursor figure follows";
  flags(0);
  ASSERT_TRUE(settle(*engine));
}

TEST_F(Engine, RefusedTapsStartNothing) {
  // Set before the start, because that is where the engine asks for its taps. The live count of
  // zero below shows that a failed start leaves none behind.
  taps->setRefused(true);
  auto engine = makeEngine();
  auto started = engine->start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), VrelEngine::StartError::tapRefused);
  EXPECT_FALSE(engine->gestures().isRunning());
  EXPECT_EQ(taps->liveTapCount(), 0u);
}

TEST_F(Engine, ABindingTakesEffectAtTheNextEventWhetherIdleOrRunning) {
  auto id = addWindow({100, 100, 400, 300});
  auto engine = makeEngine();
  auto optionMoves = defaultBinding();
  optionMoves.move = Modifier::option;
  engine->setBinding(optionMoves);
  EXPECT_EQ(engine->gestures().binding(), optionMoves);
  ASSERT_TRUE(engine->start());
  // Replaces the option binding while the engine runs. Were the old one still in force, command
  // and control would not arm a move and the window would stay at x = 100.
  engine->setBinding(defaultBinding());
  pointer = {150, 150};
  flags(moveChord);
  moveTo({160, 150});
  moveTo({180, 150});
  flags(0);
  ASSERT_TRUE(settle(*engine));
  EXPECT_EQ(frameOf(id), Rect(130, 100, 400, 300));
}

TEST_F(Engine, StopMidGestureLeavesTheWindowWhereItWasWritten) {
  auto id = addWindow({100, 100, 400, 300});
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  pointer = {150, 150};
  flags(moveChord);
  moveTo({160, 150});
  moveTo({190, 150});
  ASSERT_TRUE(settle(*engine));
  // The chord is still held here, so the gesture ends without a release: the window keeps its last
  // written place, 40 points right, and no closing reports are made.
  engine->stop();
  EXPECT_EQ(taps->liveTapCount(), 0u);
  // With no live tap left to swallow it, the event passes.
  EXPECT_TRUE(flags(0));
  EXPECT_EQ(frameOf(id), Rect(140, 100, 400, 300));
  EXPECT_EQ(reports.count("grip none"), 0u);
  EXPECT_EQ(reports.count("preview none"), 0u);
}

TEST_F(Engine, MovesQueuedBehindABusyDraggerMergeIntoTheLast) {
  auto id = addWindow({100, 100, 400, 300});
  std::mutex m;
  std::condition_variable cv;
  bool open = false, entered = false;
  WindowDragger::Callbacks c;
  // Serves as a gate: the drag thread calls this while it handles the arm and blocks until open is
  // set, so later steps pile up in the queue. Further calls return at once because open stays
  // true.
  c.screens = [&] {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return ScreenSet{};
  };
  DragThread drags(std::make_unique<WindowDragger>(c, 12, Snapper{}));
  drags.enqueue(GestureRecognizer::Arm{Gesture::move, {150, 150}});
  {
    std::unique_lock lock(m);
    // Once entered is set, the arm has left the queue; without this wait it could still be counted
    // below.
    cv.wait(lock, [&] { return entered; });
  }
  for (double x : {160.0, 170.0, 180.0}) drags.enqueue(GestureRecognizer::Move{{x, 150}});
  EXPECT_EQ(drags.queuedCount(), 1u);
  drags.enqueue(GestureRecognizer::Disarm{});
  drags.enqueue(GestureRecognizer::Arm{Gesture::move, {1, 1}});
  // The arm at (1, 1) finds no window, so this move shifts nothing. Had it merged with the earlier
  // moves across the disarm, the window would end at x = 140 instead of 130.
  drags.enqueue(GestureRecognizer::Move{{190, 150}});
  EXPECT_EQ(drags.queuedCount(), 4u) << "only adjacent moves at the tail merge";
  {
    std::lock_guard lock(m);
    open = true;
  }
  cv.notify_all();
  ASSERT_TRUE(drags.waitUntilIdle(5s));
  EXPECT_EQ(frameOf(id), Rect(130, 100, 400, 300));
  drags.stop();
}

}  // namespace
}  // namespace vrel::testing
