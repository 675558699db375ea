/*
 * Checks how typed text becomes an address to open or a web search, and how the settings behind
 * that are kept. WebQuery::target chooses between the two, WebSearch::searchTarget fills in the
 * engine's template, and the keyword functions split a leading keyword from the query. Settings
 * make a round trip through in-memory defaults, and browser lookup is a lambda, so the tests
 * depend on no installed browser.
 */
#include "core/sources/WebSearch.h"

#include <gtest/gtest.h>

namespace {

using kivo::SearchEngine;
using kivo::WebSearchSettings;
using kivo::WebTarget;
namespace WebQuery = kivo::WebQuery;
namespace WebSearch = kivo::WebSearch;

TEST(WebQuery, AddressesOpenAndEverythingElseIsSearched) {
  WebSearchSettings google;
  struct Case {
    std::string text;
    std::optional<WebTarget> expected;
  };
  const Case cases[] = {
      {"alpha.test", WebTarget{"alpha.test", "https://alpha.test"}},
      {"www.alpha.test/a?b=c", WebTarget{"alpha.test", "https://www.alpha.test/a?b=c"}},
      {"HTTP://Alpha.test", WebTarget{"Alpha.test", "HTTP://Alpha.test"}},
      {"WWW.alpha.test", WebTarget{"WWW.alpha.test", "https://WWW.alpha.test"}},
      {"http://localhost:3000", WebTarget{"localhost", "http://localhost:3000"}},
      {"  sub.alpha.co.uk/path \n", WebTarget{"sub.alpha.co.uk", "https://sub.alpha.co.uk/path"}},
      {"localhost:3000", WebTarget{"Search Google", "https://www.google.com/search?q=localhost:3000"}},
      {"1.5", WebTarget{"Search Google", "https://www.google.com/search?q=1.5"}},
      {"e.g", WebTarget{"Search Google", "https://www.google.com/search?q=e.g"}},
      {"hello world", WebTarget{"Search Google", "https://www.google.com/search?q=hello%20world"}},
      {"https://", WebTarget{"Search Google", "https://www.google.com/search?q=https://"}},
      {"c++ test", WebTarget{"Search Google", "https://www.google.com/search?q=c%2B%2B%20test"}},
      {"a&b=c", WebTarget{"Search Google", "https://www.google.com/search?q=a%26b%3Dc"}},
      {"a/b?c", WebTarget{"Search Google", "https://www.google.com/search?q=a/b?c"}},
      {"ü", WebTarget{"Search Google", "https://www.google.com/search?q=%C3%BC"}},
      {"  \n", std::nullopt},
  };
  for (const auto& test : cases) EXPECT_EQ(WebQuery::target(test.text, google), test.expected) << test.text;

  for (const char* domain : {"alpha.test", "sub.alpha.co.uk/path", "hello.world"}) {
    EXPECT_TRUE(WebQuery::looksLikeDomain(domain)) << domain;
  }
  // The last label needs at least two characters and no digit, which rules out "e.g", "1.5" and
  // "alpha.t3st". Empty labels, a single label and a port are refused too.
  for (const char* other : {"1.5", "e.g", "a..test", "localhost", "alpha.test:8080", "alpha.t3st", ".test", "a."}) {
    EXPECT_FALSE(WebQuery::looksLikeDomain(other)) << other;
  }
}

TEST(WebSearch, CustomTemplatesAreCheckedAndFallBackToGoogle) {
  EXPECT_TRUE(kivo::SearchEngines::isValidTemplate("https://find.example/?q=%s"));
  // A template needs both a web scheme and the %s placeholder; each of these lacks at least one of
  // them.
  for (const char* bad : {"search?q=%s", "%s", "ftp://find.example/?q=%s", "https://find.example/?q=", ""}) {
    EXPECT_FALSE(kivo::SearchEngines::isValidTemplate(bad)) << bad;
  }
  // The fallback replaces the title as well as the address, so the user sees which engine will
  // really be used.
  WebSearchSettings custom{SearchEngine::custom, "search?q=%s", "", ""};
  EXPECT_EQ(WebSearch::searchTarget("cats", custom),
            (WebTarget{"Search Google", "https://www.google.com/search?q=cats"}));
  // Both placeholders are filled, each with the escaped query.
  custom.customTemplate = "https://find.example/%s?again=%s";
  EXPECT_EQ(WebSearch::searchTarget("a b", custom),
            (WebTarget{"Search the web", "https://find.example/a%20b?again=a%20b"}));
  EXPECT_FALSE(WebSearch::searchTarget("", custom));
  WebSearchSettings duck{SearchEngine::duckDuckGo, "", "", ""};
  EXPECT_EQ(WebSearch::searchTarget("x", duck)->title, "Search DuckDuckGo");
}

// The keyword matches without regard to case, beyond ASCII too ("ø" and "Ø"), and must be followed
// by white space. "g" alone is therefore no match, while "g " is a match with an empty query.
TEST(WebQuery, TextAfterKeyword) {
  struct Case {
    std::string keyword, text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"g", "g cats", "cats"}, {"g", "G   cats  ", "cats"}, {"g", "  g cats", "cats"}, {"g", "gcats", {}},
      {"g", "g", {}},          {"g", "g ", ""},              {"", "g cats", {}},        {"bm", "BM  news\n", "news"},
      {"ø", "Ø fjord", "fjord"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(WebQuery::textAfterKeyword(test.keyword, test.text), test.expected) << test.text;
  }
  WebSearchSettings settings;
  settings.alias = "g";
  EXPECT_EQ(WebSearch::aliasQuery("g cats", settings), "cats");
  // Here an empty query counts as none, unlike in textAfterKeyword, so "g " starts no search.
  EXPECT_EQ(WebSearch::aliasQuery("g ", settings), std::nullopt);
}

TEST(WebSearchSettings, LoadsSavesAndChoosesBrowsers) {
  auto empty = platform::makeMemoryDefaults();
  EXPECT_EQ(WebSearchSettings::load(*empty), WebSearchSettings{});
  EXPECT_TRUE(WebSearch::isEnabled(*empty));
  // An unknown engine name reads as Google, and the string "no" is not a Boolean, so the switch
  // keeps its default of on.
  auto yahoo = platform::makeMemoryDefaults({{"webSearchEngine", "yahoo"}, {"webSearchEnabled", "no"}});
  EXPECT_EQ(WebSearchSettings::load(*yahoo).engine, SearchEngine::google);
  EXPECT_TRUE(WebSearch::isEnabled(*yahoo));

  WebSearchSettings value{SearchEngine::kagi, "https://x.test/?q=%s", "k", "org.example.browser"};
  value.save(*empty);
  EXPECT_EQ(empty->string("webSearchEngine"), "kagi");
  EXPECT_EQ(WebSearchSettings::load(*empty), value);

  // With no browser chosen the lookup must not even be called; the flag proves it, since the
  // result alone could not.
  bool asked = false;
  EXPECT_EQ(WebSearchSettings{}.browserLocation([&](const std::string&) {
    asked = true;
    return std::optional<std::string>("/x");
  }),
            std::nullopt);
  EXPECT_FALSE(asked);
  EXPECT_EQ(value.browserLocation([](const std::string& id) { return std::optional<std::string>("/Apps/" + id); }),
            "/Apps/org.example.browser");

  using kivo::WebBrowser;
  // The first of two entries with the same identifier stays, and the result is sorted by name, not
  // by identifier or input order.
  EXPECT_EQ(WebBrowser::uniqued({{"B", "Safari", "/b"}, {"A", "Chrome", "/a"}, {"B", "Safari copy", "/b2"}}),
            (std::vector<WebBrowser>{{"A", "Chrome", "/a"}, {"B", "Safari", "/b"}}));
  // Digits compare as numbers: plain text order would put "Browser 10" before "Browser 9".
  auto numbered = WebBrowser::uniqued({{"x", "Browser 10", ""}, {"y", "Browser 9", ""}});
  EXPECT_EQ(numbered[0].name, "Browser 9");
}

}  // namespace
