// Emoji search runs on every keystroke in emoji mode: time per search over a catalog the size of
// the system's emoji data, and heap allocations per search, which must not grow with the number
// of names scored (names of up to 64 bytes are scored on the stack).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/CountingNew.h"
#include "core/sources/EmojiCatalog.h"

namespace {

using kivo::bench::allocations;

kivo::EmojiCatalog catalogOf(std::size_t count) {
  static const char* words[] = {"smiling", "face", "grinning", "heart", "red", "cat", "dog", "flag", "hand", "star"};
  std::vector<kivo::EmojiRecord> records;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
    records.push_back({"e" + std::to_string(i), name, "english " + name});
  }
  return kivo::EmojiCatalog::make(records, {}, {});
}

void searchTime(benchmark::State& state) {
  auto catalog = catalogOf(static_cast<std::size_t>(state.range(0)));
  kivo::LaunchHistory launches;
  for (auto _ : state) {
    benchmark::DoNotOptimize(catalog.search("smil hea", launches, {}, 50));
  }
}
BENCHMARK(searchTime)->Arg(500)->Arg(2000);

void allocationsPerSearch(benchmark::State& state) {
  auto catalog = catalogOf(static_cast<std::size_t>(state.range(0)));
  kivo::LaunchHistory launches;
  std::size_t total = 0, searches = 0;
  for (auto _ : state) {
    std::size_t before = allocations.load();
    benchmark::DoNotOptimize(catalog.search("face", launches, {}, 50));
    total += allocations.load() - before;
    ++searches;
  }
  // The same count for 500 and 2000 names shows that scoring a name allocates nothing.
  state.counters["allocations"] = static_cast<double>(total) / static_cast<double>(searches);
}
BENCHMARK(allocationsPerSearch)->Arg(500)->Arg(2000);

}  // namespace

