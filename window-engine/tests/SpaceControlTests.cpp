/*
 * Runs Space control against a simulated desktop: keys and swipes are sent through the event taps,
 * and the tests check whether the app still receives them and which Space shows afterwards.
 * Shortcuts, desktop keys and swipes lead to synthetic swipes that change the simulated desktop,
 * and a throw also carries the window under the pointer along. The later tests call the switcher,
 * the layout, the watcher and the throw queue directly. Settings come from configureSpaces, which
 * also starts and stops the control, so each call can change what the next key or swipe does.
 */
#include "window-engine/SpaceControl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "support/EngineSimulation.h"
#include "platform/system/SystemLibraries.h"
#include "window-engine/SpaceLayout.h"
#include "window-engine/SpaceSwitcher.h"
#include "window-engine/SpaceWatcher.h"

namespace vrel::testing {
namespace {

using Spaces = EngineSimulation;
constexpr std::uint16_t leftArrow = 123, rightArrow = 124;
constexpr std::uint64_t functionFlag = 0x800000;
// Arrow keys arrive with the function bit set, so the chord as the tap sees it includes that bit
// besides control and command.
constexpr std::uint64_t spaceChord = controlFlag | commandFlag | functionFlag;

TEST_F(Spaces, ShortcutsStepAndWrapAndAreHeldBackFromTheApp) {
  setSpaces({11, 12, 13, 14}, 11);
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  // The arguments are, in order: wrapping, the shortcuts and swipes switch, the shortcuts
  // themselves, the throw chord and the desktop key chord. An empty chord turns its feature off.
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  ASSERT_TRUE(engine->spaces().isRunning());
  EXPECT_TRUE(key(leftArrow, controlFlag | functionFlag)) << "a word move stays the app's";
  EXPECT_FALSE(key(leftArrow, spaceChord)) << "swallowed";
  EXPECT_EQ(currentSpace(), 14u) << "wrapped from the first to the last";
  EXPECT_FALSE(key(rightArrow, spaceChord));
  EXPECT_EQ(currentSpace(), 11u);
  // Every key repeat steps once more.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(key(rightArrow, spaceChord));
  // Two repeats from 11 pass 12 and end on 13.
  EXPECT_EQ(currentSpace(), 13u);

  // Without wrapping the last Space stays.
  engine->configureSpaces(false, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  // The first press goes from 13 to 14. The second has nowhere to go but is still swallowed, so
  // the app does not receive a stray arrow at the last Space.
  EXPECT_FALSE(key(rightArrow, spaceChord));
  EXPECT_FALSE(key(rightArrow, spaceChord));
  EXPECT_EQ(currentSpace(), 14u);

  // Running for throws alone, Space control leaves the shortcuts to the app.
  engine->configureSpaces(true, false, SpaceShortcuts::defaults(), Modifier::command | Modifier::control, Modifier::option);
  ASSERT_TRUE(engine->spaces().isRunning());
  EXPECT_TRUE(key(leftArrow, spaceChord));
  // Option-1 would jump to the first desktop; it reaches the app too, although a desktop chord is
  // still configured.
  EXPECT_TRUE(key(18, optionFlag));
  EXPECT_EQ(currentSpace(), 14u);
  engine->stop();
}

TEST_F(Spaces, DesktopKeysJumpOrLeaveTheKeyToTheApp) {
  setSpaces({11, 12, 13, 14}, 11);
  auto engine = makeEngine();
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  struct Case {
    std::uint16_t code;
    std::uint64_t flags;
    bool reachesApp;
    platform::SpaceID after;
  };
  // The rows share one engine and run in order, each starting on the Space the row before left. A
  // key is swallowed only when it causes a switch: option-3 goes from 11 to 13, and the same key
  // again finds 13 showing and passes through.
  for (const auto& c : std::vector<Case>{{20, optionFlag, false, 13},               // option-3
                                         {20, optionFlag, true, 13},                // already there
                                         {23, optionFlag | shiftFlag, true, 13},    // option-shift-5
                                         {29, optionFlag, true, 13},                // option-0
                                         {25, optionFlag, true, 13},                // option-9 of four
                                         {18, optionFlag, false, 11}}) {            // option-1
    EXPECT_EQ(key(c.code, c.flags), c.reachesApp) << c.code;
    EXPECT_EQ(currentSpace(), c.after) << c.code;
  }
  // A desktop chord holding function turns the keys off.
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option | Modifier::function);
  // This is the key from the first row, which would have moved to 13.
  EXPECT_TRUE(key(20, optionFlag));
  EXPECT_EQ(currentSpace(), 11u);
  engine->stop();
}

TEST_F(Spaces, EachSwipeSwitchesOnceAtItsFirstMovement) {
  setSpaces({11, 12, 13}, 11);
  auto engine = makeEngine();
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), std::nullopt, std::nullopt);
  // The first argument is the phase: 1 begins a swipe, 2 moves it and 4 ends it. The second is the
  // movement so far or, at the end, the velocity.
  EXPECT_FALSE(swipe(1, 0));
  EXPECT_FALSE(swipe(2, 0));
  EXPECT_EQ(currentSpace(), 11u);
  // The first nonzero movement decides the direction and switches at once. The further movement
  // and the end velocity of the same swipe are swallowed without a second step.
  EXPECT_FALSE(swipe(2, 0.3));
  EXPECT_EQ(currentSpace(), 12u);
  EXPECT_FALSE(swipe(2, 0.6));
  EXPECT_FALSE(swipe(4, 900));
  EXPECT_EQ(currentSpace(), 12u);
  // A swipe left that only has an end velocity.
  swipe(1, 0);
  swipe(4, -500);
  EXPECT_EQ(currentSpace(), 11u);
  // The engine's own synthetic swipes pass the tap untouched.
  auto before = input->posted().size();
  SpaceSwitcher::step(SpaceDirection::left, true);
  EXPECT_EQ(currentSpace(), 13u);
  // Wrapping from 11 to 13 crosses two desktops to the right, and each swipe is three events. Had
  // the tap swallowed them as user swipes, the Space would still be 11.
  EXPECT_EQ(input->posted().size(), before + 6) << "wrapping left from the first posts two swipes";
  engine->stop();
}

TEST_F(Spaces, SwitchingOffStopsTheTapsAndASecondConfigureOnlyChangesSettings) {
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  // The gesture side has taps of its own, so the checks below count from this number.
  auto gestureTaps = taps->liveTapCount();
  engine->configureSpaces(true, false, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  EXPECT_FALSE(engine->spaces().isRunning()) << "a stopped control is left alone";
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  EXPECT_EQ(taps->liveTapCount(), gestureTaps + 2);
  engine->configureSpaces(false, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  // A third or fourth tap here would mean the settings change had started the control a second
  // time.
  EXPECT_EQ(taps->liveTapCount(), gestureTaps + 2);
  engine->configureSpaces(true, false, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  EXPECT_FALSE(engine->spaces().isRunning());
  // With the shortcuts off and no throw chord there is nothing to listen for, so both taps are
  // gone and the gesture taps stay.
  EXPECT_EQ(taps->liveTapCount(), gestureTaps);
  // Refusal is switched on only now, after the gesture taps have been created, so it affects just
  // the restart below.
  taps->setRefused(true);
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), std::nullopt, Modifier::option);
  EXPECT_FALSE(engine->spaces().isRunning()) << "a refusal is silent";
  engine->stop();
}

TEST_F(Spaces, AThrowCarriesTheWindowToTheNeighbouringDesktop) {
  setSpaces({11, 12, 13}, 11);
  auto id = addWindow({100, 100, 400, 300});
  Tuning quick;
  // Without the two pauses the throw runs through its steps without waiting.
  quick.throwSettle = 0;
  quick.throwHold = 0;
  auto engine = makeEngine(quick);
  ASSERT_TRUE(engine->start());
  const Modifier chord = Modifier::command | Modifier::control;
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), chord, std::nullopt);
  // The point lies inside the window, which spans 100 to 500 across and 100 to 400 down; the throw
  // has to find the window there.
  pointer = {150, 150};
  taps->setMouseLocation(pointer);
  // The move chord also arms a move: its grip is withdrawn before the throw grabs.
  flags(commandFlag | controlFlag);
  moveTo({152, 150});
  // The move's grip has to be reported before the swipe begins, because the checks below expect it
  // as the first entry and its withdrawal as the second.
  ASSERT_TRUE(settle(*engine));
  EXPECT_FALSE(swipe(1, 0));
  // This first movement sends the one switch. The 0.7 and the end velocity of 800 add none, which
  // is why the window ends on 12 and not on 13.
  EXPECT_FALSE(swipe(2, 0.4));
  EXPECT_FALSE(swipe(2, 0.7));
  EXPECT_FALSE(swipe(4, 800));
  ASSERT_TRUE(engine->spaces().isRunning());
  flags(0);
  ASSERT_TRUE(settle(*engine));
  // Let the throw queue finish its steps.
  engine->configureSpaces(true, false, SpaceShortcuts::defaults(), std::nullopt, std::nullopt);
  EXPECT_EQ(currentSpace(), 12u);
  EXPECT_EQ(desktop->window(id)->spaces, (std::vector<platform::SpaceID>{12}));
  std::vector<std::string> entries;
  for (const auto& e : reports.entries()) {
    // Entries that begin with "follow" are left out, so the indexes below count the other reports
    // alone.
    if (e.rfind("follow", 0) != 0) entries.push_back(e);
  }
  // This must be an assertion that ends the test, since the next lines index the first two
  // entries.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0], "grip move (100.0, 100.0, 400.0, 300.0)");
  EXPECT_EQ(entries[1], "grip none") << "withdrawn by the throw";

  // Without the chord the next swipe is an ordinary one.
  engine->configureSpaces(true, true, SpaceShortcuts::defaults(), chord, std::nullopt);
  swipe(1, 0);
  // No modifier is held since flags(0), so the swipe left takes the desktop back to 11 and the
  // window stays on 12.
  swipe(2, -0.5);
  swipe(4, 0);
  EXPECT_EQ(currentSpace(), 11u);
  EXPECT_EQ(desktop->window(id)->spaces, (std::vector<platform::SpaceID>{12}));
  engine->stop();
}

TEST_F(Spaces, CancellingAStuckThrowGivesUpInsteadOfWaiting) {
  setSpaces({11, 12}, 11);
  addWindow({100, 100, 400, 300});
  std::promise<void> gate;
  // The future is shared so that the callback can keep its own copy and wait on it from the throw
  // queue.
  auto opened = gate.get_future().share();
  WindowThrow::World stuck;
  stuck.windowOwner = [opened](Point) -> std::optional<pid_t> {
    opened.wait();  // an app that does not answer
    return 4242;
  };
  stuck.windowUnder = [](Point) -> std::optional<std::uint32_t> { return std::nullopt; };
  WindowThrow thrower([](Point) { return false; }, 0, 5, stuck);
  // The grab blocks the queue inside windowOwner, and the send waits behind it. Both are still
  // pending when cancel is called.
  thrower.grab({150, 150});
  thrower.send(1);
  thrower.cancel();  // returns after its short limit although the queue is stuck
  EXPECT_FALSE(thrower.isHolding());
  // Opened only after cancel has returned, which proves that cancel does not depend on the app's
  // answer.
  gate.set_value();
  // The abandoned steps must have had their turn before the next two checks, or these would pass
  // simply because nothing had run yet.
  ASSERT_TRUE(thrower.waitUntilIdle(5s));
  EXPECT_FALSE(thrower.isHolding()) << "the abandoned grab does not take hold late";
  EXPECT_EQ(currentSpace(), 11u) << "the abandoned send does not switch";

  // A cancel during the hold pause cuts the pause short.
  WindowThrow slow([](Point) { return false; }, 0, 30, WindowThrow::World{[](Point) { return std::optional<pid_t>(1); },
                                                                         [](Point) { return std::optional<std::uint32_t>(); }});
  // The hold pause is 30 seconds and the wait below allows 5, so the wait succeeds only if cancel
  // ends the pause early.
  slow.grab({1, 1});
  slow.release();
  slow.cancel();
  EXPECT_TRUE(slow.waitUntilIdle(5s));
}

TEST_F(Spaces, LayoutPositionsAndTheWatcher) {
  setSpaces({11, 12, 13}, 12);
  // The index counts from zero: 12 is the second of three Spaces, so the position is 1 of 3.
  EXPECT_EQ(SpaceLayout::position(), (SpaceLayout::Position{1, 3}));
  // Space 99 is added with type 4, which the layout reports as full screen, and 98 is in no list.
  desktop->updateDisplay(1, [](platform::SimulatedDisplay& d) {
    d.spaces.push_back({99, 4});
    d.currentSpace = 98;
  });
  EXPECT_EQ(SpaceLayout::position(), std::nullopt) << "a current Space missing from the list";
  EXPECT_EQ(SpaceLayout::displays().front().fullScreen, (std::set<std::uint64_t>{99}));

  int first = 0, second = 0;
  auto a = SpaceWatcher::make([&] { ++first; });
  ASSERT_TRUE(a);
  // The first watcher is still alive here, so the change below could reach either callback.
  auto b = SpaceWatcher::make([&] { ++second; });
  setSpaces({11, 12, 13}, 11);
  (void)desktop->showSpace(13);
  EXPECT_EQ(first, 0) << "only the newest watcher is told";
  EXPECT_GT(second, 0);
  b->stop();
  // The registering function goes by two names. Both have to be gone before make finds nothing to
  // register with and returns null.
  platform::SystemPlatform::get<platform::SystemLibraries>().removeSymbol(platform::SystemLibraries::windowServerPath,
                                                                         "SLSRegisterNotifyProc");
  platform::SystemPlatform::get<platform::SystemLibraries>().removeSymbol(platform::SystemLibraries::windowServerPath,
                                                                         "CGSRegisterNotifyProc");
  EXPECT_EQ(SpaceWatcher::make([] {}), nullptr);
}

}  // namespace
}  // namespace vrel::testing

namespace vrel::testing {
namespace {

TEST_F(Spaces, StepsAndJumpsPostOneSwipePerDesktopCrossed) {
  struct Case {
    const char* name;
    std::vector<platform::SpaceID> spaces;
    platform::SpaceID current;
    std::function<bool()> act;
    std::size_t swipes;
    platform::SpaceID after;
  };
  auto step = [](SpaceDirection d, bool wraps) {
    // The arguments are captured by value, as the closure runs later, after its row has set up the
    // Spaces. A step has no result, so it reports true and the row is judged by its swipes.
    return [d, wraps] {
      SpaceSwitcher::step(d, wraps);
      return true;
    };
  };
  // Desktop indexes count from zero, so goToDesktop(2) is desktop 3. Wrapping from the fourth to
  // the first is no single hop but three swipes back. The rows with a negated call expect a
  // refusal and no events.
  for (auto& c : std::vector<Case>{
           {"last of four, right, wrapping", {1, 2, 3, 4}, 4, step(SpaceDirection::right, true), 3, 1},
           {"last of four, right, no wrap", {1, 2, 3, 4}, 4, step(SpaceDirection::right, false), 0, 4},
           {"one Space never moves", {1}, 1, step(SpaceDirection::left, true), 0, 1},
           {"desktop 3 from the first", {1, 2, 3, 4}, 1, [] { return SpaceSwitcher::goToDesktop(2); }, 2, 3},
           {"the desktop that shows", {1, 2, 3, 4}, 1, [] { return !SpaceSwitcher::goToDesktop(0); }, 0, 1},
           {"a Space by id", {7, 8, 9}, 9, [] { return SpaceSwitcher::goToSpace(7); }, 2, 7},
           {"an unknown Space", {7, 8, 9}, 9, [] { return !SpaceSwitcher::goToSpace(70); }, 0, 9},
       }) {
    setSpaces(c.spaces, c.current);
    // Clearing the posted events keeps the count to this row.
    input->clear();
    EXPECT_TRUE(c.act()) << c.name;
    EXPECT_EQ(input->posted().size(), 3 * c.swipes) << c.name;
    EXPECT_EQ(currentSpace(), c.after) << c.name;
  }
  // Without a layout one blind swipe still goes out.
  platform::SystemPlatform::get<platform::SystemLibraries>().removeSymbol(platform::SystemLibraries::windowServerPath,
                                                                         "SLSCopyManagedDisplaySpaces");
  platform::SystemPlatform::get<platform::SystemLibraries>().removeSymbol(platform::SystemLibraries::windowServerPath,
                                                                         "CGSCopyManagedDisplaySpaces");
  input->clear();
  SpaceSwitcher::step(SpaceDirection::left, true);
  EXPECT_EQ(input->posted().size(), 3u);
  // A jump needs the layout to know the distance, so unlike a step it refuses.
  EXPECT_FALSE(SpaceSwitcher::goToDesktop(1));
}

}  // namespace
}  // namespace vrel::testing

namespace vrel::testing {
namespace {

TEST_F(Spaces, TheActiveDisplayIsTheOneUnderThePointerElseTheFirst) {
  setSpaces({11, 12}, 11);
  platform::SimulatedDisplay second;
  second.description = {2, "5B1E7E0C-93C2-4C38-9A49-2A1F4F0C1E22", Rect{1280, 0, 1280, 800}, Rect{1280, 0, 1280, 800},
                        false, 60};
  second.spaces = {{21, 0}, {22, 0}, {23, 0}};
  second.currentSpace = 23;
  desktop->addDisplay(second);
  // The copy gets its own id, uuid and place below the first display, so the missing current Space
  // is what sets it apart.
  platform::SimulatedDisplay broken = second;
  broken.description.id = 3;
  broken.description.uuid = "00000000-0000-0000-0000-000000000003";
  broken.description.frame = broken.description.workArea = Rect{0, 800, 1280, 800};
  broken.currentSpace.reset();
  desktop->addDisplay(broken);
  EXPECT_EQ(SpaceLayout::displays().size(), 2u) << "a display without a current Space is dropped";

  // The second display spans 1280 to 2560 across, so this point is on it, and its current Space 23
  // is the last of three.
  desktop->setCursorLocation({1500, 300});
  EXPECT_EQ(SpaceLayout::position(), (SpaceLayout::Position{2, 3}));
  EXPECT_EQ(SpaceLayout::displayUUIDShowing(23), "5B1E7E0C-93C2-4C38-9A49-2A1F4F0C1E22");
  desktop->setCursorLocation({-500, -500});
  EXPECT_EQ(SpaceLayout::position(), (SpaceLayout::Position{0, 2})) << "outside every display: the first";
}

}  // namespace
}  // namespace vrel::testing
