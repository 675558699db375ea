/*
 * Checks event taps and the thread that hosts them against simulated input: what a tap is told,
 * whether it can swallow an event, and what stopping does. The tests that post events read their
 * counters straight after, so they rely on a post having run the callbacks before it returns. They
 * keep their own references to the taps, which lets them ask about a tap after the thread has
 * stopped.
 */
#include "window-engine/TapThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "support/EngineSimulation.h"

namespace vrel::testing {
namespace {

using Taps = EngineSimulation;
using platform::InputEventType::keyDown;
using platform::InputEventType::mouseMoved;

// Each type takes one bit of a 64-bit mask, so 5 and 12 give 32 + 4096 = 4128. A shift by 64 or
// more is undefined in C++, so larger types have to be left out.
TEST_F(Taps, MasksSkipTypesOfSixtyFourAndAbove) {
  EXPECT_EQ(EventTap::mask({5, 12}), EventTap::mask({5, 12, 64, 0xFFFFFFFE}));
  EXPECT_EQ(EventTap::mask({5, 12}), (std::uint64_t{1} << 5) | (std::uint64_t{1} << 12));
}

TEST_F(Taps, ATapOffReceivesNothingAndSystemDisablesAreUndoneOnlyWhileWanted) {
  std::atomic<int> seen{0};
  // The false creates the tap switched off, and hosting it on the thread does not switch it on.
  std::shared_ptr<EventTap> tap = EventTap::listenOnly({mouseMoved}, false, [&](std::uint32_t, const InputEvent&) { ++seen; });
  ASSERT_TRUE(tap);
  TapThread thread("dk.olvesk.vrel.test");
  thread.start({tap});
  moveTo({1, 1});
  EXPECT_EQ(seen, 0);
  // Off by the owner's wish: a system disable changes nothing and counts nothing.
  taps->disableBySystem(tap->platformTap(), true);
  EXPECT_EQ(tap->timeoutCount(), 0);
  tap->setEnabled(true);
  moveTo({2, 2});
  EXPECT_EQ(seen, 1);
  // Wanted: each disable is counted and undone at once.
  taps->disableBySystem(tap->platformTap(), true);
  // The flag tells the causes apart: true lands in the timeout count, false in the user input
  // count.
  taps->disableBySystem(tap->platformTap(), false);
  EXPECT_EQ(tap->timeoutCount(), 1);
  EXPECT_EQ(tap->userInputCount(), 1);
  moveTo({3, 3});
  EXPECT_EQ(seen, 2);
  thread.stop();
  EXPECT_FALSE(tap->isValid()) << "stopping invalidates the hosted taps";
}

TEST_F(Taps, SecondStartIsIgnoredPerformNeedsALoopAndStopAllowsARestart) {
  TapThread idle("dk.olvesk.vrel.idle");
  EXPECT_FALSE(idle.perform([] {}));
  idle.stop();  // never started: nothing happens

  std::atomic<int> first{0}, second{0};
  std::shared_ptr<EventTap> a = EventTap::filtering({keyDown}, true, [&](std::uint32_t, const InputEvent&) {
    ++first;
    return true;
  });
  std::shared_ptr<EventTap> b = EventTap::filtering({keyDown}, true, [&](std::uint32_t, const InputEvent&) {
    ++second;
    return false;
  });
  TapThread thread("dk.olvesk.vrel.test");
  // The callback's answer decides the event's fate: a returns true, so key() reports that it
  // passed.
  thread.start({a});
  thread.start({b});  // ignored: b is hosted nowhere, so it sees nothing
  EXPECT_TRUE(key(0, 0));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  std::promise<bool> ran;
  EXPECT_TRUE(thread.perform([&] { ran.set_value(thread.isCurrent()); }));
  EXPECT_TRUE(ran.get_future().get()) << "blocks run on the tap thread";
  thread.stop();
  EXPECT_FALSE(thread.hasRunLoop());
  EXPECT_FALSE(a->isValid());

  // Stopping invalidated a, so the restart gets a fresh tap.
  std::shared_ptr<EventTap> c = EventTap::filtering({keyDown}, true, [&](std::uint32_t, const InputEvent&) {
    ++second;
    return false;
  });
  thread.start({c});
  EXPECT_FALSE(key(0, 0)) << "the restarted thread hosts the new tap, which swallows";
  thread.stop();
}

TEST_F(Taps, ThePointerTapIsOnExactlyWhileAGestureIsArmed) {
  auto engine = makeEngine();
  ASSERT_TRUE(engine->start());
  EXPECT_FALSE(engine->gestures().isMoveTapOn());
  pointer = {10, 10};
  flags(commandFlag | controlFlag);
  EXPECT_TRUE(engine->gestures().isMoveTapOn());
  flags(0);
  EXPECT_FALSE(engine->gestures().isMoveTapOn());
  EXPECT_EQ(engine->gestures().moveTapTimeouts(), 0);
  engine->stop();
  EXPECT_EQ(engine->gestures().moveTapTimeouts(), 0) << "no pointer tap after a stop";
}

}  // namespace
}  // namespace vrel::testing
