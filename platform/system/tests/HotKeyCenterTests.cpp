/*
 * Runs a simulated hot-key center through registration, presses, releases and refusals, with a run
 * loop installed as the main queue. A press on a registered chord only queues an event;
 * loop.drain() then runs the installed handler, which records into fired and whose return value
 * can be read from center.answers(). A test of delivery therefore installs, registers, presses and
 * drains before it looks at either.
 */
#include "platform/system/SimulatedHotKeyCenter.h"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

namespace M = HotKeyModifier;
constexpr std::uint32_t kivo = fourCharCode("KIVO");

class SimulatedHotKeysTest : public ::testing::Test {
 protected:
  // The loop is built from clock, so clock has to stay declared before it. The destructor clears
  // the main queue before the members are destroyed, so the global pointer does not outlive the
  // loop.
  SimulatedHotKeysTest() : loop(clock) { setMainQueue(&loop); }
  ~SimulatedHotKeysTest() override { setMainQueue(nullptr); }

  ManualClock clock;
  RunLoop loop;
  SimulatedHotKeyCenter center;
  std::vector<std::uint32_t> fired;
  std::int32_t install(bool releases = false) {
    return center.installHandler(
        [this](const HotKeyEvent& event) {
          // An unreadable id comes back as the handler's own status, so the same code can later be
          // found in answers().
          if (!event.hotKeyID) return event.hotKeyID.error();
          if (event.hotKeyID->signature != kivo) return HotKeyStatus::eventNotHandledErr;
          // A press records the id and a release a hundred times the id, so one vector shows both
          // kind and order: id 7 pressed and released gives 7, 700. Ids have to stay below 100 for
          // this to be unambiguous.
          fired.push_back(event.hotKeyID->id * (event.kind == HotKeyEvent::Kind::pressed ? 1 : 100));
          return HotKeyStatus::noErr;
        },
        releases);
  }
};

TEST_F(SimulatedHotKeysTest, PressesReachTheHandlerOnTheMainQueueWhateverLockIsOn) {
  ASSERT_EQ(install(), HotKeyStatus::noErr);
  auto reference = center.registerHotKey(49, M::control, {kivo, 1});
  ASSERT_TRUE(reference);
  // Caps lock is no part of a chord, so this press matches the registration made for control
  // alone.
  EXPECT_TRUE(center.press(49, M::control | M::capsLock));
  EXPECT_TRUE(fired.empty()) << "delivered only when the main queue runs";
  loop.drain();
  EXPECT_EQ(fired, std::vector<std::uint32_t>{1});
  // Another chord on the same key, or the key with an extra modifier, is not ours.
  EXPECT_FALSE(center.press(49, M::control | M::shift));
  EXPECT_FALSE(center.press(48, M::control));
}

TEST_F(SimulatedHotKeysTest, ReleasesReachOnlyAHandlerThatAskedForThem) {
  ASSERT_EQ(install(true), HotKeyStatus::noErr);
  ASSERT_TRUE(center.registerHotKey(9, M::control | M::command, {kivo, 7}));
  // One press() brings two events here, because the handler was installed with releases set to
  // true.
  center.press(9, M::control | M::command);
  loop.drain();
  EXPECT_EQ(fired, (std::vector<std::uint32_t>{7, 700}));
}

TEST_F(SimulatedHotKeysTest, AChordAnotherAppHoldsOrWeHoldAlreadyIsRefused) {
  center.setTakenByOtherApp(49, M::control);
  EXPECT_EQ(center.registerHotKey(49, M::control, {kivo, 1}).error(), HotKeyStatus::eventHotKeyExistsErr);
  center.setTakenByOtherApp(49, M::control, false);
  ASSERT_TRUE(center.registerHotKey(49, M::control, {kivo, 2}));
  // Caps lock is disregarded when registering as well, so this is the chord just taken under id 2
  // and it collides with our own hold.
  EXPECT_EQ(center.registerHotKey(49, M::control | M::capsLock, {kivo, 3}).error(),
            HotKeyStatus::eventHotKeyExistsErr);
}

TEST_F(SimulatedHotKeysTest, UnregisteringEndsTheChordOnceAndAQueuedPressFindsNothing) {
  ASSERT_EQ(install(), HotKeyStatus::noErr);
  auto reference = center.registerHotKey(49, M::control, {kivo, 1});
  ASSERT_TRUE(reference);
  center.press(49, M::control);  // queued
  EXPECT_EQ(center.unregisterHotKey(*reference), HotKeyStatus::noErr);
  EXPECT_EQ(center.unregisterHotKey(*reference), HotKeyStatus::paramErr);
  // The second call failed with paramErr and is not counted.
  EXPECT_EQ(center.unregisterCount(), 1u);
  EXPECT_FALSE(center.press(49, M::control));
  // A press queued before still reaches the handler; telling that nothing is registered under
  // its id any more is the caller's table's part.
  loop.drain();
  EXPECT_EQ(center.answers().size(), 1u);
}

TEST_F(SimulatedHotKeysTest, EventsWithAnotherSignatureOrAnUnreadableIdGetTheHandlersAnswer) {
  ASSERT_EQ(install(), HotKeyStatus::noErr);
  // deliver() hands over an event that no registration stands behind, so only the handler's checks
  // decide the answer.
  center.deliver({HotKeyEvent::Kind::pressed, HotKeyID{fourCharCode("OTHR"), 1}});
  center.deliver({HotKeyEvent::Kind::pressed, std::unexpected(HotKeyStatus::eventParameterNotFoundErr)});
  loop.drain();
  EXPECT_EQ(center.answers(), (std::vector<std::int32_t>{HotKeyStatus::eventNotHandledErr,
                                                         HotKeyStatus::eventParameterNotFoundErr}));
  EXPECT_TRUE(fired.empty());
}

TEST_F(SimulatedHotKeysTest, AFailedHandlerInstallationCanBeRetried) {
  center.setInstallFailure(HotKeyStatus::eventInternalErr);
  EXPECT_EQ(install(), HotKeyStatus::eventInternalErr);
  // A failed installation is not counted, and the failure stays set until it is replaced by noErr.
  EXPECT_EQ(center.installCount(), 0u);
  center.setInstallFailure(HotKeyStatus::noErr);
  EXPECT_EQ(install(), HotKeyStatus::noErr);
  EXPECT_EQ(center.installCount(), 1u);
}

}  // namespace
}  // namespace platform
