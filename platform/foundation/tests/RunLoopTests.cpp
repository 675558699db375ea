/*
 * Drives a run loop through its timers, posted work, watched descriptors, bounded waits, stopping
 * and the replaceable main queue. Where a ManualClock is used, time stands still until a test or a
 * callback advances it; drain then runs what is due and returns how many callbacks ran, which
 * makes order and counts exact. The tests that post from or run on a second thread use a
 * default-constructed loop in real time instead. Callbacks capture test locals by reference, so
 * those locals must live until the loop's last pass.
 */
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::ManualClock;
using platform::RunLoop;

TEST(RunLoop, TimersFireInDueOrderAsTheClockAdvances) {
  ManualClock clock;
  RunLoop loop(clock);
  std::vector<std::string> fired;
  loop.after(3s, [&] { fired.push_back("three"); });
  loop.after(1s, [&] { fired.push_back("one"); });
  auto cancelled = loop.after(2s, [&] { fired.push_back("cancelled"); });
  loop.after(2s, [&] { fired.push_back("two"); });
  loop.post([&] { fired.push_back("posted"); });
  loop.cancel(cancelled);

  EXPECT_EQ(loop.drain(), 1u);
  EXPECT_EQ(fired, std::vector<std::string>{"posted"});
  clock.advance(999ms);
  // At 999 ms the first timer is still 1 ms away.
  EXPECT_EQ(loop.drain(), 0u);
  clock.advance(5s);  // all three fall due at once: still earliest first
  loop.drain();
  // The clock stands at 5.999 s. The timers were added as three, one, two, so this order can come
  // from the due times alone.
  EXPECT_EQ(fired, (std::vector<std::string>{"posted", "one", "two", "three"}));
  clock.advance(1h);
  EXPECT_EQ(loop.drain(), 0u);
}

TEST(RunLoop, RepeatingTimerKeepsItsRhythmUntilCancelled) {
  ManualClock clock;
  RunLoop loop(clock);
  int ticks = 0;
  RunLoop::TimerId timer = loop.every(10s, [&] { ++ticks; });
  for (int i = 0; i < 3; ++i) {
    clock.advance(10s);
    loop.drain();
  }
  EXPECT_EQ(ticks, 3);
  clock.advance(35s);  // missed three firings: one catch-up, then back on the 10 s grid
  loop.drain();
  // The clock reads 65 s, past the firings at 40, 50 and 60 s. One callback stands for all three,
  // and the next is due at 70 s, not 75 s.
  EXPECT_EQ(ticks, 4);
  clock.advance(5s);  // at 70 s
  loop.drain();
  EXPECT_EQ(ticks, 5);
  loop.cancel(timer);
  clock.advance(100s);
  loop.drain();
  EXPECT_EQ(ticks, 5);
}

TEST(RunLoop, TimerCancelledByAnEarlierTimerOfTheSamePassNeverRuns) {
  ManualClock clock;
  RunLoop loop(clock);
  bool ran = false;
  // Declared before the first timer because its callback reads the id by reference, and the id is
  // not known until the second timer is added.
  RunLoop::TimerId later = 0;
  loop.after(1s, [&] { loop.cancel(later); });
  later = loop.after(2s, [&] { ran = true; });
  clock.advance(3s);
  loop.drain();
  EXPECT_FALSE(ran);
}

TEST(RunLoop, ServesADescriptorThatBecomesReadable) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ManualClock clock;
  RunLoop loop(clock);
  std::string received;
  unsigned lastReadiness = 0;
  auto source = loop.watch(pair[0], [&](unsigned readiness) {
    lastReadiness = readiness;
    char buffer[64];
    ssize_t count = ::read(pair[0], buffer, sizeof buffer);
    // The guard keeps the 0 of a closed peer, or a -1, from being used as a length.
    if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
  });
  EXPECT_EQ(loop.drain(), 0u);
  ASSERT_EQ(::write(pair[1], "hej", 3), 3);
  EXPECT_EQ(loop.drain(), 1u);
  EXPECT_EQ(received, "hej");
  // Readiness is a set of bits that may arrive together, so one bit is tested rather than the
  // whole value.
  EXPECT_TRUE(lastReadiness & static_cast<unsigned>(RunLoop::Readiness::readable));

  ::close(pair[1]);
  loop.drain();
  EXPECT_TRUE(lastReadiness & static_cast<unsigned>(RunLoop::Readiness::hangup));
  loop.unwatch(source);
  EXPECT_EQ(loop.drain(), 0u);
  ::close(pair[0]);
}

TEST(RunLoop, RunUntilAnswersWhenDoneAndWhenItTimesOut) {
  ManualClock clock;
  RunLoop loop(clock);

  bool flag = false;
  loop.after(2s, [&] { flag = true; });
  // Work that moves the clock stands in for time passing while the loop waits.
  loop.every(1s, [&] { clock.advance(1s); });
  // Starts the clock: at 1 s the repeating timer falls due and moves it to 2 s, where the flag is
  // set, well inside the 10 s limit.
  loop.post([&] { clock.advance(1s); });
  EXPECT_TRUE(loop.runUntil([&] { return flag; }, 10s));

  auto before = clock.monotonic();
  // The repeating timer is still registered and keeps moving the clock, so this wait does reach
  // its limit.
  EXPECT_FALSE(loop.runUntil([] { return false; }, 5s));
  EXPECT_GE(clock.monotonic() - before, 5s);
}

TEST(RunLoop, RunUntilOnAStillManualClockReturnsInsteadOfWaitingForever) {
  ManualClock clock;
  RunLoop loop(clock);
  bool late = false;
  loop.after(1h, [&] { late = true; });
  // Nothing advances the clock, so neither the 1 h timer nor the 2 h limit can come due.
  EXPECT_FALSE(loop.runUntil([&] { return late; }, 2h));
  EXPECT_FALSE(late);
}

TEST(RunLoop, RunUntilWaitsForAnotherThreadsReply) {
  RunLoop loop;  // real time: the reply comes from a thread
  bool replied = false;
  // The posted callback runs on the thread inside runUntil, so the flag needs no lock.
  std::thread peer([&] { loop.post([&] { replied = true; }); });
  EXPECT_TRUE(loop.runUntil([&] { return replied; }, 10s));
  peer.join();
  EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
}

TEST(RunLoop, RunServesUntilStoppedAndKnowsItsThread) {
  RunLoop loop;
  std::thread::id served;
  bool currentInside = false;
  std::thread runner([&] {
    loop.post([&] {
      served = std::this_thread::get_id();
      currentInside = loop.isCurrent();
      loop.stop();
    });
    loop.run();
  });
  // Joining also makes the runner's writes visible to the checks below.
  runner.join();
  EXPECT_TRUE(currentInside);
  EXPECT_NE(served, std::this_thread::get_id());
}

TEST(RunLoop, MainQueueCanBeReplacedByATestLoop) {
  ManualClock clock;
  RunLoop loop(clock);
  platform::setMainQueue(&loop);
  EXPECT_EQ(&platform::mainQueue(), &loop);
  // The loop is a local, so the main queue must let go of it before the test ends.
  platform::setMainQueue(nullptr);
  EXPECT_NE(&platform::mainQueue(), &loop);
  EXPECT_TRUE(platform::mainQueue().isCurrent());  // the test runs on the process's main thread
  bool elsewhere = true;
  std::thread([&] { elsewhere = platform::mainQueue().isCurrent(); }).join();
  EXPECT_FALSE(elsewhere);
}
