#include "core/search/Fuzzy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/tests/FuzzRun.h"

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

// The whole table, filled cell by cell with no shortcut: the matcher skips texts by their byte
// mask and fills only the cells between each character's earliest and latest places, and must
// give exactly this score and these positions, ties included.
Fuzzy::Match fullTable(std::span<const Character> query, const Haystack& haystack) {
  std::size_t m = query.size();
  std::size_t n = haystack.size();
  if (m == 0 || m > n) {
    return {};
  }
  auto folded = haystack.folded();
  auto starts = haystack.wordStart();
  auto bonus = [&](std::size_t k) { return starts[k] ? Fuzzy::wordStartBonus : Fuzzy::plainBonus; };
  const std::int64_t none = Fuzzy::impossible;
  std::vector<std::vector<std::int64_t>> score(m, std::vector<std::int64_t>(n, none));
  std::vector<std::vector<int>> origin(m, std::vector<int>(n, -1));
  for (std::size_t k = 0; k < n; ++k) {
    if (folded[k] == query[0]) {
      score[0][k] = bonus(k) - Fuzzy::skipPenalty * static_cast<std::int64_t>(k);
    }
  }
  for (std::size_t i = 1; i < m; ++i) {
    for (std::size_t k = 1; k < n; ++k) {
      if (folded[k] != query[i]) {
        continue;
      }
      for (std::size_t j = 0; j < k; ++j) {
        if (score[i - 1][j] <= none) {
          continue;
        }
        std::int64_t skipped = Fuzzy::skipPenalty * static_cast<std::int64_t>(k - j - 1);
        std::int64_t value = score[i - 1][j] - skipped + bonus(k) + (j + 1 == k ? Fuzzy::adjacencyBonus : 0);
        // An earlier origin wins a tie with a later skip; the adjacent one only when strictly better.
        bool better = j + 1 == k ? value > score[i][k] : (origin[i][k] < 0 || value > score[i][k]);
        if (better) {
          score[i][k] = value;
          origin[i][k] = static_cast<int>(j);
        }
      }
    }
  }
  std::int64_t best = none;
  std::size_t end = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (score[m - 1][k] > best) {
      best = score[m - 1][k];
      end = k;
    }
  }
  if (best <= none) {
    return {};
  }
  std::vector<int> positions(m);
  int at = static_cast<int>(end);
  for (std::size_t i = m; i-- > 0;) {
    positions[i] = at;
    at = origin[i][static_cast<std::size_t>(at)];
  }
  return Fuzzy::Match{best, std::move(positions)};
}

// The byte scorer's whole table, every cell filled: the fast scorer searches bytes with the C
// library and fills only the cells between each byte's earliest and latest places.
std::optional<std::int64_t> fullByteTable(std::span<const std::uint8_t> query, const Haystack& haystack) {
  std::size_t m = query.size();
  std::size_t n = haystack.size();
  if (m == 0 || n == 0) {
    return std::nullopt;
  }
  auto bytes = haystack.bytes();
  auto starts = haystack.wordStart();
  auto bonus = [&](std::size_t k) { return starts[k] ? Fuzzy::wordStartBonus : Fuzzy::plainBonus; };
  const std::int64_t none = Fuzzy::impossible;
  std::vector<std::int64_t> row(n, none);
  for (std::size_t k = 0; k < n; ++k) {
    if (bytes[k] == query[0]) {
      row[k] = bonus(k) - Fuzzy::skipPenalty * static_cast<std::int64_t>(k);
    }
  }
  for (std::size_t i = 1; i < m; ++i) {
    std::vector<std::int64_t> next(n, none);
    for (std::size_t k = 1; k < n; ++k) {
      if (bytes[k] != query[i]) {
        continue;
      }
      for (std::size_t j = 0; j < k; ++j) {
        if (row[j] > none) {
          std::int64_t skipped = Fuzzy::skipPenalty * static_cast<std::int64_t>(k - j - 1);
          next[k] = std::max(next[k], row[j] - skipped + bonus(k) + (j + 1 == k ? Fuzzy::adjacencyBonus : 0));
        }
      }
    }
    row = std::move(next);
  }
  std::int64_t best = *std::ranges::max_element(row);
  if (best <= none) {
    return std::nullopt;
  }
  return best;
}

TEST(Fuzzy, ShortcutsAgreeWithTheWholeTable) {
  // Few distinct characters give many placements and ties; the non-ASCII ones fold onto ASCII
  // (É, Å), share the byte 255 (ø, ω, Ω) or are several scalars (e and a combining acute).
  const std::vector<std::string> alphabet = {"a", "b", "A", " ", "-", "\u00C9", "e\u0301", "\u00F8",
                                             "\u03C9", "\u03A9", "\u00C5", "1", "B"};
  std::srand(20261221);
  auto pick = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text += alphabet[static_cast<std::size_t>(std::rand()) % alphabet.size()];
    }
    return text;
  };
  Fuzzy::Workspace workspace;
  std::vector<std::int64_t> dirty(64);
  int matched = 0;
  for (int round = 0; round < 3000; ++round) {
    auto query = Fuzzy::foldQuery(pick(1 + static_cast<std::size_t>(std::rand()) % 4));
    Haystack haystack(pick(static_cast<std::size_t>(std::rand()) % 14));
    auto expected = fullTable(query, haystack);
    ASSERT_EQ(Fuzzy::match(query, haystack, workspace), expected) << round;
    ASSERT_EQ(Fuzzy::match(query, haystack.folded(), haystack.wordStart(), workspace), expected) << round;
    // A scorer told the least score its caller can use gives that score exactly when it is
    // reached, and otherwise only something below it.
    const Fuzzy::PreparedQuery prepared(query);
    ASSERT_EQ(Fuzzy::score(prepared, haystack, workspace),
              expected.matched() ? std::optional<std::int64_t>(expected.score) : std::nullopt)
        << round;
    for (std::int64_t atLeast : {std::int64_t{-30}, std::int64_t{0}, std::int64_t{20}, std::int64_t{40},
                                 std::int64_t{60}, std::int64_t{200}}) {
      auto bounded = Fuzzy::score(prepared, haystack, workspace, atLeast);
      if (expected.matched() && expected.score >= atLeast) {
        ASSERT_EQ(bounded, expected.score) << round << " at least " << atLeast;
      } else if (bounded) {
        ASSERT_LT(*bounded, atLeast) << round << " at least " << atLeast;
      }
    }
    auto queryBytes = Haystack::asciiBytes(query);
    auto expectedBytes = fullByteTable(queryBytes, haystack);
    ASSERT_EQ(Fuzzy::matchBytes(queryBytes, haystack), expectedBytes) << round;
    // Scratch rows left over from a longer name must not leak into the next score.
    std::fill(dirty.begin(), dirty.end(), std::int64_t{7});
    ASSERT_EQ(Fuzzy::matchBytes(dirty, haystack.size(), queryBytes, haystack.bytes(), haystack.wordStart()),
              expectedBytes)
        << round;
    matched += expected.matched() ? 1 : 0;
  }
  // Both answers are well represented.
  EXPECT_GT(matched, 300);
  EXPECT_LT(matched, 2700);
}

TEST(Fuzzy, ASCIIBytePlacementAgreesWithTheCharacterMatcher) {
  // ASCII texts whose folded bytes and word starts are given as they stand: the same score and
  // the same positions as the character matcher on the text's haystack, with a workspace and a
  // positions buffer reused across texts of every length.
  const std::string alphabet = "abAB -_.1(2)x,Xy";
  std::srand(20261226);
  auto pick = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[static_cast<std::size_t>(std::rand()) % alphabet.size()];
    return text;
  };
  Fuzzy::Workspace reused, fresh;
  std::vector<int> positions(8, -7);
  int matched = 0;
  for (int round = 0; round < 3000; ++round) {
    auto query = Fuzzy::foldQuery(pick(1 + static_cast<std::size_t>(std::rand()) % 4));
    if (round % 50 == 0) query.push_back("\u00E9");  // a query character no ASCII text holds
    Haystack haystack(pick(static_cast<std::size_t>(std::rand()) % 40));
    auto expected = fullTable(query, haystack);
    ASSERT_EQ(Fuzzy::match(query, haystack, fresh), expected) << round;
    auto queryBytes = Haystack::asciiBytes(query);
    std::vector<bool> flags(haystack.wordStart().begin(), haystack.wordStart().end());
    std::unique_ptr<bool[]> starts = std::make_unique<bool[]>(flags.size() + 1);
    std::copy(flags.begin(), flags.end(), starts.get());
    auto placed = Fuzzy::placeBytes(queryBytes, haystack.bytes(), std::span<const bool>(starts.get(), flags.size()),
                                    reused, std::span<int>(positions.data(), query.size()));
    ASSERT_EQ(placed.has_value(), expected.matched()) << round;
    if (!placed) continue;
    ++matched;
    EXPECT_EQ(*placed, expected.score) << round;
    EXPECT_EQ(std::vector<int>(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(query.size())),
              *expected.positions)
        << round;
  }
  EXPECT_GT(matched, 300);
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

namespace {

// File names and titles are outside bytes: truncated, bit-flipped and spliced variants of a
// small corpus must build sound haystacks, and the two scorers must agree on them.
TEST(Fuzzy, MangledTextsBuildSoundHaystacks) {
  const std::vector<std::string> corpus = {
      "Caffe\u0300 Ol\u00E9", "iTerm2", "\U0001F1E9\U0001F1F0 flag", "a\r\nb", "x86_64-linux", "\u00DFtra\u00DFe",
      "\xC3\x28 broken", "\u216B \u00BD", "e\u0301\u0302\u0303", "HTMLView (copy).txt",
  };
  const auto run = platform::testing::FuzzRun::fromEnvironment(3000, 0x9E3779B97F4A7C15ULL);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::uint64_t seed = run.seed | 1;  // xorshift never leaves 0
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  Fuzzy::Workspace workspace;
  for (std::uint64_t i = 0; i < run.iterations; ++i) {
    std::string text = corpus[next() % corpus.size()];
    switch (next() % 3) {
      case 0:
        text.resize(next() % (text.size() + 1));
        break;
      case 1:
        if (!text.empty()) {
          text[next() % text.size()] ^= static_cast<char>(1u << (next() % 8));
        }
        break;
      default:
        text += corpus[next() % corpus.size()].substr(0, next() % 6);
        break;
    }
    Haystack haystack(text);
    ASSERT_EQ(haystack.wordStart().size(), haystack.size());
    ASSERT_EQ(haystack.bytes().size(), haystack.size());
    if (!haystack.empty()) {
      EXPECT_TRUE(haystack.wordStart()[0]);
    }
    auto query = Fuzzy::foldQuery(text.substr(0, next() % (text.size() + 1)));
    auto byCharacters = Fuzzy::match(query, haystack, workspace);
    EXPECT_EQ(byCharacters, Fuzzy::match(query, haystack.folded(), haystack.wordStart(), workspace));
    auto byBytes = Fuzzy::matchBytes(Haystack::asciiBytes(query), haystack);
    if (byCharacters.matched()) {
      ASSERT_TRUE(byBytes);
      EXPECT_GE(*byBytes, byCharacters.score);
      EXPECT_TRUE(std::is_sorted(byCharacters.positions->begin(), byCharacters.positions->end()));
    }
  }
}

}  // namespace
