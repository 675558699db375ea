#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

using namespace std::chrono_literals;

TEST(SerialQueue, RunsWorkInOrderOnItsOwnThread) {
  platform::SerialQueue queue("dk.brenvald.kivo.test");
  EXPECT_EQ(queue.label(), "dk.brenvald.kivo.test");
  std::vector<int> order;
  for (int i = 0; i < 100; ++i) {
    queue.async([&order, i] { order.push_back(i); });
  }
  bool onQueue = false;
  queue.sync([&] {
    onQueue = queue.isCurrent();
    queue.sync([] {});  // nested sync runs at once rather than waiting for itself
  });
  EXPECT_TRUE(onQueue);
  EXPECT_FALSE(queue.isCurrent());
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(SerialQueue, CancelledDelayedWorkNeverRuns) {
  std::atomic<bool> cancelledRan{false};
  std::promise<void> kept;
  {
    platform::SerialQueue queue("delays");
    auto item = queue.after(20ms, [&] { cancelledRan = true; });
    queue.after(40ms, [&] { kept.set_value(); });
    item.cancel();
    EXPECT_TRUE(item.isCancelled());
    kept.get_future().wait();
  }
  EXPECT_FALSE(cancelledRan);
}

TEST(Dispatch, AfterOnALoopIsCancellable) {
  platform::ManualClock clock;
  platform::RunLoop loop(clock);
  int runs = 0;
  auto kept = platform::Dispatch::after(loop, 1s, [&] { ++runs; });
  auto dropped = platform::Dispatch::after(loop, 1s, [&] { runs += 100; });
  dropped.cancel();
  clock.advance(1s);
  loop.drain();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(kept.isCancelled());
}

TEST(Dispatch, ConcurrentPerformVisitsEverySliceOnce) {
  for (std::size_t count : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> visits(count);
    platform::Dispatch::concurrentPerform(count, [&](std::size_t index) { ++visits[index]; });
    for (auto& seen : visits) EXPECT_EQ(seen.load(), 1);
  }
}

TEST(Dispatch, GlobalRunsBackgroundWork) {
  std::promise<bool> done;
  auto caller = std::this_thread::get_id();
  platform::Dispatch::global([&] { done.set_value(std::this_thread::get_id() != caller); });
  EXPECT_TRUE(done.get_future().get());
}
