// What the sources make of a typed query, as the panel shows it: the calculator, the currency
// rates, web search, the bookmark keyword and the emoji catalog are the real ones; only the
// file index's search is a stand-in.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/search/PanelResults.h"
#include "core/sources/EmojiCatalog.h"

namespace kivo {
namespace {

using platform::PlistDate;

const PlistDate now{800'000'000};
const std::string safari = "/Applications/Safari.app";
const std::string kivoBundle = "/Applications/Kivo.app";
const std::string calculator(Calculator::applicationPath);

// The address serves as the entry's path, and so as its history key, and as the page it opens. The
// host is passed as an alias beside the title.
AppEntry bookmark(const std::string& title, const std::string& host) {
  std::string url = "https://" + host + "/";
  return AppEntry(title, url, Opening::Bookmark{url, safari, "Bookmark from Safari \u00B7 " + host},
                  PlistDate{700'000'000}, {host});
}

// Leaves out score, weight and matched positions, so the expected rows state only what a row shows
// and opens.
struct Row {
  std::string name;
  std::string path;
  Opening opens;
  std::optional<Subtitle> subtitle;
  friend bool operator==(const Row&, const Row&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row;
// without it a failure would print the raw bytes of the object.
void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << row.name << ", " << row.path << ", case " << row.opens.caseNumber() << ", "
       << (row.subtitle ? row.subtitle->text : std::string("-")) << "}";
}

std::vector<Row> rowsOf(const std::vector<SearchResult>& results) {
  std::vector<Row> rows;
  for (const auto& result : results) {
    rows.push_back({result.entry.name, result.entry.path, result.entry.opens, result.subtitle});
  }
  return rows;
}

class PanelRowsEndToEnd : public ::testing::Test {
 protected:
  // Switches on all the sources used here at once, so a case shows that one source claims a query
  // while the others are available, or what remains when one is taken away.
  void SetUp() override {
    ::setenv("HOME", "/home/me", 1);
    apps = {AppEntry("Safari", safari), AppEntry("News", "/System/Applications/News.app"),
            AppEntry("Calculator", calculator)};
    bookmarks = {bookmark("Daily News", "daily.example"), bookmark("Newsletter Archive", "letters.example"),
                 bookmark("Kivo Docs", "docs.example")};
    keyword = BookmarkKeyword{"bm", bookmarks};
    // The one bookmark with a launch. The keyword typed alone therefore lists it first, although
    // it is the last of the three in the catalog.
    history.record(bookmarks[2].path, PlistDate{now.secondsSinceReferenceDate - 86400});

    std::vector<EmojiRecord> records{{"\U0001F600", "grinning face", "grinning face"},
                                     {"\U0001F431", "cat face", "cat face"},
                                     {"\U0001F639", "cat with tears of joy", "cat with tears of joy"}};
    emoji = EmojiPanel{":", std::make_shared<const EmojiCatalog>(EmojiCatalog::make(records, {}, {})), kivoBundle};

    input.apps = apps;
    input.history = &history;
    input.now = now;
    input.browser = AppEntry("Safari", safari);
    WebSearchSettings web;
    web.alias = "g";
    input.webSearch = web;
    input.calculatorSettings = CalculatorSettings{};
    // Rates are units per euro, so a conversion goes through the euro: 10 USD / 1.2 = 8.33 EUR,
    // and 100 USD / 1.2 * 7.5 = 625 DKK.
    input.currencyRates = CurrencyRates::validated("2024-01-15", {{"EUR", 1}, {"USD", 1.2}, {"DKK", 7.5}});
    input.currencyCode = "DKK";
    // The panel and the keyword are handed over by address and must live as long as input; as
    // members of the same fixture they do.
    input.emojiPanel = &emoji;
    input.bookmarkKeyword = &keyword;
    input.showsFilesInList = true;
    // Answers only queries that contain "budget". File rows are switched on for every case, so
    // other queries would otherwise all need a file row among their expected rows.
    input.fileSearch = [](const std::string& query, const std::optional<FileEnding>&, int limit,
                          const PanelResults::HabitBonus&) {
      std::vector<FileIndexHit> hits;
      if (query.find("budget") != std::string::npos && limit > 0) {
        hits.push_back(FileIndexHit{"/home/me/Documents/budget.numbers", "budget.numbers", 80, {0, 1, 2}});
      }
      return hits;
    };
  }

  std::vector<AppEntry> apps;
  std::vector<AppEntry> bookmarks;
  BookmarkKeyword keyword;
  LaunchHistory history;
  EmojiPanel emoji;
  PanelResults::Input input;
};

TEST_F(PanelRowsEndToEnd, EachSourceReachesTheRows) {
  using Configure = std::function<void(PanelResults::Input&)>;
  auto label = [](const std::string& text) { return std::optional<Subtitle>(Subtitle::label(text)); };
  // Reads the label through the pointer that as returns, so the entry passed in must open a
  // bookmark.
  auto bookmarkRow = [&](const AppEntry& entry) {
    return Row{entry.name, entry.path, entry.opens, label(entry.opens.as<Opening::Bookmark>()->label)};
  };
  // Expected wherever the conversion is not tried: no app or file matches the text, so the web row
  // is all that is left.
  const Row webFallback{"Search Google", safari, Opening::web("https://www.google.com/search?q=10%20usd%20in%20eur"),
                        std::nullopt};
  struct Case {
    const char* what;
    std::string query;
    // Null means the fixture's input is used as it stands.
    Configure configure;
    std::vector<Row> rows;
  };
  // The order of the bookmark rows shows two rules: "news" starts "Newsletter Archive" and so
  // ranks it before "Daily News", while an empty text puts launched entries first and keeps
  // catalog order for the rest. "g c++ budget" also contains the word the file search answers, yet
  // the web keyword claims the query and no file row appears.
  const Case cases[] = {
      {"a calculation leads, before the apps and files", "2+3*4", nullptr,
       {{"14", calculator, Opening::Calculation{"14", "2+3*4"}, label("2+3*4 \u00B7 Copy")}}},
      {"a calculation in the typed separator", " 1,5 * 3 ", nullptr,
       {{"4,5", calculator, Opening::Calculation{"4,5", "1,5 * 3"}, label("1,5 * 3 \u00B7 Copy")}}},
      {"a currency conversion names its target and the rates' day", "10 usd in eur", nullptr,
       {{"8.33 EUR", calculator, Opening::Calculation{"8.33", "10 usd in eur \u00B7 15 Jan"},
         label("10 usd in eur \u00B7 15 Jan \u00B7 Copy")}}},
      {"a bare amount converts into the user's currency", "100 usd", nullptr,
       {{"625 DKK", calculator, Opening::Calculation{"625", "100 usd \u00B7 15 Jan"},
         label("100 usd \u00B7 15 Jan \u00B7 Copy")}}},
      {"without the currency switch the conversion is not tried", "10 usd in eur",
       [](PanelResults::Input& in) { in.calculatorSettings->currency = false; }, {webFallback}},
      {"without rates the conversion is not tried", "10 usd in eur",
       [](PanelResults::Input& in) { in.currencyRates.reset(); }, {webFallback}},
      {"without the calculator nothing is calculated", "2+3*4",
       [](PanelResults::Input& in) {
         in.calculatorSettings.reset();
         // Web search goes too, since an unmatched query would otherwise get the web row.
         in.webSearch.reset();
       },
       {}},
      {"the web keyword gives one search row, plus signs kept", "g c++ budget", nullptr,
       {{"Search Google", safari, Opening::web("https://www.google.com/search?q=c%2B%2B%20budget"), std::nullopt}}},
      {"the web keyword without a browser gives nothing", "g c++ budget",
       [](PanelResults::Input& in) { in.browser.reset(); }, {}},
      {"the web keyword alone is a plain query", "g ", [](PanelResults::Input& in) { in.apps = {}; },
       {{"Search Google", safari, Opening::web("https://www.google.com/search?q=g"), std::nullopt}}},
      {"the bookmark keyword ranks only the bookmarks", "BM news", nullptr,
       {bookmarkRow(bookmarks[1]), bookmarkRow(bookmarks[0])}},
      {"the bookmark keyword alone lists the opened bookmarks first", "  bm ", nullptr,
       {bookmarkRow(bookmarks[2]), bookmarkRow(bookmarks[0]), bookmarkRow(bookmarks[1])}},
      {"an emoji query leaves the apps mode empty once the catalog is loaded", ":cat", nullptr, {}},
      {"while the emoji catalog loads, one notice row", ":cat",
       [](PanelResults::Input& in) {
         // Static because input keeps its address: build runs after this function has returned,
         // when a local panel would be gone.
         static const EmojiPanel loading{":", nullptr, kivoBundle};
         in.emojiPanel = &loading;
       },
       {rowsOf({SearchResult::notice("Loading\u2026", kivoBundle)})}},
  };
  for (const auto& test : cases) {
    // Each case changes its own copy, so a source removed in one is back for the next.
    PanelResults::Input given = input;
    given.query = test.query;
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (test.configure) test.configure(given);
    EXPECT_EQ(rowsOf(PanelResults::build(given)), test.rows) << test.what;
  }
}

// The same lead rows with the other sources of a plain query below them: matching apps, then the
// index's file rows.
TEST_F(PanelRowsEndToEnd, CalculationLeadsAPlainQueryWithAppsAndFiles) {
  AppEntry sheet("2024 budget", "/Applications/2024 budget.app");
  apps.push_back(sheet);
  input.apps = apps;
  input.query = "2024 budget";
  auto rows = rowsOf(PanelResults::build(input));
  // A number followed by a word is no calculation, so exactly the app and the file remain, the app
  // first as a strong match.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "2024 budget");
  EXPECT_EQ(rows[1].name, "budget.numbers");
  EXPECT_EQ(rows[1].subtitle, Subtitle::path("~/Documents"));

  input.query = "2024-12";  // a calculation, though it matches the app
  rows = rowsOf(PanelResults::build(input));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].name, "2012");
  EXPECT_EQ(rows[0].path, calculator);
}

// What the launcher shows in emoji mode: the text after the prefix, searched in the catalog.
TEST_F(PanelRowsEndToEnd, EmojiQueryReachesTheCatalogSearch) {
  // The blank before the prefix is ignored, and the prefix itself is not part of the text.
  auto text = PanelResults::emojiText(" :cat face", std::nullopt, false, &emoji);
  ASSERT_EQ(text, "cat face");
  auto sections = emoji.catalog->searchSections(*text, history, now);
  // The matches come as one section without a title. "cat with tears of joy" lacks "face", so the
  // cat face is the first match.
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_FALSE(sections[0].title);
  ASSERT_FALSE(sections[0].positions.empty());
  // A section holds positions into the catalog rather than the emoji themselves; the assertion
  // above makes the first one safe to read.
  EXPECT_EQ(emoji.catalog->emojiAt(sections[0].positions[0]), "\U0001F431");
  // A file-search prefix claims the query first.
  EXPECT_FALSE(PanelResults::emojiText(":cat", std::string(":"), false, &emoji));
}

}  // namespace
}  // namespace kivo
