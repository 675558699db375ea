/*
 * Covers manual marks on results, their store, and the list filter. A mark is a direction and a
 * date under a key. Marking lower also strips that key from the habits passed in, and that form of
 * set returns whether the habits changed. Setting a mark trims the collection to 500. The store
 * takes its date from a clock, and a file it cannot decode is moved aside.
 */
#include "core/search/ManualRanking.h"

#include <gtest/gtest.h>

#include "core/search/AbbreviationHabits.h"
#include "core/search/ListFilter.h"
#include "core/tests/search/TemporaryFolder.h"

namespace kivo {
namespace {

using Direction = ManualRanking::Direction;
constexpr platform::PlistDate now{800000000};
constexpr platform::PlistDate later{800000100};

TEST(ManualRanking, MarkingLowerMakesTheHabitsForget) {
  AbbreviationHabits habits;
  habits.texts["sa"] = {{"/Safari.app", {1, now}}};
  habits.texts["s"] = {{"/Safari.app", {1, now}}, {"/Slack.app", {1, now}}};
  ManualRanking ranking;

  EXPECT_FALSE(ranking.set(Direction::higher, "/Safari.app", now, habits));
  EXPECT_EQ(habits.texts.size(), 2u);
  // Safari was the sole entry under sa, so that text disappears altogether; under s, Slack
  // remains.
  EXPECT_TRUE(ranking.set(Direction::lower, "/Safari.app", later, habits));
  EXPECT_EQ(ranking.marks["/Safari.app"], (ManualRanking::Mark{Direction::lower, later}));
  EXPECT_EQ(habits.texts, (decltype(habits.texts){{"s", {{"/Slack.app", {1, now}}}}}));
  EXPECT_FALSE(ranking.set(Direction::lower, "/Unknown.app", later, habits));

  // Higher replaces lower and its date without touching the habits; clearing never does.
  habits.texts["sl"] = {{"/Slack.app", {1, now}}};
  // The form without habits leaves them alone, so sl still holds Slack for the checks that follow.
  ranking.set(Direction::lower, "/Slack.app", now);
  EXPECT_FALSE(ranking.set(Direction::higher, "/Slack.app", later, habits));
  EXPECT_EQ(ranking.direction("/Slack.app"), Direction::higher);
  EXPECT_EQ(ranking.marks["/Slack.app"].set, later);
  ranking.set(Direction::lower, "/Slack.app", now);
  EXPECT_FALSE(ranking.set(std::nullopt, "/Slack.app", later, habits));
  EXPECT_FALSE(ranking.direction("/Slack.app"));
  EXPECT_TRUE(habits.texts.contains("sl"));
  EXPECT_FALSE(ranking.set(std::nullopt, "/never marked", later, habits));
}

TEST(ManualRanking, KeepsTheFiveHundredLatestMarks) {
  auto filled = [] {
    ManualRanking ranking;
    for (int index = 0; index < 499; ++index) {
      ranking.marks["key" + std::to_string(index)] = {Direction::higher, later};
    }
    return ranking;
  };
  ManualRanking oldest = filled();
  // Written straight into marks, so no trimming happens yet: 499 + 1 = 500. The set below makes
  // 501 and pushes out the oldest date.
  oldest.marks["b"] = {Direction::lower, now};
  oldest.set(Direction::higher, "a", later);
  EXPECT_EQ(oldest.marks.size(), 500u);
  EXPECT_FALSE(oldest.marks.contains("b"));

  ManualRanking sameDate = filled();
  // All dates are equal here, so the key decides: zz sorts after a and the numbered keys, and
  // goes.
  sameDate.marks["zz"] = {Direction::lower, later};
  sameDate.set(Direction::higher, "a", later);
  EXPECT_FALSE(sameDate.marks.contains("zz"));
  EXPECT_TRUE(sameDate.marks.contains("a"));
}

TEST(ManualRanking, StoreReadsItsClockAndRefusesUnknownDirections) {
  testing::TemporaryFolder temporary;
  auto url = temporary.path() / ManualRankingStore::fileName;
  // load and save take no date on this store, so the clock is held at now to keep the result
  // fixed.
  platform::ManualClock clock(now);
  ManualRankingStore store(url, clock);
  ManualRanking ranking;
  ranking.set(Direction::lower, "/a", now);
  ranking.set(Direction::higher, "/b", later);
  EXPECT_TRUE(store.save(ranking));
  EXPECT_EQ(ManualRankingStore(url, clock).load(), ranking);

  // One unknown direction makes the whole file undecodable; its text is kept aside unchanged and
  // the marks start empty.
  testing::writeText(url, "{\"marks\":{\"/a\":{\"direction\":\"sideways\",\"set\":1}}}");
  EXPECT_EQ(ManualRankingStore(url, clock).load(), ManualRanking::empty());
  EXPECT_EQ(testing::readText(temporary.path() / "ranking.json.corrupt"),
            "{\"marks\":{\"/a\":{\"direction\":\"sideways\",\"set\":1}}}");
}

TEST(ListFilter, NormalizesAndMatchesWholeCharacters) {
  // The no-break space is trimmed just like a space or tab.
  EXPECT_EQ(ListFilter::normalize(" \tSafari\u00A0 "), "safari");
  EXPECT_EQ(ListFilter::normalize("\nÆble\n"), "\næble\n");  // line breaks stay

  struct Case {
    const char* query;
    const char* first;
    const char* second;
    bool matches;
  };
  // A match in either text is enough, and the query is expected to be normalized already.
  const Case cases[] = {
      {"", "", "", true},
      {"", "anything", "", true},
      {"saf", "Safari", "", true},
      {"saf", "Browser", "/Applications/SAFARI.app", true},
      {"Saf", "Safari", "", false},  // only the row is lowercased
      {"cafe\xCC\x81", "Café", "", true},  // canonically equivalent
      {"cafe", "Café", "", false},  // accents count
      {"e", "é", "", false},  // a base letter is not a whole accented character
      {"xyz", "Safari", "Notes", false},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ListFilter::matches(entry.query, entry.first, entry.second), entry.matches)
        << entry.query << " / " << entry.first << " / " << entry.second;
  }
}

}  // namespace
}  // namespace kivo
