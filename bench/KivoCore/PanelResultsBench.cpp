// The panel's rows are assembled afresh on every keystroke: time per keystroke for three-letter
// queries over 1,000 apps, 2,000 bookmarks shown in the list and the launcher's own entries, with
// the calculator, web search, the bookmark keyword and the emoji prefix all switched on. The file
// index is left out (it is measured on its own): its function is not passed.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/CountingNew.h"
#include "core/search/PanelResults.h"
#include "core/settings/SettingsDestination.h"
#include "core/sources/EmojiCatalog.h"

namespace {

using namespace kivo;

const platform::PlistDate now{800'000'000};

// Words of app names and bookmark titles; combined they give names of one to three words.
constexpr const char* words[] = {
    "Photo",  "Note",   "Mail",   "Safe",    "Music",  "Video",   "Studio", "Code",   "Draw",   "Paint",
    "Sound",  "Weather", "Stock", "Map",     "Chess",  "Clock",   "Book",   "Pages",  "Keynote", "Numbers",
    "Slack",  "Zoom",   "Terminal", "Console", "Disk",  "Utility", "Font",   "Color",  "Image",  "Capture",
    "Preview", "Reader", "Writer", "Sketch",  "Design", "Audio",   "Player", "Recorder", "Vault", "Sync",
};
constexpr std::size_t wordCount = std::size(words);

std::string nameOf(std::size_t i) {
  std::string name = words[i % wordCount];
  name += ' ';
  name += words[(i / wordCount + 7 * i) % wordCount];
  if (i % 3 == 0) name += " " + std::to_string(i % 17 + 1);
  return name;
}

std::vector<AppEntry> makeApps(std::size_t count) {
  std::vector<AppEntry> apps;
  apps.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = nameOf(i);
    std::vector<std::string> aliases;
    if (i % 4 == 0) aliases.push_back("English " + name);  // the English name of a localized app
    apps.emplace_back(name, "/Applications/" + name + " " + std::to_string(i) + ".app", std::nullopt,
                      platform::PlistDate{700'000'000.0 + static_cast<double>(i)}, aliases);
  }
  return apps;
}

std::vector<AppEntry> makeBookmarks(std::size_t count) {
  std::vector<AppEntry> bookmarks;
  bookmarks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string host = "site" + std::to_string(i) + ".example";
    std::string url = "https://" + host + "/page/" + std::to_string(i);
    std::string title = nameOf(i * 13 + 5) + " guide";
    bookmarks.emplace_back(title, url,
                           Opening::Bookmark{url, "/Applications/Safari.app", "Bookmark from Safari \u00B7 " + host},
                           platform::PlistDate{700'000'000}, std::vector<std::string>{host});
  }
  return bookmarks;
}

std::vector<AppEntry> makeFeatureEntries() {
  std::vector<AppEntry> entries;
  for (SettingsDestination destination : allSettingsDestinations) {
    entries.emplace_back("Kivo Settings " + std::to_string(static_cast<int>(destination)),
                         "kivo:settings:" + std::to_string(static_cast<int>(destination)),
                         Opening::settings(destination), platform::Dates::distantPast,
                         std::vector<std::string>{std::string(productAlias)});
  }
  entries.emplace_back("Play Intro", "kivo:intro", Opening::Intro{});
  entries.emplace_back("Take the tour", "kivo:tour", Opening::IntroTour{});
  entries.emplace_back("Clipboard History", "kivo:clipboard", Opening::ClipboardHistory{});
  entries.emplace_back("Search Menu Items", "kivo:menus", Opening::MenuSearch{});
  entries.emplace_back("Focus History", "kivo:focus-history", Opening::FocusHistory{});
  return entries;
}

std::shared_ptr<const EmojiCatalog> makeEmoji() {
  std::vector<EmojiRecord> records;
  for (std::size_t i = 0; i < 200; ++i) records.push_back({"e" + std::to_string(i), nameOf(i), nameOf(i + 1)});
  return std::make_shared<const EmojiCatalog>(EmojiCatalog::make(records, {}, {}));
}

struct Fixture {
  std::vector<AppEntry> apps = makeApps(1000);
  std::vector<AppEntry> bookmarks = makeBookmarks(2000);
  std::vector<AppEntry> catalog;  // the apps with the bookmarks shown in the list after them
  std::vector<AppEntry> features = makeFeatureEntries();
  LaunchHistory history;
  AbbreviationHabits habits;
  ManualRanking marks;
  EmojiPanel emoji{":", makeEmoji(), "/Applications/Kivo.app"};
  BookmarkKeyword keyword;
  PanelResults::Input input;
  Search::CatalogTexts texts;  // the catalog's texts laid out, as the launcher keeps them

  Fixture() {
    catalog = apps;
    catalog.insert(catalog.end(), bookmarks.begin(), bookmarks.end());
    keyword = BookmarkKeyword{"bm", bookmarks};
    for (std::size_t i = 0; i < 60; ++i) {
      history.record(apps[i * 7].path, platform::PlistDate{now.secondsSinceReferenceDate - 3600.0 * i});
    }
    input.apps = catalog;
    texts = Search::CatalogTexts(catalog);
    input.history = &history;
    input.now = now;
    input.featureEntries = features;
    input.browser = AppEntry("Safari", "/Applications/Safari.app");
    WebSearchSettings web;
    web.alias = "g";
    input.webSearch = web;
    input.calculatorSettings = CalculatorSettings{};
    input.emojiPanel = &emoji;
    input.bookmarkKeyword = &keyword;
    input.habits = &habits;
    input.marks = &marks;
  }
};

// One keystroke: the query as it stands after the third letter.
void threeLetterQuery(benchmark::State& state) {
  static Fixture fixture;
  static const char* queries[] = {"pho", "not", "sgu", "kiv"};
  fixture.input.query = queries[state.range(0)];
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = PanelResults::build(fixture.input);
    rows = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(std::string(queries[state.range(0)]) + ", " + std::to_string(rows) + " rows");
}
BENCHMARK(threeLetterQuery)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Each keystroke of that word alone: the short queries match most of the catalog.
void eachKeystroke(benchmark::State& state) {
  static Fixture fixture;
  static const char* prefixes[] = {"p", "ph", "pho"};
  fixture.input.query = prefixes[state.range(0)];
  const std::size_t before = bench::allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(PanelResults::build(fixture.input));
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
  state.SetLabel(prefixes[state.range(0)]);
}
BENCHMARK(eachKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The three keystrokes of one word typed, in turn.
void typingAWord(benchmark::State& state) {
  static Fixture fixture;
  static const char* prefixes[] = {"p", "ph", "pho"};
  for (auto _ : state) {
    for (const char* prefix : prefixes) {
      fixture.input.query = prefix;
      benchmark::DoNotOptimize(PanelResults::build(fixture.input));
    }
  }
  state.counters["perKeystroke"] =
      benchmark::Counter(3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(typingAWord)->Unit(benchmark::kMicrosecond);

// eachKeystroke and typingAWord with the catalog's texts laid out once, as the launcher passes
// them: the rows are the same, the keystroke no longer reads every entry.
void eachKeystrokeLaidOut(benchmark::State& state) {
  static Fixture fixture;
  static const char* prefixes[] = {"p", "ph", "pho"};
  fixture.input.query = prefixes[state.range(0)];
  fixture.input.appTexts = &fixture.texts;
  const std::size_t before = bench::allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(PanelResults::build(fixture.input));
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
  state.SetLabel(prefixes[state.range(0)]);
}
BENCHMARK(eachKeystrokeLaidOut)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void typingAWordLaidOut(benchmark::State& state) {
  static Fixture fixture;
  static const char* prefixes[] = {"p", "ph", "pho"};
  fixture.input.appTexts = &fixture.texts;
  for (auto _ : state) {
    for (const char* prefix : prefixes) {
      fixture.input.query = prefix;
      benchmark::DoNotOptimize(PanelResults::build(fixture.input));
    }
  }
  state.counters["perKeystroke"] =
      benchmark::Counter(3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(typingAWordLaidOut)->Unit(benchmark::kMicrosecond);

// 1,000 apps named "Program N Writer", as the desktop fixture of the program benchmark names them.
const std::vector<AppEntry>& programWriters() {
  static const std::vector<AppEntry> apps = [] {
    std::vector<AppEntry> made;
    made.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
      std::string name = "Program " + std::to_string(i) + " Writer";
      made.emplace_back(name, "/usr/share/applications/org.example.App" + std::to_string(i) + ".desktop");
    }
    return made;
  }();
  return apps;
}

// One letter that every name holds at the same place: 1,000 apps named "Program N Writer", as
// the desktop fixture of the program benchmark names them, all scoring alike on "p", so that the
// order among them is settled by the name alone.
void equalScores(benchmark::State& state) {
  static const Fixture fixture;
  const std::vector<AppEntry>& apps = programWriters();
  PanelResults::Input input = fixture.input;
  input.apps = apps;
  input.query = "p";
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = PanelResults::build(input);
    rows = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel("p, " + std::to_string(rows) + " rows");
}
BENCHMARK(equalScores)->Unit(benchmark::kMicrosecond);

// The letters after the first as the program benchmark types them: 1,000 apps named "Program N
// Writer", each two-letter query held by every name. In the program a keystroke comes after the
// caches have gone cold, so the second form evicts them (a pass over 64 MB, twice the last-level cache) before each keystroke.
void twoLetterQuery(benchmark::State& state) {
  static const Fixture fixture;
  const std::vector<AppEntry>& apps = programWriters();
  static const char* queries[] = {"pr", "po", "pg", "pa", "pm", "pi", "pt", "pe"};
  const bool cold = state.range(0) != 0;
  std::vector<std::uint8_t> evictor(cold ? 64u << 20 : 0, 1);
  PanelResults::Input input = fixture.input;
  input.apps = apps;
  std::size_t next = 0, rows = 0;
  const std::size_t before = bench::allocations.load();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (std::size_t i = 0; i < evictor.size(); i += 64) evictor[i] = static_cast<std::uint8_t>(evictor[i] + 1);
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    input.query = queries[next++ % std::size(queries)];
    auto result = PanelResults::build(input);
    rows = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(cold ? "cold" : "hot") + ", " + std::to_string(rows) + " rows");
}
BENCHMARK(twoLetterQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the names' keys take: the heap bytes of the keys of 1,000 and 3,000 apps' names (the
// desktop fixture's "Program N Writer" and the two-word names above), and each entry's share,
// its handle included.
void nameKeyMemory(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(i % 2 == 0 ? "Program " + std::to_string(i) + " Writer" : nameOf(i));
  }
  NameKey warm;  // the collator is made once, with the first key
  benchmark::DoNotOptimize(warm.bytes("warm"));
  double heap = 0;
  for (auto _ : state) {
    std::vector<NameKey> keys(count);
    const auto before = mallinfo2().uordblks;
    for (std::size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(keys[i].bytes(names[i]));
    heap = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(keys);
  }
  state.counters["heapBytes"] = heap;
  state.counters["bytesPerEntry"] = (heap + static_cast<double>(count * sizeof(NameKey))) / static_cast<double>(count);
  state.SetLabel("AppEntry " + std::to_string(sizeof(AppEntry)) + " bytes");
}
BENCHMARK(nameKeyMemory)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
