/*
 * Tests the two layers that turn a key chord into an action: HotKey, which registers one chord
 * with the hot-key center, and ShortcutManager, which settles which of several owners holds a
 * chord. The center is simulated and the fixture's loop serves as the main queue, so a press
 * reaches its code when the loop is drained. Chords come from in-memory defaults or, where nothing
 * is stored, from each owner's default. Owners must be wanted to take part, and registerMain()
 * brings the launcher's chord live along with theirs. Outcomes are read from the center's
 * registrations and counts and from what the triggers record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Kivo/app/HotKey.h"
#include "Kivo/app/ShortcutManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SimulatedHotKeyCenter.h"
#include "platform/system/SystemPlatform.h"

namespace kivo {
namespace {

using platform::HotKeyStatus::eventNotHandledErr;
using platform::HotKeyStatus::noErr;

// The first number is a key code, not a character: 49 is Space and 9 is V. The first two chords
// are also the defaults of the launcher and of menuSearch, and several tests rely on that without
// storing them.
constexpr Shortcut controlSpace{49, Shortcut::control};
constexpr Shortcut controlShiftSpace{49, Shortcut::control | Shortcut::shift};
constexpr Shortcut commandV{9, Shortcut::command};

// A simulated hot-key center, a main queue on a manual clock and in-memory defaults.
class HotKeyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::SystemPlatform::startSimulated();
    center = &platform::SystemPlatform::install<platform::HotKeyCenter>(
        std::make_unique<platform::SimulatedHotKeyCenter>());
    // HotKey's identifier count outlives a single test, so it is reset here; otherwise the
    // expected identifiers would depend on which tests ran before.
    HotKey::resetForTesting();
  }
  // Undoes SetUp in reverse: HotKey lets go while the center still exists, and the main queue is
  // cleared before the loop it points to is destroyed.
  void TearDown() override {
    HotKey::resetForTesting();
    platform::SystemPlatform::stop();
    platform::setMainQueue(nullptr);
  }

  // Answers whether a registration held the chord. Draining the loop means the chord's code has
  // already run when this returns, so tests can check its effect on the next line.
  bool press(Shortcut chord) {
    bool held = center->press(chord.keyCode, chord.modifiers);
    loop.drain();
    return held;
  }

  // Declared before the loop, which is built on it.
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  platform::SimulatedHotKeyCenter* center = nullptr;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
};

using HotKeyTests = HotKeyFixture;

TEST_F(HotKeyTests, IdentifiersCountUpAndARefusalStillUsesOne) {
  center->setTakenByOtherApp(commandV.keyCode, commandV.modifiers);
  auto first = HotKey::create(controlSpace.keyCode, controlSpace.modifiers, [] {});
  auto refused = HotKey::create(commandV.keyCode, commandV.modifiers, [] {});
  auto third = HotKey::create(controlShiftSpace.keyCode, controlShiftSpace.modifiers, [] {});
  ASSERT_TRUE(first && third);
  EXPECT_EQ(refused, nullptr);
  // The three attempts use 1, 2 and 3; the refused one keeps 2, so the third hot key is not given
  // it.
  EXPECT_EQ(first->identifier(), 1u);
  EXPECT_EQ(third->identifier(), 3u);
}

TEST_F(HotKeyTests, PressesRunTheirCodeAndLatePressesAreNotHandled) {
  int pressed = 0;
  auto hotKey = HotKey::create(controlSpace.keyCode, controlSpace.modifiers, [&] { ++pressed; });
  ASSERT_TRUE(hotKey);
  EXPECT_TRUE(press(controlSpace));
  EXPECT_EQ(pressed, 1);

  // A press already queued when the chord goes away finds nothing.
  center->deliver({platform::HotKeyEvent::Kind::pressed, platform::HotKeyID{HotKey::signature, hotKey->identifier()}});
  hotKey->unregister();
  // The second call must do nothing, as the count of one below shows.
  hotKey->unregister();
  loop.drain();
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(center->unregisterCount(), 1u);

  // Another signature, or an event whose identity cannot be read, runs nothing.
  center->deliver({platform::HotKeyEvent::Kind::pressed, platform::HotKeyID{platform::fourCharCode("XXXX"), 1}});
  center->deliver({platform::HotKeyEvent::Kind::pressed,
                   std::unexpected(platform::HotKeyStatus::eventParameterNotFoundErr)});
  loop.drain();
  // One answer per event, in order: the live press is handled, the late one and the foreign
  // signature are not, and the unreadable identity gives back its own error.
  EXPECT_EQ(center->answers(), (std::vector<std::int32_t>{noErr, eventNotHandledErr, eventNotHandledErr,
                                                           platform::HotKeyStatus::eventParameterNotFoundErr}));
  // Destroying a hot key that was already unregistered must not release it again.
  hotKey.reset();
  EXPECT_EQ(center->unregisterCount(), 1u);
}

TEST_F(HotKeyTests, AFailedInstallationUsesNoIdentifierAndIsTriedAgain) {
  center->setInstallFailure(platform::HotKeyStatus::eventInternalErr);
  EXPECT_EQ(HotKey::create(controlSpace.keyCode, controlSpace.modifiers, [] {}), nullptr);
  center->setInstallFailure(noErr);
  auto hotKey = HotKey::create(controlSpace.keyCode, controlSpace.modifiers, [] {});
  ASSERT_TRUE(hotKey);
  // Still 1, unlike after a refused chord: the installation fails before an identifier is used.
  EXPECT_EQ(hotKey->identifier(), 1u);
  EXPECT_EQ(center->installCount(), 1u);
}

class ShortcutManagerTests : public HotKeyFixture {
 protected:
  // Writes straight to the defaults, past the rules of setShortcut(), which is how tests create
  // clashes that an assignment would refuse. Call it before make(), so that the manager starts out
  // with the chord.
  void store(ShortcutOwner owner, Shortcut chord) {
    auto s = ShortcutManager::featureStore(owner, *defaults);
    defaults->set(s.keyCodeName, platform::PlistValue(std::int64_t(chord.keyCode)));
    defaults->set(s.modifiersName, platform::PlistValue(std::int64_t(chord.modifiers)));
  }

  // Builds a manager with four features. Three run a hot key and add their owner to fired; the
  // window switcher registers no hot key and is instead told its chord, or nullopt when it loses
  // it. The launcher is passed separately and is not in the map. Tests keep the result in a local,
  // so it is gone before TearDown stops the platform.
  std::unique_ptr<ShortcutManager> make() {
    std::map<ShortcutOwner, ShortcutManager::Module> modules;
    for (auto owner : {ShortcutOwner::clipboardHistory, ShortcutOwner::menuSearch, ShortcutOwner::instantSend}) {
      modules.emplace(owner, ShortcutManager::Module{ShortcutManager::featureStore(owner, *defaults),
                                                     ShortcutManager::Module::HotKeyTrigger{[this, owner] {
                                                       fired.push_back(owner);
                                                     }}});
    }
    modules.emplace(ShortcutOwner::windowSwitcher,
                    ShortcutManager::Module{
                        ShortcutManager::featureStore(ShortcutOwner::windowSwitcher, *defaults),
                        ShortcutManager::Module::CaptureTrigger{[this](std::optional<Shortcut> c) { captures.push_back(c); }}});
    return std::make_unique<ShortcutManager>(ShortcutStore::launcher(*defaults), [this] { ++launcherPresses; },
                                             std::move(modules));
  }

  int launcherPresses = 0;
  std::vector<ShortcutOwner> fired;
  // Each chord handed to the switcher and each withdrawal, in order.
  std::vector<std::optional<Shortcut>> captures;
};

TEST_F(ShortcutManagerTests, DefaultChordsAllGoLiveAndPressesReachTheirOwners) {
  auto manager = make();
  for (auto owner : {ShortcutOwner::clipboardHistory, ShortcutOwner::menuSearch, ShortcutOwner::instantSend,
                     ShortcutOwner::windowSwitcher}) {
    manager->setWanted(true, owner);
  }
  EXPECT_TRUE(manager->registerMain());
  // Being wanted already gave the switcher its chord; registering takes it back and gives it again.
  const Shortcut switcher{50, Shortcut::command};
  EXPECT_EQ(captures, (std::vector<std::optional<Shortcut>>{switcher, std::nullopt, switcher}));
  EXPECT_TRUE(press(controlSpace));
  EXPECT_TRUE(press(controlShiftSpace));
  EXPECT_EQ(launcherPresses, 1);
  // Control-Shift-Space is menuSearch's default, so it alone fires; the same key without Shift
  // went to the launcher.
  EXPECT_EQ(fired, std::vector<ShortcutOwner>{ShortcutOwner::menuSearch});
  EXPECT_EQ(center->registrations().size(), 4u);  // the launcher and three hot-key features
}

TEST_F(ShortcutManagerTests, ShadowedChordsGoToTheEarlierOwnerAndMoveOnWhenItLetsGo) {
  // Stored while one of the two was not wanted.
  store(ShortcutOwner::clipboardHistory, commandV);
  // Two clashes are set up: clipboardHistory and menuSearch both store Command-V, and instantSend
  // stores the launcher's default.
  store(ShortcutOwner::menuSearch, commandV);
  store(ShortcutOwner::instantSend, controlSpace);
  auto manager = make();
  manager->setWanted(true, ShortcutOwner::clipboardHistory);
  manager->setWanted(true, ShortcutOwner::menuSearch);
  manager->setWanted(true, ShortcutOwner::instantSend);
  ASSERT_TRUE(manager->registerMain());

  EXPECT_EQ(manager->shadowingOwner(ShortcutOwner::menuSearch), ShortcutOwner::clipboardHistory);
  EXPECT_EQ(manager->shadowingOwner(ShortcutOwner::instantSend), ShortcutOwner::launcher);
  // A shadowed owner holds nothing at all, though its stored chord stays as it was.
  EXPECT_EQ(manager->heldChord(ShortcutOwner::instantSend), std::nullopt);
  press(commandV);
  EXPECT_EQ(fired, std::vector<ShortcutOwner>{ShortcutOwner::clipboardHistory});

  // No second registerMain() is needed: a change in what is wanted hands the chords out anew, and
  // menuSearch takes Command-V at once.
  manager->setWanted(false, ShortcutOwner::clipboardHistory);
  EXPECT_EQ(manager->heldChord(ShortcutOwner::menuSearch), commandV);
  EXPECT_EQ(manager->shadowingOwner(ShortcutOwner::menuSearch), std::nullopt);
  press(commandV);
  EXPECT_EQ(fired, (std::vector<ShortcutOwner>{ShortcutOwner::clipboardHistory, ShortcutOwner::menuSearch}));
}

TEST_F(ShortcutManagerTests, TheSwitcherIsHiddenByItsShiftTwin) {
  // The two chords differ only by Shift, yet they clash: the switcher gives way when another owner
  // has its chord with Shift added.
  store(ShortcutOwner::windowSwitcher, Shortcut{7, Shortcut::command});
  store(ShortcutOwner::clipboardHistory, Shortcut{7, Shortcut::command | Shortcut::shift});
  auto manager = make();
  manager->setWanted(true, ShortcutOwner::clipboardHistory);
  manager->setWanted(true, ShortcutOwner::windowSwitcher);
  ASSERT_TRUE(manager->registerMain());
  EXPECT_EQ(manager->shadowingOwner(ShortcutOwner::windowSwitcher), ShortcutOwner::clipboardHistory);
  // clipboardHistory was wanted first, so the switcher was already shadowed when its turn came and
  // no chord was given and taken back.
  EXPECT_TRUE(captures.empty());
}

TEST_F(ShortcutManagerTests, AssignmentsFollowTheRules) {
  auto manager = make();
  manager->setWanted(true, ShortcutOwner::clipboardHistory);
  manager->setWanted(true, ShortcutOwner::menuSearch);
  ASSERT_TRUE(manager->registerMain());
  // Registering may itself release hot keys, so the check below compares against this count and
  // not against zero.
  std::size_t unregistered = center->unregisterCount();

  // Never the launcher's chord, never a later wanted owner's, never one without modifiers.
  EXPECT_FALSE(manager->setShortcut(controlSpace, ShortcutOwner::clipboardHistory));
  // menuSearch comes after clipboardHistory in the order, but ranking earlier does not let an
  // owner assign itself a chord that is in use.
  EXPECT_FALSE(manager->setShortcut(controlShiftSpace, ShortcutOwner::clipboardHistory));
  // Space without modifiers, as a global chord, would be taken from ordinary typing.
  EXPECT_FALSE(manager->setMainShortcut(Shortcut{49, 0}));
  EXPECT_EQ(manager->shortcut(ShortcutOwner::launcher), controlSpace);
  // The chord it already holds keeps its hot key.
  EXPECT_TRUE(manager->setShortcut(Shortcut{9, Shortcut::control | Shortcut::command}, ShortcutOwner::clipboardHistory));
  EXPECT_EQ(center->unregisterCount(), unregistered);
  // Command-V is free here, as the next assignment shows; it is the owner that is turned down. The
  // launcher's chord is changed through setMainShortcut().
  EXPECT_FALSE(manager->setShortcut(commandV, ShortcutOwner::launcher));

  EXPECT_TRUE(manager->setShortcut(commandV, ShortcutOwner::clipboardHistory));
  EXPECT_EQ(manager->heldChord(ShortcutOwner::clipboardHistory), commandV);
  EXPECT_TRUE(press(commandV));
}

TEST_F(ShortcutManagerTests, RefusedChordsAreTakenAndTriedAgain) {
  center->setTakenByOtherApp(controlSpace.keyCode, controlSpace.modifiers);
  center->setTakenByOtherApp(controlShiftSpace.keyCode, controlShiftSpace.modifiers);
  auto manager = make();
  manager->setWanted(true, ShortcutOwner::menuSearch);
  // False tells of the launcher's chord; the features' refusals are asked for one by one.
  EXPECT_FALSE(manager->registerMain());
  EXPECT_TRUE(manager->isTaken());
  EXPECT_TRUE(manager->isSlotTaken(ShortcutOwner::menuSearch));
  // False although the launcher's chord is refused too: isTaken() reports that one, and
  // isSlotTaken() speaks for the features.
  EXPECT_FALSE(manager->isSlotTaken(ShortcutOwner::launcher));

  // The other app lets go; the next reconciliation, for any reason, takes the chord.
  center->setTakenByOtherApp(controlShiftSpace.keyCode, controlShiftSpace.modifiers, false);
  // clipboardHistory has no part in the refused chord; its change merely sets off the
  // reconciliation that tries menuSearch again.
  manager->setWanted(true, ShortcutOwner::clipboardHistory);
  EXPECT_EQ(manager->heldChord(ShortcutOwner::menuSearch), controlShiftSpace);

  // A launcher chord the system refuses is not stored: the one it had stays.
  center->setTakenByOtherApp(commandV.keyCode, commandV.modifiers);
  EXPECT_FALSE(manager->setMainShortcut(commandV));
  // Control-Space is still held by the other app, so the launcher has no live chord here, and even
  // so its setting is kept.
  EXPECT_EQ(manager->shortcut(ShortcutOwner::launcher), controlSpace);
  EXPECT_EQ(manager->refusedShortcut(), commandV);
}

// A launcher chord that another app holds once stayed stored, and with it nothing summoned the
// panel, now or at the next start. The chord in force stays, stored exactly as it was and live,
// and the refused one is named for the reply.
TEST_F(ShortcutManagerTests, ALauncherChordAnotherAppHoldsLeavesTheWorkingOneInForce) {
  const Shortcut optionSpace{49, Shortcut::option};
  center->setTakenByOtherApp(optionSpace.keyCode, optionSpace.modifiers);
  auto manager = make();
  manager->setWanted(true, ShortcutOwner::menuSearch);
  ASSERT_TRUE(manager->registerMain());

  EXPECT_FALSE(manager->setMainShortcut(optionSpace));
  EXPECT_EQ(manager->refusedShortcut(), optionSpace);
  // Only the proposed chord was refused. The one in force is live, so the launcher does not count
  // as taken.
  EXPECT_FALSE(manager->isTaken());
  EXPECT_EQ(manager->shortcut(ShortcutOwner::launcher), controlSpace);
  // The launcher was running on its default, and putting it back must not turn that default into a
  // stored value.
  EXPECT_FALSE(defaults->hasObject("shortcutKeyCode")) << "nothing was stored before, and nothing is now";
  EXPECT_FALSE(defaults->hasObject("shortcutModifiers"));
  EXPECT_TRUE(press(controlSpace));
  EXPECT_EQ(launcherPresses, 1);
  EXPECT_EQ(manager->heldChord(ShortcutOwner::menuSearch), controlShiftSpace);

  // A stored chord is put back as it was; a chord nobody holds is taken and clears the refusal.
  const Shortcut controlOptionK{40, Shortcut::control | Shortcut::option};
  ASSERT_TRUE(manager->setMainShortcut(controlOptionK));
  EXPECT_EQ(manager->refusedShortcut(), std::nullopt);
  EXPECT_FALSE(manager->setMainShortcut(optionSpace));
  // The refused chord has Option alone and the stored one Control and Option, so comparing the
  // modifiers is enough to tell which was kept.
  EXPECT_EQ(defaults->object("shortcutModifiers"), platform::PlistValue(std::int64_t(controlOptionK.modifiers)));
  EXPECT_TRUE(press(controlOptionK));
  EXPECT_EQ(launcherPresses, 2);
}

TEST_F(ShortcutManagerTests, SuspendAndResumeRestoreTheSameSlots) {
  auto manager = make();
  manager->setWanted(true, ShortcutOwner::menuSearch);
  manager->setWanted(true, ShortcutOwner::windowSwitcher);
  ASSERT_TRUE(manager->registerMain());
  // Drops what starting up recorded, so that the list below holds just the withdrawal and the
  // return.
  captures.clear();
  auto before = center->registrations();
  manager->unregisterAll();
  EXPECT_TRUE(center->registrations().empty());
  EXPECT_FALSE(press(controlSpace));
  // setWanted() is not repeated: unregisterAll() releases the chords but keeps which owners are
  // wanted, and that is what brings the same slots back.
  ASSERT_TRUE(manager->registerMain());
  EXPECT_EQ(center->registrations().size(), before.size());
  const Shortcut switcher{50, Shortcut::command};
  EXPECT_EQ(captures, (std::vector<std::optional<Shortcut>>{std::nullopt, switcher}));
  EXPECT_TRUE(press(controlSpace));
  // One and not two: the press made while everything was unregistered reached nobody and was not
  // saved up for later.
  EXPECT_EQ(launcherPresses, 1);
}

}  // namespace
}  // namespace kivo
