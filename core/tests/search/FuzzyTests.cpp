#include "core/search/Fuzzy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kivo;

Fuzzy::Match run(const std::string& query, const std::string& text, Fuzzy::Workspace& workspace) {
  auto folded = Fuzzy::foldQuery(query);
  Haystack haystack(text);
  auto byText = Fuzzy::match(folded, haystack.folded(), haystack.wordStart(), workspace);
  // The byte-assisted form must agree with the plain one.
  EXPECT_EQ(Fuzzy::match(folded, haystack, workspace), byText) << query << " / " << text;
  return byText;
}

TEST(Fuzzy, WorkedExamplesAndTieBreaks) {
  struct Case {
    std::string query;
    std::string text;
    std::int64_t score;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {"saf", "Safari", 66, {0, 1, 2}},
      {"Saf", "Safari", 66, {0, 1, 2}},
      {"gc", "Google Chrome", 32, {0, 7}},
      {"vs code", "Visual Studio Code", 108, {0, 7, 14, 15, 16, 17}},
      {"vscode", "Visual Studio Code", 108, {0, 7, 14, 15, 16, 17}},
      {"ab", "aXab", 22, {0, 3}},                  // gap and adjacent tie: the gap stays
      {"code", "Visual Studio Code", 60, {14, 15, 16, 17}},
      {"a", "banana", 2, {1}},                     // the earliest of equal ends
      {"cafe", "Caf\u00E9", 88, {0, 1, 2, 3}},
      {"caffe", "Caffe\u0300", 110, {0, 1, 2, 3, 4}},
      {"z", "abcdefghijklmnopqrstuvwxyz", -46, {25}},  // negative scores still match
  };
  Fuzzy::Workspace workspace;
  for (const auto& item : cases) {
    auto result = run(item.query, item.text, workspace);
    ASSERT_TRUE(result.matched()) << item.query << " / " << item.text;
    EXPECT_EQ(result.score, item.score) << item.query << " / " << item.text;
    EXPECT_EQ(*result.positions, item.positions) << item.query << " / " << item.text;
  }
}

TEST(Fuzzy, NoPlacement) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Safari"},
      {"   \t", "Safari"},
      {"safarix", "Safari"},   // longer than the haystack
      {"fas", "Safari"},       // out of order
      {"q", "Safari"},
      {"a", ""},
  };
  Fuzzy::Workspace workspace;
  for (const auto& [query, text] : cases) {
    auto result = run(query, text, workspace);
    EXPECT_FALSE(result.matched()) << query << " / " << text;
    EXPECT_EQ(result.score, 0);
  }
}

TEST(Fuzzy, FoldQueryDropsWhiteSpaceAndFolds) {
  EXPECT_EQ(Fuzzy::foldQuery(" V\u00A0s\tC\u00D6de\n"), (std::vector<Character>{"v", "s", "c", "o", "d", "e"}));
  EXPECT_TRUE(Fuzzy::foldQuery(" \u3000 ").empty());
}

TEST(Fuzzy, WorkspaceReuseGivesTheSameResult) {
  Fuzzy::Workspace workspace;
  auto first = run("gc", "Google Chrome", workspace);
  run("vscode", "Visual Studio Code and a much longer tail of text", workspace);
  run("abcdefghij", "a b c d e f g h i j k l m n o p", workspace);
  EXPECT_EQ(run("gc", "Google Chrome", workspace), first);
  EXPECT_EQ(run("ab", "aXab", workspace).positions, (std::vector<int>{0, 3}));
}

TEST(Fuzzy, ByteScoresNeverFallBelowCharacterScores) {
  struct Case {
    std::string query;
    std::string text;
  };
  const Case cases[] = {
      {"saf", "Safari"}, {"gc", "Google Chrome"}, {"vs code", "Visual Studio Code"}, {"ab", "aXab"},
      {"\u03C9x", "\u03A9 \u00F8x"},  // ω against Ω; and ø's byte 255 equals ω's as bytes
      {"\u00F8x", "\u03A9x"},         // ø and Ω share the byte 255 only
  };
  Fuzzy::Workspace workspace;
  for (const auto& item : cases) {
    auto folded = Fuzzy::foldQuery(item.query);
    Haystack haystack(item.text);
    auto queryBytes = Haystack::asciiBytes(folded);
    auto bytes = Fuzzy::matchBytes(queryBytes, haystack);
    auto characters = Fuzzy::match(folded, haystack, workspace);
    bool ascii = std::ranges::none_of(queryBytes, [](std::uint8_t b) { return b == 255; });
    if (ascii) {
      ASSERT_TRUE(bytes);
      EXPECT_EQ(*bytes, characters.score) << item.query;
    } else if (characters.matched()) {
      ASSERT_TRUE(bytes);
      EXPECT_GE(*bytes, characters.score) << item.query;
    }
  }
  // Characters that differ but are both non-ASCII look alike to the byte scorer.
  auto queryBytes = Haystack::asciiBytes(Fuzzy::foldQuery("\u00F8x"));
  Haystack omega("\u03A9x");
  EXPECT_FALSE(Fuzzy::match(Fuzzy::foldQuery("\u00F8x"), omega, workspace).matched());
  EXPECT_EQ(Fuzzy::matchBytes(queryBytes, omega), 44);
}

TEST(Fuzzy, ByteScorerEdges) {
  std::vector<std::int64_t> scratch(4);
  const std::uint8_t query[] = {'a'};
  const std::uint8_t haystack[] = {'b', 'a'};
  const bool starts[] = {true, false};
  EXPECT_EQ(Fuzzy::matchBytes(scratch, 2, query, haystack, starts), 2);
  EXPECT_FALSE(Fuzzy::matchBytes(scratch, 0, query, haystack, starts));
  EXPECT_FALSE(Fuzzy::matchBytes(scratch, 2, {}, haystack, starts));
  // Long names put the rows on the heap.
  std::string longName(100, 'x');
  longName += "yz";
  const std::uint8_t yz[] = {'y', 'z'};
  EXPECT_EQ(Fuzzy::matchBytes(yz, Haystack(longName)), 4 - 200 + 4 + 18);
}

}  // namespace
