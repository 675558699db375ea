// Scoring runs for every searchable text on every keystroke: once a workspace has grown, a match
// that finds no placement allocates nothing and one that finds a placement allocates only its
// positions. The counters report allocations per scored haystack next to the time per match.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/CountingNew.h"
#include "core/search/Fuzzy.h"

namespace {

using kivo::bench::allocations;

using namespace kivo;

const std::vector<std::string>& catalogNames() {
  static const std::vector<std::string> names = {
      "Safari", "Mail", "Messages", "Calendar", "Notes", "Finder", "Photos", "Music", "System Settings",
      "Visual Studio Code", "Google Chrome", "iTerm2", "Xcode", "Activity Monitor", "Disk Utility",
      "Über-App", "Café Olé", "Preview", "TextEdit", "Photoshop2", "Keynote", "Numbers", "Pages",
  };
  return names;
}

std::vector<Haystack> haystacks() {
  std::vector<Haystack> out;
  for (const auto& name : catalogNames()) {
    out.emplace_back(name);
  }
  return out;
}

void scoreCatalog(benchmark::State& state, const char* query) {
  auto stacks = haystacks();
  auto folded = Fuzzy::foldQuery(query);
  Fuzzy::Workspace workspace;
  for (const auto& haystack : stacks) {  // grow the buffers once
    benchmark::DoNotOptimize(Fuzzy::match(folded, haystack, workspace));
  }
  long long placements = 0;
  std::size_t before = allocations.load();
  for (auto _ : state) {
    for (const auto& haystack : stacks) {
      auto found = Fuzzy::match(folded, haystack, workspace);
      placements += found.matched() ? 1 : 0;
      benchmark::DoNotOptimize(found);
    }
  }
  std::size_t made = allocations.load() - before;
  auto matches = static_cast<double>(state.iterations() * stacks.size());
  state.counters["allocs/match"] = benchmark::Counter(static_cast<double>(made) / matches);
  // Each placement allocates its positions and nothing else.
  state.counters["allocs/placement"] =
      benchmark::Counter(placements == 0 ? 0.0 : static_cast<double>(made) / static_cast<double>(placements));
  state.counters["matches"] = benchmark::Counter(matches, benchmark::Counter::kIsRate);
}

// Few names hold "zqx" in order: nearly every call finds no placement and allocates nothing.
void BM_FuzzyNoPlacement(benchmark::State& state) { scoreCatalog(state, "zqx"); }
// "se" places in many names: each placement allocates only its positions.
void BM_FuzzyPlacements(benchmark::State& state) { scoreCatalog(state, "se"); }
// A long haystack, to show the cost per character.
void BM_FuzzyLongHaystack(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += "Library Application Support ";
  }
  Haystack haystack(text);
  auto folded = Fuzzy::foldQuery("las");
  Fuzzy::Workspace workspace;
  benchmark::DoNotOptimize(Fuzzy::match(folded, haystack, workspace));
  std::size_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Fuzzy::match(folded, haystack, workspace));
  }
  state.counters["allocs/match"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
  state.counters["chars"] = benchmark::Counter(static_cast<double>(haystack.size()));
}

void BM_FuzzyBytes(benchmark::State& state) {
  auto stacks = haystacks();
  auto query = Haystack::asciiBytes(Fuzzy::foldQuery("se"));
  std::size_t before = allocations.load();
  for (auto _ : state) {
    for (const auto& haystack : stacks) {
      benchmark::DoNotOptimize(Fuzzy::matchBytes(query, haystack));
    }
  }
  auto matches = static_cast<double>(state.iterations() * stacks.size());
  state.counters["allocs/match"] = benchmark::Counter(static_cast<double>(allocations.load() - before) / matches);
  state.counters["matches"] = benchmark::Counter(matches, benchmark::Counter::kIsRate);
}

// A folder listing's names, ranked by the byte scorer first and the character scorer after: the
// two per name side by side, on names that mostly do not hold the query.
std::vector<Haystack> listingNames() {
  const char* stems[] = {"Quarterly report", "IMG_", "Screenshot 2026-11-", "invoice-", "notes", "Budget draft",
                         "README", "photo of the team", "Presentation final", "backup", "kvartalsrapport",
                         "Meeting minutes", "Lecture slides week ", "Resume", "tax return "};
  const char* endings[] = {".pdf", ".HEIC", ".png", ".txt", ".docx", ".md", ".zip", ".key"};
  std::vector<Haystack> out;
  for (int i = 0; i < 400; ++i) {
    std::string name = stems[i % 15];
    name += std::to_string(1000 + i * 37);
    name += endings[i % 8];
    out.emplace_back(name);
  }
  return out;
}

void BM_ListingNamesCharacters(benchmark::State& state) {
  auto names = listingNames();
  auto folded = Fuzzy::foldQuery("rep");
  Fuzzy::Workspace workspace;
  for (auto _ : state) {
    for (const auto& name : names) {
      benchmark::DoNotOptimize(Fuzzy::score(folded, name, workspace));
    }
  }
  state.counters["per name"] = benchmark::Counter(static_cast<double>(state.iterations() * names.size()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ListingNamesBytes(benchmark::State& state) {
  auto names = listingNames();
  auto query = Haystack::asciiBytes(Fuzzy::foldQuery("rep"));
  std::vector<std::int64_t> scratch(256);
  for (auto _ : state) {
    for (const auto& name : names) {
      benchmark::DoNotOptimize(Fuzzy::matchBytes(scratch, name.size(), query, name.bytes(), name.wordStart()));
    }
  }
  state.counters["per name"] = benchmark::Counter(static_cast<double>(state.iterations() * names.size()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_FuzzyNoPlacement);
BENCHMARK(BM_FuzzyPlacements);
BENCHMARK(BM_FuzzyLongHaystack);
BENCHMARK(BM_FuzzyBytes);
BENCHMARK(BM_ListingNamesCharacters);
BENCHMARK(BM_ListingNamesBytes);
