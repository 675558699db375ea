// The clipboard watcher polls four times a second for as long as the history is on: a poll that
// finds the change count where it was reads that count and nothing else, and allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Kivo/services/ClipboardWatcher.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"

namespace {
std::atomic<long long> allocations{0};
}

// The counting operator new hands out malloc'd memory, which the matching delete frees; GCC
// cannot see that they pair up once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

void BM_ClipboardWatcherIdlePoll(benchmark::State& state) {
  platform::SimulatedPasteboard pasteboard("bench");
  pasteboard.copyFromOtherApp({platform::PasteboardItem{{{"public.utf8-plain-text", {'a'}}}}});
  platform::SimulatedWorkspace workspace;
  kivo::ClipboardWatcher watcher(pasteboard, 69, [](kivo::NewClip) {}, workspace, kivo::ClipboardWatcher::Timing::byHand);
  watcher.start();
  watcher.waitUntilIdle();
  watcher.stop();
  watcher.waitUntilIdle();
  watcher.poll();
  long long before = allocations.load();
  for (auto _ : state) watcher.poll();
  state.counters["allocs/poll"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ClipboardWatcherIdlePoll);

}  // namespace
