#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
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

// A queue at rest holds no thread: its worker ends after the idle time, and the next work, queued
// or delayed, starts another that keeps the order and knows it serves the queue.
TEST(SerialQueue, AWorkerEndsWhenIdleAndTheNextWorkStartsAnother) {
  struct Farewell {
    std::promise<void>* ended = nullptr;
    ~Farewell() {
      if (ended) ended->set_value();
    }
  };
  platform::SerialQueue queue("rests", 20ms);
  std::promise<void> firstEnded;
  queue.sync([&] {
    thread_local Farewell farewell;
    farewell.ended = &firstEnded;
  });
  EXPECT_EQ(firstEnded.get_future().wait_for(10s), std::future_status::ready);

  std::vector<int> order;
  std::promise<void> delayedRan;
  queue.after(30ms, [&] {
    order.push_back(3);
    delayedRan.set_value();
  });
  queue.async([&] { order.push_back(1); });
  bool onQueue = false;
  queue.sync([&] {
    order.push_back(2);
    onQueue = queue.isCurrent();
  });
  EXPECT_TRUE(onQueue);
  // The worker waits for delayed work rather than ending before it.
  EXPECT_EQ(delayedRan.get_future().wait_for(10s), std::future_status::ready);
  queue.sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A queue destroyed by its own work lets its worker finish the turn it is in: the worker leaves
// without touching what the queue has let go (the sanitizer would report it).
TEST(SerialQueue, AQueueDestroyedByItsOwnWorkLetsItsWorkerFinish) {
  struct Farewell {
    std::promise<void>* ended = nullptr;
    ~Farewell() {
      if (ended) ended->set_value();
    }
  };
  std::promise<void> workerEnded;
  auto* queue = new platform::SerialQueue("ends itself");
  queue->async([queue, &workerEnded] {
    thread_local Farewell farewell;
    farewell.ended = &workerEnded;
    delete queue;
  });
  EXPECT_EQ(workerEnded.get_future().wait_for(10s), std::future_status::ready);
}

// Work given at once to the pool runs side by side, as many as there are cores: the threads a
// pool at rest let go are started again as the work arrives.
TEST(Dispatch, GlobalWorkRunsSideBySideWhenItArrivesTogether) {
  const int together = static_cast<int>(std::min(4u, std::max(2u, std::thread::hardware_concurrency())));
  for (int round = 0; round < 2; ++round) {
    std::atomic<int> arrived{0};
    std::atomic<int> metTheOthers{0};
    std::vector<std::promise<void>> finished(static_cast<std::size_t>(together));
    for (auto& done : finished) {
      platform::Dispatch::global([&] {
        ++arrived;
        auto until = std::chrono::steady_clock::now() + 10s;
        while (arrived < together && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (arrived >= together) ++metTheOthers;
        done.set_value();
      });
    }
    for (auto& done : finished) done.get_future().wait();
    EXPECT_EQ(metTheOthers.load(), together);
  }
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
