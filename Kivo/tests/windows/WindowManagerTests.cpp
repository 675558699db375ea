/*
 * Runs the window manager through starting, stopping, new chords, feature switches and a refused
 * event tap, and reads back the binding its engine works with. Manager sets up simulated system
 * areas and in-memory defaults for each test. Starting takes two steps: the binding, screens and
 * cursor overlay are there at once, while the desktop features and the menu bar indicator come
 * with the next turn of the main queue, which the tests run with m.ui.loop.drain(). A test that
 * expects the indicator must therefore drain first, and one that checks for its absence after a
 * stop drains as well, to give a late start its chance.
 */
#include "Kivo/windows/WindowManager.h"

#include <gtest/gtest.h>

#include "platform/system/DesktopSettings.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/tests/UITestSupport.h"
#include "platform/ui/StatusBar.h"

namespace kivo {
namespace {

using vrel::Gesture;
using vrel::Modifier;

// The manager over the simulated system areas, on a manual main queue.
struct Manager {
  // Declared first, the UI environment is built before the other members and destroyed after them.
  platform::testing::UIEnvironment ui;
  std::unique_ptr<platform::UserDefaults> defaults;
  platform::SimulatedEventTapCenter* taps = nullptr;
  std::unique_ptr<WindowManager> manager;

  // The platform is stopped and the status bar reset first, so nothing from an earlier test is
  // left. The simulated tap center goes in before the manager is made; taps only points at it, as
  // the platform owns it.
  explicit Manager(platform::PlistDictionary stored = {}) : defaults(platform::makeMemoryDefaults(std::move(stored))) {
    platform::SystemPlatform::stop();
    platform::StatusBar::resetForTesting();
    taps = &platform::SystemPlatform::install<platform::EventTapCenter>(std::make_unique<platform::SimulatedEventTapCenter>());
    manager = std::make_unique<WindowManager>(*defaults);
  }
  // The manager goes first, while the platform areas and the status bar it acts on are still
  // there.
  ~Manager() {
    manager.reset();
    platform::SystemPlatform::stop();
    platform::StatusBar::resetForTesting();
  }
  // For a running manager only: engineBinding() is dereferenced without a check.
  std::set<Gesture> enabled() const { return manager->engineBinding()->enabled; }
};

TEST(WindowManagerTests, TheSnapRetapWaitsAsLongAsTheDesktopsDoubleClick) {
  Manager m;
  auto& desktop = platform::SystemPlatform::install<platform::DesktopSettings>(
      std::make_unique<platform::SimulatedDesktopSettings>());
  EXPECT_TRUE(m.manager->setEnabled(true));
  EXPECT_EQ(m.manager->binding()->snapRetapInterval, 0.5) << "where the desktop sets none";
  // The interval is read on starting, so the manager is stopped and started around the change to
  // 0.25.
  m.manager->stop();
  desktop.set({.doubleClickInterval = 0.25});
  m.manager->start();
  EXPECT_EQ(m.manager->binding()->snapRetapInterval, 0.25);
}

TEST(WindowManagerTests, AFreshInstallIsOffWithEveryFeatureAndTheStockChords) {
  Manager m;
  EXPECT_FALSE(m.manager->isEnabled());
  EXPECT_EQ(m.manager->features(), WindowFeatures::allOn());
  EXPECT_FALSE(m.manager->isRunning());

  EXPECT_TRUE(m.manager->setEnabled(true));
  ASSERT_TRUE(m.manager->binding());
  EXPECT_EQ(m.manager->binding()->move, Modifier(3));          // command + control
  EXPECT_EQ(m.manager->binding()->resize, Modifier(9));        // command + shift
  // The modifier numbers are bits: command 1, control 2, option 4, shift 8. The snap key 2 is part
  // of the move chord 3, as it has to be.
  EXPECT_EQ(m.manager->binding()->snapRetapKey, Modifier(2));  // control
  // No desktop chord chosen: the desktop's own keys, else Control-Super with 1 to 9.
  EXPECT_EQ(m.manager->desktopKeys(), vrel::DesktopKeys::current());
  EXPECT_EQ(m.enabled(), (std::set<Gesture>{Gesture::move, Gesture::resize, Gesture::snap}));
  ASSERT_TRUE(m.manager->screens() && m.manager->overlay() && m.manager->cursor());
  EXPECT_FALSE(m.manager->screens()->snapshot().screens.empty());

  // The desktop features and the indicator come a turn of the main queue later.
  EXPECT_EQ(m.manager->indicator(), nullptr);
  m.ui.loop.drain();
  EXPECT_NE(m.manager->indicator(), nullptr);
  EXPECT_EQ(m.manager->dragOnGestureChecks(), 1);
  EXPECT_TRUE(m.manager->engine()->spaces().isRunning());

  m.manager->start();  // a second start does nothing
  EXPECT_TRUE(m.manager->isRunning());
  // setEnabled() answers whether the manager now runs, so switching it off gives false.
  EXPECT_FALSE(m.manager->setEnabled(false));
  EXPECT_EQ(m.manager->indicator(), nullptr);
  EXPECT_EQ(m.manager->binding(), std::nullopt);
  // Stopping a manager that is already stopped is allowed.
  m.manager->stop();
}

TEST(WindowManagerTests, AStopBeforeTheDeferredStartLeavesNoIndicator) {
  Manager m;
  m.manager->start();
  m.manager->stop();
  // The turn queued by start() has its chance here, after the stop, and must not bring up a status
  // item.
  m.ui.loop.drain();
  EXPECT_EQ(m.manager->indicator(), nullptr);
  EXPECT_TRUE(platform::StatusBar::system().items().empty());
}

TEST(WindowManagerTests, SwitchesAndSuspensionDecideTheEnabledGestures) {
  Manager m({{"windowManagementMove", platform::PlistValue(false)}});
  // start() does not ask for the stored on/off switch, which is unset here; the gestures run all
  // the same.
  m.manager->start();
  EXPECT_EQ(m.enabled(), (std::set<Gesture>{Gesture::resize, Gesture::snap}));
  EXPECT_EQ(m.manager->binding()->move, Modifier(3)) << "the chords stay as they are";

  // Suspending is a state and not a count: after two calls a single resumeKeys() brings the
  // gestures back.
  m.manager->suspendKeys();
  m.manager->suspendKeys();
  EXPECT_TRUE(m.enabled().empty());
  m.manager->resumeKeys();
  EXPECT_EQ(m.enabled(), (std::set<Gesture>{Gesture::resize, Gesture::snap}));

  // Suspension while stopped is remembered by the next start.
  m.manager->stop();
  m.manager->suspendKeys();
  m.manager->start();
  EXPECT_TRUE(m.enabled().empty());
  m.manager->resumeKeys();
  EXPECT_FALSE(m.enabled().empty());
}

TEST(WindowManagerTests, NewChordsRepairTheSnapKeyAndInvalidOnesChangeNothing) {
  Manager m;
  m.manager->start();
  // Snap on command, which the move chord option + shift does not hold: it moves to option.
  EXPECT_TRUE(m.manager->setKeys(ModifierKeys{12}, ModifierKeys{3}, ModifierKeys{1}, ModifierKeys{2}));
  EXPECT_EQ(m.manager->binding()->move, Modifier(12));
  EXPECT_EQ(m.manager->binding()->resize, Modifier(3));
  // The move chord 12 is option 4 plus shift 8. Command 1 is not in it, so the snap key becomes 4,
  // and the repaired key is also what the defaults keep.
  EXPECT_EQ(m.manager->binding()->snapRetapKey, Modifier(4));
  EXPECT_EQ(m.manager->desktopKeys(), vrel::DesktopKeys::from(Modifier(2))) << "the chord the person chose";
  EXPECT_EQ(WindowKeys::load(*m.defaults), WindowKeys(ModifierKeys{12}, ModifierKeys{3}, ModifierKeys{4}, ModifierKeys{2}));

  auto before = m.defaults->dictionaryRepresentation();
  // Move and resize on the same chord 3 could not be told apart, so the whole set is refused, and
  // neither the defaults nor the running binding may change.
  EXPECT_FALSE(m.manager->setKeys(ModifierKeys{3}, ModifierKeys{3}, ModifierKeys{2}, ModifierKeys{4}));
  EXPECT_EQ(m.defaults->dictionaryRepresentation(), before);
  EXPECT_EQ(m.manager->binding()->move, Modifier(12));
}

TEST(WindowManagerTests, ThrowingBackOnAndARestartEnsureTheDragPreferenceAgainAndTheMenuBarSwitchFollows) {
  Manager m;
  m.manager->start();
  m.ui.loop.drain();
  EXPECT_EQ(m.manager->dragOnGestureChecks(), 1);
  auto features = WindowFeatures::allOn();
  features.throwToSpace = false;
  features.menuBar = false;
  m.manager->setFeatures(features);
  EXPECT_EQ(m.manager->indicator(), nullptr) << "the status item goes at once";
  EXPECT_EQ(m.defaults->boolean("windowManagementThrow"), false);
  features.throwToSpace = true;
  m.manager->setFeatures(features);
  // The preference is checked when throwing goes from off to on, which makes the second check;
  // setting the same features again adds none.
  EXPECT_EQ(m.manager->dragOnGestureChecks(), 2);
  m.manager->setFeatures(features);
  EXPECT_EQ(m.manager->dragOnGestureChecks(), 2);

  m.manager->stop();
  features.menuBar = true;
  m.manager->setFeatures(features);  // while stopped only the defaults change
  EXPECT_EQ(m.manager->indicator(), nullptr);
  m.manager->start();
  m.ui.loop.drain();
  // The third check comes from the restart, with throwing still on.
  EXPECT_EQ(m.manager->dragOnGestureChecks(), 3);
  EXPECT_NE(m.manager->indicator(), nullptr);
}

TEST(WindowManagerTests, ARefusedTapStartsNothingAndAsksForThePermission) {
  Manager m;
  auto& desktop = platform::SystemPlatform::get<platform::SimulatedDesktop>();
  desktop.setTrusted(false);
  // It is the refused tap that makes the start fail. Further down the tap is allowed again while
  // trust stays off, and start() succeeds.
  m.taps->setRefused(true);
  int prompts = desktop.trustPrompts();
  EXPECT_FALSE(m.manager->setEnabled(true));
  EXPECT_FALSE(m.manager->isRunning());
  EXPECT_EQ(m.manager->cursor(), nullptr);
  EXPECT_EQ(m.manager->binding(), std::nullopt);
  EXPECT_EQ(desktop.trustPrompts(), prompts + 1);
  // A failed start must not leave a deferred part behind that would still put up the indicator.
  m.ui.loop.drain();
  EXPECT_EQ(m.manager->indicator(), nullptr);

  m.taps->setRefused(false);
  m.manager->start();
  EXPECT_TRUE(m.manager->isRunning());
}

}  // namespace
}  // namespace kivo
