// The clipboard watcher polls four times a second for as long as the history is on: a poll that
// finds the change count where it was reads that count and nothing else, and allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Kivo/services/ClipboardWatcher.h"
#include "bench/support/CountingNew.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"

namespace {

using kivo::bench::allocations;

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
  std::size_t before = allocations.load();
  for (auto _ : state) watcher.poll();
  state.counters["allocs/poll"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ClipboardWatcherIdlePoll);

}  // namespace
