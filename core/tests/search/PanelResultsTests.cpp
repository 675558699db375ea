/*
 * Checks which source answers a typed query and in what order the rows come out. The fixture holds
 * one Input with five apps, two feature entries, a history and a browser; a test switches further
 * sources on in it and calls build, which replaces the query and leaves the rest. Settings
 * therefore stay in force for later builds of the same test. A recording file search shows what
 * text and limit the index would be asked for, and the last tests call the row-making functions
 * directly, without the fixture.
 */
#include "core/search/PanelResults.h"

#include "core/sources/EmojiCatalog.h"

#include <gtest/gtest.h>

namespace {

using namespace kivo;
using platform::PlistDate;

constexpr double day = 86400;
// A fixed moment keeps launch weights, and with them scores and order, independent of the clock.
const PlistDate now{800'000'000};
const std::string kivoBundle = "/Applications/Kivo.app";

AppEntry app(const std::string& name) { return AppEntry(name, "/Applications/" + name + ".app"); }

// Declared ahead because countOf uses it before its definition.
std::vector<std::string> names(const std::vector<SearchResult>& rows);

long countOf(const std::vector<SearchResult>& rows, const std::string& name) {
  auto all = names(rows);
  return std::count(all.begin(), all.end(), name);
}

std::vector<std::string> names(const std::vector<SearchResult>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    out.push_back(row.entry.name);
  }
  return out;
}

// A file search that answers `count` hits for any query and remembers what it was asked.
struct FakeFileSearch {
  int count = 3;
  std::vector<std::pair<std::string, int>> calls;
  // One bonus per hit made, over all calls, in the order the hits were made.
  std::vector<int> bonuses;

  // The returned function keeps a pointer to this object, so the fake must stay in place and
  // outlive each build that uses it.
  PanelResults::FileSearch function() {
    return [this](const std::string& query, const std::optional<FileEnding>& ending, int limit,
                  const PanelResults::HabitBonus& bonus) {
      // The ending is joined on with a bar so that one string shows both parts, as in ".pdf
      // invoice|.pdf".
      calls.emplace_back(query + (ending ? "|" + ending->ending : ""), limit);
      std::vector<FileIndexHit> hits;
      for (int i = 0; i < std::min(count, limit); ++i) {
        std::string path = "/home/me/Documents/file" + std::to_string(i) + ".txt";
        bonuses.push_back(bonus(path));
        hits.push_back(FileIndexHit{path, "file" + std::to_string(i) + ".txt", 10 - i, {0, 1}});
      }
      return hits;
    };
  }
};

class PanelResultsTest : public ::testing::Test {
 protected:
  // HOME is fixed because subtitles shorten it: "/home/me/Documents" is expected as "~/Documents".
  void SetUp() override {
    ::setenv("HOME", "/home/me", 1);
    apps = {app("Safari"), app("Notes"), app("Numbers"), app("Slack"), app("Sublime Text")};
    input.apps = apps;
    // Handed over by address, so a record a test adds to the history later is seen by the next
    // build without another assignment.
    input.history = &history;
    input.now = now;
    input.featureEntries = features;
    input.browser = app("Safari");
  }

  std::vector<SearchResult> build(const std::string& query) {
    input.query = query;
    return PanelResults::build(input);
  }

  std::vector<AppEntry> apps;
  std::vector<AppEntry> features{
      AppEntry("Play Intro", "kivo:intro", Opening::Intro{}, platform::Dates::distantPast, {"Kivo"}),
      AppEntry("Take the tour", "kivo:tour", Opening::IntroTour{}),
  };
  LaunchHistory history;
  PanelResults::Input input;
};

TEST_F(PanelResultsTest, FileSearchPrefix) {
  FakeFileSearch files;
  input.fileSearch = files.function();
  input.fileSearchPrefix = "'";
  // The history is still empty, so this gives no rows and the notice added next is the only
  // resting row.
  std::vector<SearchResult> resting{PanelResults::recentRows(history, now, nullptr)};
  resting.push_back(SearchResult::notice("resting", "/x"));
  input.restingFiles = resting;
  EXPECT_EQ(names(build("'")), (std::vector<std::string>{"resting"}));
  // Blanks around the prefix do not make a query: the resting rows are shown and no search is run.
  EXPECT_EQ(names(build("  '   ")), (std::vector<std::string>{"resting"}));
  files.count = 80;
  // The index is asked for "report", without the prefix or the blank, and for 50 hits at most, so
  // 50 of the 80 on offer come back.
  auto rows = build("' report");
  EXPECT_EQ(rows.size(), 50u);
  EXPECT_EQ(files.calls.back(), (std::pair<std::string, int>{"report", 50}));
  EXPECT_EQ(rows[0].subtitle, Subtitle::path("~/Documents"));
  EXPECT_EQ(rows[0].entry.opens, Opening::path("/home/me/Documents/file0.txt"));
  EXPECT_EQ(rows[0].matched, (std::vector<int>{0, 1}));
}

TEST_F(PanelResultsTest, EmojiPrefix) {
  // A null catalog means it is still loading, which build answers with a single notice row that
  // carries the bundle's path.
  EmojiPanel panel{":", nullptr, kivoBundle};
  input.emojiPanel = &panel;
  auto loading = build(":smile");
  ASSERT_EQ(loading.size(), 1u);
  EXPECT_EQ(loading[0].entry.name, "Loading\u2026");
  EXPECT_TRUE(loading[0].entry.opens.isNotice());
  EXPECT_EQ(loading[0].entry.path, kivoBundle);
  panel.catalog = std::make_shared<EmojiCatalog>();
  EXPECT_TRUE(build(":smile").empty());
  EXPECT_EQ(PanelResults::emojiText(":smile", std::nullopt, false, &panel), "smile");
  EXPECT_FALSE(PanelResults::emojiText(":smile", std::string(":"), false, &panel));  // files claim it first
  EXPECT_FALSE(PanelResults::emojiText("smile", std::nullopt, false, &panel));
}

TEST_F(PanelResultsTest, WebKeywordAndNoMatch) {
  WebSearchSettings web;
  web.alias = "g";
  input.webSearch = web;
  auto rows = build("g kivo launcher");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].entry.opens.is<Opening::Web>());
  EXPECT_EQ(rows[0].entry.path, "/Applications/Safari.app");
  // The keyword followed by a blank only is a plain query ("g" matches nothing here but a web row).
  auto blank = build("g ");
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_TRUE(blank[0].entry.opens.is<Opening::Web>());
  // Without a browser no web row.
  input.browser.reset();
  // The keyword still claims the query here, but a web row needs a browser to open it.
  EXPECT_TRUE(build("g kivo").empty());
  // No match: a web row while web search is on, nothing when it is off.
  input.browser = app("Safari");
  EXPECT_EQ(build("qqqq").size(), 1u);
  input.webSearch.reset();
  EXPECT_TRUE(build("qqqq").empty());
}

TEST_F(PanelResultsTest, BookmarkKeyword) {
  BookmarkKeyword bookmarks{"b", {}};
  for (int i = 0; i < 60; ++i) {
    bookmarks.entries.push_back(AppEntry("Page " + std::to_string(i), "bookmark:" + std::to_string(i),
                                         Opening::Bookmark{"https://x/" + std::to_string(i), "Safari", "x"}));
  }
  input.bookmarkKeyword = &bookmarks;
  // History is keyed by the entry's path. With no text after the keyword the opened bookmark moves
  // to the front, and the list is cut from 60 to 50.
  history.records["bookmark:7"] = LaunchRecord{3, now};
  auto all = build("b ");  // the keyword and its space
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all[0].entry.name, "Page 7");
  auto ranked = build("b page 1");
  EXPECT_LE(ranked.size(), 50u);
  for (const auto& row : ranked) {
    EXPECT_TRUE(row.entry.opens.is<Opening::Bookmark>());
  }
  // "Page 10" to "Page 19" match "page 1" just as well; the shorter name decides the tie.
  EXPECT_EQ(ranked[0].entry.name, "Page 1");
}

TEST_F(PanelResultsTest, TypedPaths) {
  std::vector<AppEntry> etc{AppEntry::forFile("/etc/hosts", {}), AppEntry::forFile("/etc/passwd", {})};
  // The listing is of /etc. A query into another folder, such as "~/Doc" in /home/me, has no
  // listing to filter yet and gets the loading row.
  PanelResults::TypedPaths context{"/home/me", FolderListing("/etc", etc, false, false), kivoBundle};
  input.typedPaths = &context;
  auto loading = build("~/Doc");
  ASSERT_EQ(loading.size(), 1u);
  EXPECT_EQ(loading[0].entry.name, "Loading\u2026");
  EXPECT_EQ(names(build("/etc/ho")), (std::vector<std::string>{"hosts"}));
  auto typed = PanelResults::typedPath("~/Doc", nullptr, std::nullopt, false, nullptr, nullptr, &context);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->folder, "/home/me");
  EXPECT_EQ(typed->filter, "Doc");
  EXPECT_FALSE(PanelResults::typedPath("~/Doc", nullptr, std::nullopt, false, nullptr, nullptr, nullptr));
  // A typed path gives no habit text, so habits are not looked up for it.
  EXPECT_FALSE(PanelResults::habitText("/etc", nullptr, std::nullopt, false, nullptr, nullptr, &context));
  // Habit text is folded to lower case and loses its blanks, inner ones included; if nothing is
  // left there is no text at all.
  EXPECT_EQ(PanelResults::habitText(" Sa fa ", nullptr, std::nullopt, false, nullptr, nullptr, &context), "safa");
  EXPECT_FALSE(PanelResults::habitText("  ", nullptr, std::nullopt, false, nullptr, nullptr, &context));
}

TEST_F(PanelResultsTest, FileEnding) {
  FakeFileSearch files;
  input.fileSearch = files.function();
  input.filtersByExtension = true;
  auto rows = build(".pdf invoice");
  EXPECT_EQ(rows.size(), 3u);
  // The search gets the whole query, ending included, and the recognised ending as a separate
  // argument.
  EXPECT_EQ(files.calls.back().first, ".pdf invoice|.pdf");
  input.filtersByExtension = false;
  build(".pdf invoice");
  EXPECT_EQ(files.calls.size(), 1u);  // a plain query now, and files are not shown in the list
}

TEST_F(PanelResultsTest, IntroNeedsItsWholeName) {
  EXPECT_EQ(names(build("  play INTRO ")).front(), "Play Intro");
  // Neither a part of the name nor the alias "Kivo" brings up the intro; only the whole name does,
  // with case and outer blanks aside.
  auto partial = build("Play Intr");
  EXPECT_EQ(countOf(partial, "Play Intro"), 0);
  auto byAlias = build("kivo");
  EXPECT_EQ(countOf(byAlias, "Play Intro"), 0);
}

TEST_F(PanelResultsTest, LeadRowsComeFirst) {
  input.calculatorSettings = CalculatorSettings{};
  auto rows = build("2+2");
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows[0].entry.opens.is<Opening::Calculation>());
  EXPECT_EQ(rows[0].entry.path, "/System/Applications/Calculator.app");
  EXPECT_TRUE(rows[0].entry.haystack.empty());

  apps.push_back(app("Sa Deep Work"));
  // Handed over again because what input took in SetUp covers only the first five apps.
  input.apps = apps;
  UserAliases aliases;
  aliases.paths["sa deep"] = {"/Applications/Sa Deep Work.app"};
  input.userAliases = &aliases;
  input.selectionAddress = WebTarget{"example.org", "https://example.org"};
  ClipboardDoor door{AppEntry("Clipboard History", "kivo:clips", Opening::ClipboardHistory{}), "sa deep"};
  input.clipboardDoor = door;
  // The preset's name "Sa" is also the start of the query, so the rest, "deep", goes into the
  // focus command. A run of the same preset is under way, which marks the row active.
  FocusPreset preset{"Sa", 1500, 300, std::nullopt, 4};
  input.focus = PanelResults::FocusContext{{preset}, FocusRun(preset, "", FocusPhase::work, 1, 60), kivoBundle};
  auto lead = build("Sa deep");
  // The app matches both through its alias and by name, yet appears once, so the four sources give
  // four rows.
  ASSERT_EQ(lead.size(), 4u);
  EXPECT_EQ(lead[0].entry.name, "example.org");         // the selection's address
  EXPECT_EQ(lead[1].entry.name, "Clipboard History");   // the door's alias
  EXPECT_EQ(lead[2].entry.name, "Sa Deep Work");        // the alias app, ranked once
  EXPECT_EQ(lead[3].entry.name, "Sa");                  // the focus command, active
  EXPECT_EQ(lead[3].entry.opens, (Opening(Opening::Focus{preset, "deep", true})));
  EXPECT_EQ(lead[3].subtitle, Subtitle::label("Focus timer \u00B7 Active"));
}

TEST_F(PanelResultsTest, FilesSitBetweenStrongAndWeakRows) {
  std::vector<AppEntry> many;
  for (int i = 0; i < 40; ++i) {
    many.push_back(app("abc strong " + std::to_string(i)));   // 66: strong
    many.push_back(app("axbxc weak " + std::to_string(i)));  // 22, then 24, then 26: weak
  }
  input.apps = many;
  FakeFileSearch files;
  files.count = 5;
  input.fileSearch = files.function();
  input.showsFilesInList = true;
  input.calculatorSettings.reset();
  // The 50 places go to 40 strong rows, then the 5 files, then the 5 best weak rows. The fake's
  // hits score 10 at most, less than the weak rows, so their place comes from their source and not
  // from their score.
  auto rows = build("abc");
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(files.calls.back(), (std::pair<std::string, int>{"abc", 10}));  // 50 − 40 strong rows
  for (int i = 0; i < 40; ++i) {
    EXPECT_GE(rows[i].score, 33) << i;
  }
  for (int i = 40; i < 45; ++i) {
    EXPECT_TRUE(rows[i].subtitle && rows[i].subtitle->kind == Subtitle::Kind::path) << i;
  }
  for (int i = 45; i < 50; ++i) {
    EXPECT_LT(rows[i].score, 33) << i;
  }
}

TEST_F(PanelResultsTest, StrongThresholdIsHalfAPerfectScore) {
  // Eight characters before "abc" make a score of 32; a habit bonus of 1 makes 33.
  std::vector<AppEntry> entries{app("xxxxxxxxabc"), app("yyyyyyyyabc")};
  // One launch gives a bonus of 2 on the same day and 1 after 14 days, which puts this app exactly
  // on the threshold of 33 and leaves the other at 32.
  history.records["/Applications/yyyyyyyyabc.app"] = {1, {now.secondsSinceReferenceDate - 14 * day}};
  input.apps = entries;
  FakeFileSearch files;
  files.count = 1;
  input.fileSearch = files.function();
  input.showsFilesInList = true;
  auto rows = build("abc");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].entry.name, "yyyyyyyyabc");
  EXPECT_EQ(rows[0].score, 33);
  EXPECT_EQ(rows[1].entry.name, "file0.txt");
  EXPECT_EQ(rows[2].score, 32);
  // One strong row is placed before the files, which leaves 50 - 1 = 49.
  EXPECT_EQ(files.calls.back().second, 49);
}

TEST_F(PanelResultsTest, ManualMarksAndHabits) {
  ManualRanking marks;
  marks.marks["/Applications/Slack.app"] = {ManualRanking::Direction::higher, now};
  marks.marks["/Applications/Safari.app"] = {ManualRanking::Direction::lower, now};
  input.marks = &marks;
  auto rows = build("s");
  // A higher mark puts Slack in front, and a lower mark puts Safari behind even Notes and Numbers,
  // which merely end in "s".
  EXPECT_EQ(names(rows), (std::vector<std::string>{"Slack", "Sublime Text", "Notes", "Numbers", "Safari"}));

  AbbreviationHabits habits;
  // The most recent habit for "s" names an app that is not among the rows, so the next one,
  // Sublime Text, is used. It goes above Slack despite that app's higher mark.
  habits.record("/Applications/Missing.app", "s", now);
  habits.record("/Applications/Sublime Text.app", "s", {now.secondsSinceReferenceDate - day});
  input.habits = &habits;
  EXPECT_EQ(names(build("s")), (std::vector<std::string>{"Sublime Text", "Slack", "Notes", "Numbers", "Safari"}));

  // Lead rows never move.
  UserAliases aliases;
  aliases.paths["s"] = {"/Applications/Safari.app"};
  input.userAliases = &aliases;
  EXPECT_EQ(names(build("s")), (std::vector<std::string>{"Safari", "Sublime Text", "Slack", "Notes", "Numbers"}));
}

TEST(PanelResults, ApplyManualRankingKeepsUnrankableRows) {
  ManualRanking marks;
  marks.marks["kivo:clips"] = {ManualRanking::Direction::lower, now};
  marks.marks["/a"] = {ManualRanking::Direction::higher, now};
  std::vector<SearchResult> rows{
      SearchResult::fromEntry(AppEntry("lead", "/a")),
      SearchResult::fromEntry(AppEntry("clips", "kivo:clips", Opening::ClipboardHistory{})),
      SearchResult::fromEntry(AppEntry("b", "/b")),
      SearchResult::fromEntry(AppEntry("a again", "/a")),
  };
  // The 1 is the number of lead rows, which stay where they are. Of the others, the second "/a"
  // moves up by its mark, while the clipboard row ignores its lower mark and stays ahead of "b".
  EXPECT_EQ(names(PanelResults::applyManualRanking(rows, 1, &marks)),
            (std::vector<std::string>{"lead", "a again", "clips", "b"}));
  EXPECT_EQ(names(PanelResults::applyManualRanking(rows, 1, nullptr)), names(rows));
}

TEST(PanelResults, RecentRows) {
  ::setenv("HOME", "/home/me", 1);
  LaunchHistory history;
  history.records["/Applications/Safari.app"] = {50, now};
  history.records["/home/me/.local/share/applications/firefox.desktop"] = {40, now};  // an app, no file
  history.records["/home/me/b.txt"] = {1, now};
  history.records["/home/me/a.txt"] = {1, now};
  history.records["/srv/a.txt"] = {1, now};
  history.records["/home/me/never.txt"] = {0, now};
  history.records["/home/me/gone.txt"] = {5, now};
  for (int i = 0; i < 12; ++i) {
    history.records["/tmp/old" + std::to_string(i)] = {1, {now.secondsSinceReferenceDate - (30 + i) * day}};
  }
  auto rows = PanelResults::recentRows(history, now, [](const std::string& path) { return path != "/home/me/gone.txt"; });
  // Three files launched now and twelve older ones remain once apps, the zero count and the
  // refused path are left out; the list stops at nine.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].entry.path, "/home/me/a.txt");
  EXPECT_EQ(rows[1].entry.path, "/srv/a.txt");  // equal names: by path
  EXPECT_EQ(rows[2].entry.path, "/home/me/b.txt");
  EXPECT_EQ(rows[0].subtitle, Subtitle::path("~"));
  // Among the older files the latest launch comes first: old0 was opened 30 days ago, old1 31 days
  // ago.
  EXPECT_EQ(rows[3].entry.name, "old0");
}

TEST(PanelResults, RankListAndFileRows) {
  std::vector<AppEntry> entries;
  for (int i = 0; i < 60; ++i) {
    entries.push_back(AppEntry("Item " + std::to_string(i), "item:" + std::to_string(i), Opening::Clip{i, "label"}));
  }
  // An empty query scores nothing: the entries keep their given order and the first 50 are
  // returned.
  auto unscored = PanelResults::rankList("", entries);
  ASSERT_EQ(unscored.size(), 50u);
  EXPECT_EQ(unscored[49].entry.name, "Item 49");
  EXPECT_EQ(unscored[0].subtitle, Subtitle::label("label"));
  auto ranked = PanelResults::rankList("item 5", entries);
  EXPECT_EQ(ranked[0].entry.name, "Item 5");

  FakeFileSearch files;
  LaunchHistory history;
  history.records["/home/me/Documents/file0.txt"] = {12, now};
  EXPECT_TRUE(PanelResults::fileRows("x", std::nullopt, 0, &history, now, nullptr).empty());
  EXPECT_TRUE(PanelResults::fileRows("", std::nullopt, 0, &history, now, files.function()).empty());
  // With 50 rows already placed there is no room left. Like an empty query, this returns before
  // the search is called, as the empty call list below confirms.
  EXPECT_TRUE(PanelResults::fileRows("x", std::nullopt, 50, &history, now, files.function()).empty());
  EXPECT_TRUE(files.calls.empty());
  EXPECT_EQ(PanelResults::fileRows("x", std::nullopt, 48, &history, now, files.function()).size(), 2u);
  // Room for two rows means two hits. Twelve launches today reach the highest bonus, 8, and the
  // file without a record gets 0.
  EXPECT_EQ(files.bonuses, (std::vector<int>{8, 0}));
}

}  // namespace
