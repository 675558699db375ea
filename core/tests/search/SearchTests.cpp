#include "core/search/Search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/search/Fuzzy.h"
#include "platform/foundation/TextServices.h"

namespace {

using namespace kivo;
using platform::PlistDate;

constexpr double day = 86400;
const PlistDate now{800'000'000};

AppEntry app(const std::string& name, const std::string& folder = "/Applications") {
  return AppEntry(name, folder + "/" + name + ".app");
}

std::vector<std::string> names(const std::vector<SearchResult>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    out.push_back(row.entry.name);
  }
  return out;
}

LaunchHistory historyOf(std::initializer_list<std::pair<std::string, LaunchRecord>> records) {
  LaunchHistory history;
  for (const auto& [key, record] : records) {
    history.records[key] = record;
  }
  return history;
}

TEST(Search, HabitBonus) {
  struct Case {
    LaunchRecord record;
    std::int64_t bonus;
  };
  const Case cases[] = {
      {{12, now}, 8},
      {{1, now}, 2},
      {{1, {now.secondsSinceReferenceDate - 14 * day}}, 1},
      {{100000, now}, 8},  // never above 8
      {{0, now}, 0},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(Search::habitBonus(item.record.weight(now)), item.bonus) << item.record.count;
  }
  auto history = historyOf({{"/Applications/Safari.app", {12, now}}});
  std::vector<AppEntry> entries{app("Safari")};
  auto rows = Search::rank("saf", entries, history, now, 50);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].score, 66 + 8);
  EXPECT_DOUBLE_EQ(rows[0].weight, 1.0);
  // A further entry never gets the bonus.
  auto further = Search::rank("saf", {}, history, now, 50, entries);
  EXPECT_EQ(further[0].score, 66);
  EXPECT_EQ(further[0].weight, 0);
}

TEST(Search, TieBreaks) {
  struct Case {
    const char* rule;
    AppEntry first;
    AppEntry second;
  };
  const Case cases[] = {
      {"leading", AppEntry("Notes tour", "tour", Opening::IntroTour{}), app("Notes tour")},
      {"shorter name", app("Notes"), app("Numbers")},
      {"not yielding", app("Mail"), AppEntry("Mail", "kivo:mail", Opening::Intro{})},
      {"name order", app("Mail"), app("Maps")},
      {"numbers by value, case aside", app("Mac 2"), app("mac 3")},
  };
  for (const auto& item : cases) {
    SearchResult a(item.first, 40, {}, std::nullopt, 0);
    SearchResult b(item.second, 40, {}, std::nullopt, 0);
    EXPECT_TRUE(SearchResult::ranksBefore(a, b)) << item.rule;
    EXPECT_FALSE(SearchResult::ranksBefore(b, a)) << item.rule;
  }
  SearchResult high(app("Zed"), 41, {}, std::nullopt, 0);
  SearchResult heavy(app("Zed"), 40, {}, std::nullopt, 0.5);
  SearchResult light(app("A"), 40, {}, std::nullopt, 0.1);
  EXPECT_TRUE(SearchResult::ranksBefore(high, heavy));
  EXPECT_TRUE(SearchResult::ranksBefore(heavy, light));
  SearchResult unknown(app("A"), 40, {}, std::nullopt, std::nan(""));
  EXPECT_FALSE(SearchResult::ranksBefore(unknown, light));
  EXPECT_FALSE(SearchResult::ranksBefore(light, unknown));
}

// A long catalog is read ahead of the scorer; entries whose name is not searched (an empty
// haystack) sit among the others without being found or upsetting the rest.
TEST(Search, RankReadsPastUnsearchedEntries) {
  std::vector<AppEntry> entries;
  for (int i = 0; i < 40; ++i) {
    AppEntry entry("Program " + std::to_string(i) + " Writer", "/apps/" + std::to_string(i) + ".desktop");
    if (i % 5 == 0) entry.haystack = Haystack();
    entries.push_back(std::move(entry));
  }
  auto rows = Search::rank("pr", entries, {}, now, 50);
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows[0].entry.name, "Program 1 Writer");
  EXPECT_EQ(rows[0].matched, (std::vector<int>{0, 1}));
  EXPECT_TRUE(std::ranges::none_of(rows, [](const SearchResult& row) { return row.entry.haystack.empty(); }));
}

TEST(Search, RankScoresNamesAndAliases) {
  std::vector<AppEntry> entries{
      AppEntry("Visual Studio Code", "/Applications/Visual Studio Code.app", std::nullopt, {}, {"vscode"}),
      AppEntry("Terminal", "/System/Applications/Utilities/Terminal.app", std::nullopt, {}, {"shell"}),
      app("Safari"),
  };
  auto rows = Search::rank("vs code", entries, {}, now, 50);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].score, 132);  // the alias "vscode" beats the name's 108
  EXPECT_EQ(rows[0].matched, (std::vector<int>{0, 7, 14, 15, 16, 17}));  // but positions are the name's
  auto alias = Search::rank("shell", entries, {}, now, 50);
  ASSERT_EQ(alias.size(), 1u);
  EXPECT_EQ(alias[0].score, 110);
  EXPECT_TRUE(alias[0].matched.empty());
  EXPECT_TRUE(Search::rank("qqq", entries, {}, now, 50).empty());
  EXPECT_TRUE(Search::rank("saf", entries, {}, now, 0).empty());
}

// The ranking read plainly: every entry placed and weighed, every row made, all of them sorted
// stably by the row order and cut to the limit.
std::vector<SearchResult> plainRank(std::string_view query, std::span<const AppEntry> entries,
                                    const LaunchHistory& history, int limit, std::span<const AppEntry> further) {
  auto folded = Fuzzy::foldQuery(query);
  Fuzzy::Workspace workspace;
  std::vector<SearchResult> rows;
  auto consider = [&](const AppEntry& entry, bool habitual) {
    auto name = Fuzzy::match(folded, entry.haystack, workspace);
    std::optional<std::int64_t> best;
    if (name.matched()) best = name.score;
    for (const auto& alias : entry.aliases) {
      auto found = Fuzzy::match(folded, alias, workspace);
      if (found.matched() && (!best || found.score > *best)) best = found.score;
    }
    if (!best) return;
    double weight = habitual ? history.weight(entry.path, now) : 0;
    rows.emplace_back(entry, *best + Search::habitBonus(weight), name.matched() ? *name.positions : std::vector<int>{},
                      std::nullopt, weight);
  };
  for (const auto& entry : entries) consider(entry, true);
  for (const auto& entry : further) consider(entry, false);
  std::stable_sort(rows.begin(), rows.end(), SearchResult::ranksBefore);
  if (rows.size() > static_cast<std::size_t>(limit)) rows.resize(static_cast<std::size_t>(limit));
  return rows;
}

TEST(Search, RankAgreesWithThePlainReading) {
  // Few words, so that scores tie often and every later key decides somewhere; launches of
  // many weights, so that bonuses lift rows past others; entries that lead or yield on a tie.
  // Names outside ASCII and empty haystacks too, which the laid-out texts must score as the
  // entries' own haystacks do.
  const char* words[] = {"Photo", "Note", "Pages", "Paint", "Mail", "Map", "Player", "Notes", "Ph", "pho",
                         "Ph\u00F8to", "P\u00E1ges", "\u00C9cran"};
  const char* queries[] = {"p", "ph", "pho", "n", "no", "a", "ma", "pa", "e", "s", "xq", "\u00F8", "phot", "\u00E9c"};
  std::mt19937 random(11);
  for (int round = 0; round < 120; ++round) {
    std::vector<AppEntry> entries, further;
    LaunchHistory history;
    const int count = 20 + static_cast<int>(random() % 180);
    for (int i = 0; i < count; ++i) {
      std::string name = words[random() % std::size(words)];
      if (random() % 2) name += std::string(" ") + words[random() % std::size(words)];
      if (random() % 4 == 0) name += " " + std::to_string(random() % 12);
      std::string path = "/Applications/" + name + " " + std::to_string(i % 37) + ".app";
      std::vector<std::string> aliases;
      if (random() % 3 == 0) aliases.push_back(words[random() % std::size(words)]);
      std::optional<Opening> opens;
      if (random() % 9 == 0) opens = Opening::Intro{};
      if (random() % 13 == 0) opens = Opening::IntroTour{};
      auto& list = random() % 8 == 0 ? further : entries;
      list.emplace_back(name, path, opens, PlistDate{}, aliases);
      if (random() % 17 == 0) list.back().haystack = Haystack();
      if (random() % 4 == 0) {
        history.records[path] = LaunchRecord{static_cast<std::int64_t>(1 + random() % 40),
                                             {now.secondsSinceReferenceDate - day * static_cast<double>(random() % 60)}};
      }
    }
    const int limits[] = {1, 3, 10, 50, 500};
    const int limit = limits[random() % std::size(limits)];
    const char* query = queries[random() % std::size(queries)];
    auto ranked = Search::rank(query, entries, history, now, limit, further);
    // The same ranking on the entries' texts laid out as the launcher keeps them.
    const Search::CatalogTexts texts(entries);
    std::vector<const AppEntry*> furtherByAddress;
    for (const auto& entry : further) furtherByAddress.push_back(&entry);
    auto laid = Search::rankWithFurther(query, entries, history, now, limit, furtherByAddress,
                                        IdleListOrder::mostUsed, std::nullopt, &texts);
    auto plain = plainRank(query, entries, history, limit, further);
    for (const auto* rows : {&ranked, &laid}) {
      ASSERT_EQ(rows->size(), plain.size()) << round << " " << query;
      for (std::size_t i = 0; i < rows->size(); ++i) {
        const SearchResult& row = (*rows)[i];
        ASSERT_EQ(row.entry.path, plain[i].entry.path) << round << " " << query << " row " << i;
        ASSERT_EQ(row.entry.opens, plain[i].entry.opens) << round << " row " << i;
        ASSERT_EQ(row.score, plain[i].score) << round << " row " << i;
        ASSERT_EQ(row.weight, plain[i].weight) << round << " row " << i;
        ASSERT_EQ(row.matched, plain[i].matched) << round << " row " << i;
        ASSERT_EQ(row.subtitle, ranked[i].subtitle) << round << " row " << i;
      }
    }
  }
}

TEST(Search, TextsOfAnotherListAreNotScored) {
  std::vector<AppEntry> before{app("Safari"), app("Mail")};
  const Search::CatalogTexts texts(before);
  // The list the texts were made from is replaced: same length, other names.
  std::vector<AppEntry> after{app("Notes"), app("Maps")};
  auto rows = Search::rankWithFurther("ma", after, {}, now, 50, {}, IdleListOrder::mostUsed, std::nullopt, &texts);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"Maps"}));
  EXPECT_EQ(names(Search::rankWithFurther("saf", after, {}, now, 50, {}, IdleListOrder::mostUsed, std::nullopt, &texts)),
            std::vector<std::string>{});
  EXPECT_EQ(names(Search::rankWithFurther("saf", before, {}, now, 50, {}, IdleListOrder::mostUsed, std::nullopt, &texts)),
            (std::vector<std::string>{"Safari"}));
}

TEST(Search, StableOrderAndSubtitlesWithinTheLimit) {
  std::vector<AppEntry> entries{
      AppEntry("Copy", "/a/Copy", std::nullopt, {5}),
      AppEntry("Copy", "/b/Copy", std::nullopt, {6}),
      AppEntry("Hour", "kivo:hour", Opening::Caffeine{{"Hour", {}, 3600}, false}),
  };
  auto rows = Search::rank("co", entries, {}, now, 50);
  EXPECT_EQ(rows[0].entry.path, "/a/Copy");
  EXPECT_EQ(rows[1].entry.path, "/b/Copy");
  auto caffeine = Search::rank("hour", entries, {}, now, 50);
  ASSERT_EQ(caffeine.size(), 1u);
  EXPECT_EQ(caffeine[0].subtitle, Subtitle::label("Stay awake"));
  EXPECT_EQ(Search::rank("o", entries, {}, now, 2).size(), 2u);
}

TEST(Search, IdleList) {
  std::vector<AppEntry> catalog{
      app("Safari"), app("Mail", "/System/Applications"), app("Xcode"),
      app("System Settings", "/System/Applications"), app("Notes", "/System/Applications"),
      app("Calendar", "/System/Applications"), app("Messages", "/System/Applications"),
      app("Photos", "/System/Applications"), app("Music", "/System/Applications"),
      app("Finder", "/System/Library/CoreServices"), app("Zed"),
  };
  // No history: the default apps present, in table order, at most nine.
  auto idle = Search::rank("  ", catalog, {}, now, 50);
  EXPECT_EQ(names(idle), (std::vector<std::string>{"Safari", "Mail", "Messages", "Calendar", "Notes", "Finder",
                                                   "Photos", "Music", "System Settings"}));
  EXPECT_TRUE(Search::rank("", catalog, {}, now, 0).empty());

  auto history = historyOf({
      {"/Applications/Xcode.app", {12, {now.secondsSinceReferenceDate - day}}},
      {"/Applications/Zed.app", {1, now}},
      {"/System/Applications/Notes.app", {0, now}},  // no weight: left out of the most used
  });
  auto most = Search::idleList(catalog, history, now, IdleListOrder::mostUsed, 4);
  EXPECT_EQ(names(most), (std::vector<std::string>{"Xcode", "Zed", "Safari", "Mail"}));
  auto latest = Search::idleList(catalog, history, now, IdleListOrder::latestUsed, 4);
  EXPECT_EQ(names(latest), (std::vector<std::string>{"Notes", "Zed", "Xcode", "Safari"}));  // Notes before Zed by name

  AppEntry tour("Take the tour", "kivo:tour", Opening::IntroTour{});
  auto led = Search::rank("", catalog, history, now, 50, {}, IdleListOrder::mostUsed, tour);
  ASSERT_EQ(led.size(), 9u);
  EXPECT_EQ(led[0].entry.name, "Take the tour");
  EXPECT_EQ(names(Search::rank("", catalog, history, now, 1, {}, IdleListOrder::mostUsed, tour)),
            (std::vector<std::string>{"Take the tour"}));
  EXPECT_EQ(Search::rank("x", catalog, history, now, 50, {}, IdleListOrder::mostUsed, tour)[0].entry.name, "Xcode");
}

// Rows that tie on everything before the name are ordered by the names' keys, made the first
// time the names tie: the rows come out the same whether the keys are there already, made during
// the sort or there for some entries only, in the file viewer's order of the names.
TEST(Search, NameTiesFollowTheFileViewerOrderAsKeysAreMade) {
  // Every name is "p" and five characters without a p: all score alike on "p" and are equally
  // long, so the name alone decides. Digits, case, accents composed and not, Danish letters,
  // marks and equal names all meet.
  const std::string pieces[] = {"a", "A", "\u00E5", "\u00C5", "\u00E6", "\u00F8", "z", "0", "1", "2",
                                " ", "e\u0301", "\u00E9", "E", "aa", "\u00DF"};
  std::mt19937 random(7);
  std::vector<AppEntry> entries;
  LaunchHistory history;
  for (int i = 0; i < 400; ++i) {
    std::string name = "p";
    for (int n = 0; n < 5; ++n) name += pieces[random() % std::size(pieces)];
    entries.push_back(app(name, "/Applications/" + std::to_string(i)));
    // Launched at one moment: the list of the latest used is ordered by name too.
    if (i % 2 == 0) history.records[entries.back().path] = LaunchRecord{1, now};
  }
  // Names with "aa" or "ß" among their five are longer: keep only the equally long ones.
  std::erase_if(entries, [](const AppEntry& entry) { return entry.haystack.size() != 6; });
  ASSERT_GT(entries.size(), 100u);

  auto paths = [](const std::vector<SearchResult>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.entry.path);
    return out;
  };
  for (int limit : {7, 500}) {
    std::vector<AppEntry> fresh = entries;  // no key made yet
    auto rows = Search::rank("p", {}, {}, now, limit, fresh);
    ASSERT_EQ(rows.size(), std::min<std::size_t>(static_cast<std::size_t>(limit), fresh.size()));
    EXPECT_EQ(paths(rows), paths(Search::rank("p", {}, {}, now, limit, fresh))) << limit;
    std::vector<AppEntry> mixed = fresh;
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i].nameKey = NameKey();
    EXPECT_EQ(paths(rows), paths(Search::rank("p", {}, {}, now, limit, mixed))) << limit;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      auto order = platform::TextServices::localizedStandardCompare(rows[i - 1].entry.name, rows[i].entry.name);
      ASSERT_TRUE(order <= 0) << rows[i - 1].entry.name << " before " << rows[i].entry.name;
      // Equal names keep the catalog's order.
      if (order == 0) {
        ASSERT_LT(std::stoi(rows[i - 1].entry.path.substr(14)), std::stoi(rows[i].entry.path.substr(14)));
      }
    }
  }
  std::vector<AppEntry> fresh = entries;
  auto latest = Search::idleList(fresh, history, now, IdleListOrder::latestUsed, 9);
  EXPECT_EQ(paths(latest), paths(Search::idleList(fresh, history, now, IdleListOrder::latestUsed, 9)));
  for (std::size_t i = 1; i < latest.size(); ++i) {
    EXPECT_TRUE(platform::TextServices::localizedStandardCompare(latest[i - 1].entry.name, latest[i].entry.name) <= 0);
  }
}

TEST(Search, RankListingKeepsTheBest) {
  std::vector<AppEntry> listing;
  for (int i = 0; i < 30; ++i) {
    listing.push_back(AppEntry::forFile("/f/report " + std::to_string(i) + ".txt", {}));
  }
  listing.push_back(AppEntry::forFile("/f/re", {}));                 // shorter than the query: never scored
  listing.push_back(AppEntry::forFile("/f/report.txt", {}));         // the best score, shortest name
  listing.push_back(AppEntry("report 5.txt", "/f/alias", Opening::Bookmark{"u", "b", "l"}));  // yields
  auto rows = Search::rankListing("rep", listing, 5);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"report.txt", "report 0.txt", "report 1.txt", "report 2.txt",
                                                   "report 3.txt"}));
  EXPECT_EQ(rows[0].matched, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(rows[0].score, 66);
  // Of equal rows, the one that does not yield goes first; a longer list shows the yielding one later.
  auto all = Search::rankListing("report 5", listing, 50);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].entry.path, "/f/report 5.txt");
  EXPECT_EQ(all[1].entry.path, "/f/alias");
  EXPECT_TRUE(Search::rankListing("", listing, 5).empty());
  EXPECT_TRUE(Search::rankListing("rep", listing, 0).empty());
}

TEST(Search, RankListingWithNonAsciiQueries) {
  std::vector<AppEntry> listing{AppEntry::forFile("/f/\u03A9mega.txt", {}), AppEntry::forFile("/f/\u00F8mega", {}),
                                AppEntry::forFile("/f/Caf\u00E9", {})};
  auto rows = Search::rankListing("\u03C9m", listing, 5);
  ASSERT_EQ(rows.size(), 1u);  // ø shares the byte 255 but is another character
  EXPECT_EQ(rows[0].entry.name, "\u03A9mega.txt");
  EXPECT_EQ(rows[0].matched, (std::vector<int>{0, 1}));
  auto cafe = Search::rankListing("CAFE", listing, 5);
  ASSERT_EQ(cafe.size(), 1u);
  EXPECT_EQ(cafe[0].matched, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
