#include "platform/system/AccessibilityBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ipc/testing/PrivateBus.h"
#include "platform/ipc/testing/StandInAccessibilityBus.h"

namespace platform {
namespace {

using State = AccessibilityBus::State;
using testing::PrivateBus;
using testing::StandInAccessibilityBus;

// The condition is tested before the clock, so one that already holds returns without sleeping,
// and one that turns true during the last sleep still counts.
template <typename Condition>
bool eventually(Condition condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Every state the bus can be in, as Kivo answers the Accessibility question from it.
TEST(AccessibilityBusTests, TheStateIsWhetherTheBusRunsAndIsOn) {
  PrivateBus session;
  ASSERT_TRUE(session.running());
  AccessibilityBus bus(session.address());
  EXPECT_EQ(bus.state(), State::absent) << "nobody owns org.a11y.Bus";
  EXPECT_EQ(bus.enable(), State::absent) << "nothing to turn on, and nothing started";
  {
    // The block ends this switched-off service before the switched-on one below starts on the same
    // session bus.
    StandInAccessibilityBus off(session.address(), false);
    ASSERT_TRUE(off.ready());
    EXPECT_EQ(bus.state(), State::disabled);
    EXPECT_EQ(off.sets(), 0) << "asking changes nothing";
  }
  StandInAccessibilityBus on(session.address(), true);
  ASSERT_TRUE(on.ready());
  EXPECT_EQ(bus.state(), State::enabled);
  // A session bus that cannot be reached reads the same as one where nobody owns the name.
  EXPECT_EQ(AccessibilityBus("unix:path=/nonexistent/bus").state(), State::absent) << "no session bus at all";
}

TEST(AccessibilityBusTests, TurningItOnSetsTheBussOwnSwitchForTheSession) {
  PrivateBus session;
  ASSERT_TRUE(session.running());
  StandInAccessibilityBus standIn(session.address(), false);
  ASSERT_TRUE(standIn.ready());
  AccessibilityBus bus(session.address());
  EXPECT_EQ(bus.enable(), State::enabled);
  EXPECT_TRUE(standIn.isEnabled());
  EXPECT_EQ(standIn.sets(), 1);
  // This client is new and has seen no enable() call, so its answer has to come from the service.
  EXPECT_EQ(AccessibilityBus(session.address()).state(), State::enabled) << "another client sees it on too";
}

TEST(AccessibilityBusTests, AWatchFollowsTheBussChangesAndItsComingAndGoing) {
  PrivateBus session;
  ASSERT_TRUE(session.running());
  // The test thread only sleeps while it waits, so states are delivered on another thread; the
  // callback and last() both take this lock around the vector.
  std::mutex mutex;
  std::vector<State> seen;
  // Empty until the first callback, which compares unequal to every State, so a wait can start
  // before anything has arrived.
  auto last = [&] {
    std::lock_guard lock(mutex);
    return seen.empty() ? std::optional<State>() : std::optional<State>(seen.back());
  };
  // Declared after the mutex and the vector, so it is destroyed before what its callback refers
  // to.
  AccessibilityBus bus(session.address());
  bus.watch([&](State state) {
    std::lock_guard lock(mutex);
    seen.push_back(state);
  });
  {
    auto standIn = std::make_unique<StandInAccessibilityBus>(session.address(), false);
    ASSERT_TRUE(standIn->ready());
    // Each change is waited for before the next is made, because last() shows only the newest
    // state and a quick pair could hide the first.
    EXPECT_TRUE(eventually([&] { return last() == State::disabled; })) << "the bus came";
    standIn->setEnabled(true);
    EXPECT_TRUE(eventually([&] { return last() == State::enabled; })) << "switched on by someone else";
    standIn->setEnabled(false);
    EXPECT_TRUE(eventually([&] { return last() == State::disabled; })) << "and off again";
    (void)AccessibilityBus(session.address()).enable();
    EXPECT_TRUE(eventually([&] { return last() == State::enabled; })) << "switched on through another client";
  }
  EXPECT_TRUE(eventually([&] { return last() == State::absent; })) << "the bus went away";
}

}  // namespace
}  // namespace platform
