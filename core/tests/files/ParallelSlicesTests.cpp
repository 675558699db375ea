#include "core/files/ParallelSlices.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace kivo {
namespace {

TEST(ParallelSlices, EverySliceRunsOnceWhateverTheThreadsAndCallers) {
  // Loops back to back with different thread counts, and two callers at once (one of them then
  // works alone): each slice of each loop runs exactly once and the call returns only after all.
  auto loop = [](int threads, int rounds) {
    for (int round = 0; round < rounds; ++round) {
      std::array<std::atomic<int>, 140> runs{};
      ParallelSlices::run(140, [&](int slice) { runs[static_cast<std::size_t>(slice)].fetch_add(1); }, threads);
      for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " " << round << " " << i;
    }
  };
  for (int threads : {1, 2, 3, 8, 100}) loop(threads, 50);
  std::thread other([&] { loop(8, 200); });
  loop(4, 200);
  other.join();
}

TEST(ParallelSlices, ThreadsGrowWithTheEntriesUpToThePool) {
  EXPECT_EQ(ParallelSlices::threadsFor(0), 1);
  EXPECT_EQ(ParallelSlices::threadsFor(99999), 1);
  const int pool = ParallelSlices::threadsFor(1LL << 40);
  EXPECT_GE(pool, 1);
  EXPECT_LE(pool, 8);
  EXPECT_EQ(ParallelSlices::threadsFor(100000), std::min(2, pool));
  EXPECT_EQ(ParallelSlices::threadsFor(1000000), pool);
}

}  // namespace
}  // namespace kivo
