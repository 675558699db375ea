/*
 * Checks the simulated event tap center: which taps hear an event, in what order, and when a
 * refusal stops it. A posted event goes from the newest tap to the oldest, past those that are
 * enabled, hosted on a loop and asked for its type, and is delivered unless a filtering tap
 * refuses it. Events made by SimulatedSyntheticInput take the same way when it is given the
 * center. The last test leaves the center aside and looks at event masks and fields.
 */
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SimulatedSyntheticInput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace platform {
namespace {

namespace E = InputEventType;

// The shared loop is never run: events posted from the test's own thread have reached the
// callbacks by the time post() returns, so seen can be checked at once.
class SimulatedTapsTest : public ::testing::Test {
 protected:
  SimulatedTapsTest() : loop(clock) {}

  // Makes a tap that notes "name:type" in seen, answers with passes, and is hosted on the loop
  // straight away. A refused creation comes back as null.
  std::unique_ptr<EventTap> tap(EventTapOption option, std::uint64_t mask, std::string name, bool passes = true) {
    auto made = center.createTap(option, mask, {}, [this, name, passes](std::uint32_t type, const InputEvent&) {
      seen.push_back(name + ":" + std::to_string(type));
      return passes;
    });
    if (made) made->addSource(loop);
    return made;
  }

  // The clock has to stand before the loop, because members are built in this order and the loop
  // is constructed with the clock.
  ManualClock clock;
  RunLoop loop;
  SimulatedEventTapCenter center;
  std::vector<std::string> seen;
};

TEST_F(SimulatedTapsTest, EventsPassTheTapsOfTheirTypeNewestFirstAndAFilteringRefusalStopsThem) {
  auto older = tap(EventTapOption::listenOnly, E::maskBit(E::keyDown), "older");
  auto filter = tap(EventTapOption::filtering, E::maskBit(E::keyDown) | E::maskBit(E::flagsChanged), "filter", false);
  auto newest = tap(EventTapOption::listenOnly, E::maskBit(E::keyDown), "newest", false);
  // newest says no but only listens, so the event goes on to filter, whose no stops it. older
  // never hears of it, and nothing is delivered.
  EXPECT_FALSE(center.post(InputEvent::key(18, true)));
  EXPECT_EQ(seen, (std::vector<std::string>{"newest:10", "filter:10"})) << "a listening tap's no does not count";
  EXPECT_TRUE(center.delivered().empty());

  seen.clear();
  // A disabled tap is passed over like one that is not there, so the same key now reaches older
  // and is delivered.
  filter->setEnabled(false);
  EXPECT_TRUE(center.post(InputEvent::key(18, true)));
  EXPECT_EQ(seen, (std::vector<std::string>{"newest:10", "older:10"}));
  EXPECT_EQ(center.delivered().size(), 1u);

  seen.clear();
  EXPECT_TRUE(center.post(InputEvent::mouse(E::leftMouseDown, {5, 5})));
  EXPECT_TRUE(seen.empty()) << "no tap asked for mouse buttons";
}

TEST_F(SimulatedTapsTest, ATapHearsNothingBeforeItIsHostedOrAfterItIsInvalidated) {
  auto quiet = center.createTap(EventTapOption::listenOnly, E::maskBit(E::keyDown), {},
                                [this](std::uint32_t, const InputEvent&) { seen.push_back("quiet"); return true; });
  ASSERT_TRUE(quiet);
  center.post(InputEvent::key(0, true));
  EXPECT_TRUE(seen.empty());
  quiet->addSource(loop);
  center.post(InputEvent::key(0, true));
  EXPECT_EQ(seen.size(), 1u);
  quiet->invalidate();
  // Invalidation is final: enabling the tap afterwards has no effect.
  quiet->setEnabled(true);
  EXPECT_FALSE(quiet->isEnabled());
  center.post(InputEvent::key(0, true));
  EXPECT_EQ(seen.size(), 1u);
  // An invalidated tap no longer counts as live, even though the test still owns the object.
  EXPECT_EQ(center.liveTapCount(), 0u);
}

TEST_F(SimulatedTapsTest, RefusedTapsAreNotMade) {
  center.setRefused(true);
  EXPECT_FALSE(tap(EventTapOption::listenOnly, E::maskBit(E::keyDown), "x"));
  center.setRefused(false);
  EXPECT_TRUE(tap(EventTapOption::listenOnly, E::maskBit(E::keyDown), "x"));
}

TEST_F(SimulatedTapsTest, TheSystemSwitchingATapOffTellsIt) {
  auto watched = tap(EventTapOption::filtering, E::maskBit(E::keyDown), "t");
  // The notice reaches the callback although the tap's mask names key downs only. The second
  // notice arrives too, when the tap is already off.
  center.disableBySystem(*watched, true);
  center.disableBySystem(*watched, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"t:" + std::to_string(E::tapDisabledByTimeout),
                                             "t:" + std::to_string(E::tapDisabledByUserInput)}));
  EXPECT_FALSE(watched->isEnabled());
}

TEST_F(SimulatedTapsTest, CallbacksRunOnTheThreadOfTheLoopTheTapIsHostedOn) {
  RunLoop threadLoop;
  std::thread::id callbackThread;
  auto hosted = center.createTap(EventTapOption::filtering, E::maskBit(E::keyDown), {},
                                 [&](std::uint32_t, const InputEvent&) {
                                   callbackThread = std::this_thread::get_id();
                                   return false;
                                 });
  hosted->addSource(threadLoop);
  // The promise is fulfilled by a task on the loop itself, so the wait ends only when the thread
  // is really serving it and can answer the tap's callback.
  std::promise<void> running;
  threadLoop.post([&] { running.set_value(); });
  std::thread runner([&] { threadLoop.run(); });
  running.get_future().wait();
  // Taken before join(), after which the thread object no longer has the id.
  auto runnerThread = runner.get_id();
  // The callback's false comes back as the result, so post() waits for the other thread's answer.
  EXPECT_FALSE(center.post(InputEvent::key(1, true)));
  threadLoop.stop();
  runner.join();
  EXPECT_EQ(callbackThread, runnerThread);
}

TEST_F(SimulatedTapsTest, PostedEventsCarryOurProcessAndPassTheTaps) {
  SimulatedSyntheticInput input(&center);
  std::vector<std::int64_t> sources;
  auto listener = center.createTap(EventTapOption::listenOnly, E::maskBit(E::keyDown) | E::maskBit(E::keyUp), {},
                                   [&](std::uint32_t, const InputEvent& e) {
                                     sources.push_back(e.sourcePid());
                                     return true;
                                   });
  listener->addSource(loop);
  ASSERT_TRUE(input.pressKey(9, ModifierFlag::command));
  // One key press posts two events, the key down and the key up, and both carry this process's id.
  EXPECT_EQ(sources, (std::vector<std::int64_t>{::getpid(), ::getpid()}));
  EXPECT_EQ(input.keyDowns(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{9, ModifierFlag::command}}));
  input.setFailing(true);
  EXPECT_FALSE(input.pressKey(51, 0));
  // Still the two events of the first press: a failed one leaves no trace.
  EXPECT_EQ(input.posted().size(), 2u);
}

TEST(InputEventTests, MasksSkipTypesOfSixtyFourAndAboveAndFieldsReadEitherWay) {
  // This type's number does not fit a 64-bit mask, so it gets no bit at all instead of a shift
  // that C++ leaves undefined.
  EXPECT_EQ(E::maskBit(E::tapDisabledByTimeout), 0u);
  EXPECT_EQ(E::maskBit(E::dockGesture), std::uint64_t{1} << 30);
  InputEvent swipe;
  swipe.setDoubleField(124, 0.25);
  swipe.setIntegerField(132, 2);
  EXPECT_EQ(swipe.doubleField(124), 0.25);
  EXPECT_EQ(swipe.integerField(132), 2);
  // A field written as an integer can be read as a double, and one that was never set reads as 0.
  EXPECT_EQ(swipe.doubleField(132), 2.0);
  EXPECT_EQ(swipe.integerField(999), 0);
}

}  // namespace
}  // namespace platform
