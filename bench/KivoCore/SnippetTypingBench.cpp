// Snippet expansion sees every key typed anywhere: time per key through the typing state with
// 500 snippets, and heap allocations per key that fires nothing, which must stay at zero once
// the state is in place (the ring is rewritten in place; lookups compare the stored texts).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/CountingNew.h"
#include "core/clipboard/SnippetMatcher.h"

namespace {

using kivo::bench::allocations;

kivo::SnippetMatcher matcherOf(int count) {
  std::vector<kivo::Snippet> snippets;
  for (int i = 0; i < count; ++i) snippets.push_back({"s" + std::to_string(i), "sig" + std::to_string(i), "text"});
  return kivo::SnippetMatcher(snippets, ";");
}

std::vector<kivo::SnippetKey> prose() {
  std::vector<kivo::SnippetKey> keys;
  for (char c : std::string("the quick brown fox ;si jumps over the lazy dog ;sx")) keys.push_back(kivo::SnippetKey::typed(std::string(1, c)));
  return keys;
}

void timePerKey(benchmark::State& state) {
  kivo::SnippetTyping typing(matcherOf(static_cast<int>(state.range(0))));
  const auto keys = prose();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(typing.handle(keys[i++ % keys.size()]));
  }
}
BENCHMARK(timePerKey)->Arg(10)->Arg(500);

void allocationsPerKey(benchmark::State& state) {
  kivo::SnippetTyping typing(matcherOf(static_cast<int>(state.range(0))));
  const auto keys = prose();
  std::size_t total = 0, count = 0;
  for (auto _ : state) {
    const std::size_t before = allocations.load();
    benchmark::DoNotOptimize(typing.handle(keys[count % keys.size()]));
    total += allocations.load() - before;
    ++count;
  }
  state.counters["allocations"] = static_cast<double>(total) / static_cast<double>(count);
}
BENCHMARK(allocationsPerKey)->Arg(10)->Arg(500);

}  // namespace

