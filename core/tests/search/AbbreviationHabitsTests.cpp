/*
 * Checks the memory of which keys were chosen for a typed text: recording, lookup, forgetting,
 * pruning and the JSON file. Each text maps to keys, and each key has a weight and a date of use.
 * The current time is passed in to the calls that need it, so one fixed date makes the results
 * exact. Many tests fill the texts map directly to reach a state in one step, such as a text with
 * five keys.
 */
#include "core/search/AbbreviationHabits.h"

#include <gtest/gtest.h>

#include "core/tests/search/TemporaryFolder.h"

namespace kivo {
namespace {

constexpr double day = 86400;
constexpr platform::PlistDate now{800000000};

// A negative number gives a date after now, which the eviction cases below use.
platform::PlistDate daysAgo(double days) { return {now.secondsSinceReferenceDate - days * day}; }

TEST(AbbreviationHabits, RecordingKeepsThreeKeysPerText) {
  AbbreviationHabits habits;
  habits.record("/A.app", "sa", now);
  EXPECT_EQ(habits.texts["sa"], (AbbreviationHabits::KeyMap{{"/A.app", {1, now}}}));

  struct Case {
    const char* name;
    AbbreviationHabits::KeyMap before;
    const char* evicted;
  };
  // In the second case x and y are dated after now, so z is the oldest. In the third z is last by
  // key, not by the order written. The new key starts at 1, lighter than the others in the last
  // two cases, yet it stays.
  const Case cases[] = {
      {"lightest goes", {{"x", {5, now}}, {"y", {1, now}}, {"z", {3, now}}}, "y"},
      {"equal weights: used longest ago goes", {{"x", {2, daysAgo(-0.3)}}, {"y", {2, daysAgo(-0.2)}}, {"z", {2, now}}}, "z"},
      {"equal weights and dates: last key goes", {{"x", {2, now}}, {"z", {2, now}}, {"y", {2, now}}}, "z"},
  };
  for (const auto& entry : cases) {
    AbbreviationHabits full;
    full.texts["t"] = entry.before;
    full.record("new", "t", now);
    EXPECT_EQ(full.texts["t"].size(), 3u) << entry.name;
    EXPECT_TRUE(full.texts["t"].contains("new")) << entry.name;
    EXPECT_FALSE(full.texts["t"].contains(entry.evicted)) << entry.name;
  }

  // Recording a key the full text already holds changes only that key.
  AbbreviationHabits full;
  full.texts["t"] = {{"x", {5, now}}, {"y", {1, now}}, {"z", {3, now}}};
  full.record("y", "t", now);
  EXPECT_EQ(full.texts["t"], (AbbreviationHabits::KeyMap{{"x", {5, now}}, {"y", {2, now}}, {"z", {3, now}}}));

  // A text read with more keys keeps them until each later recording removes one.
  AbbreviationHabits wide;
  wide.texts["t"] = {{"a", {5, now}}, {"b", {4, now}}, {"c", {3, now}}, {"d", {2, now}}, {"e", {1, now}}};
  wide.record("a", "t", now);
  EXPECT_EQ(wide.texts["t"].size(), 4u);
  EXPECT_FALSE(wide.texts["t"].contains("e"));
}

TEST(AbbreviationHabits, LookupGivesRecentKeysHeaviestFirst) {
  AbbreviationHabits habits;
  // The stale key has by far the greatest weight, but at exactly 180 days it is already too old to
  // be given.
  habits.texts["sa"] = {{"light", {1, now}}, {"heavy", {9, now}}, {"stale", {50, daysAgo(180)}}};
  EXPECT_EQ(habits.keys("sa", now), (std::vector<std::string>{"heavy", "light"}));
  EXPECT_TRUE(habits.keys("unknown", now).empty());
  habits.texts["old"] = {{"k", {3, daysAgo(181)}}};
  EXPECT_TRUE(habits.keys("old", now).empty());
}

TEST(AbbreviationHabits, ForgettingRemovesTheKeyEverywhere) {
  AbbreviationHabits habits;
  habits.texts["a"] = {{"k", {1, now}}, {"other", {1, now}}};
  habits.texts["b"] = {{"k", {1, now}}};
  habits.texts["empty"] = {};
  // Forgetting an unknown key changes nothing, so even the empty text stays. Forgetting "k" drops
  // "b", which becomes empty, and also the text that was empty before.
  EXPECT_FALSE(habits.forget("nobody"));
  EXPECT_EQ(habits.texts.size(), 3u);
  EXPECT_TRUE(habits.forget("k"));
  EXPECT_EQ(habits.texts, (decltype(habits.texts){{"a", {{"other", {1, now}}}}}));
}

TEST(AbbreviationHabits, PruningKeepsRecentRecordsAndTheHeaviestTexts) {
  AbbreviationHabits habits;
  habits.texts["mixed"] = {{"new", {1, now}}, {"old", {1, daysAgo(200)}}};
  habits.texts["gone"] = {{"old", {1, daysAgo(200)}}};
  // A text goes together with its last record: "gone" held nothing else, while "mixed" keeps its
  // new key.
  habits.prune(now);
  EXPECT_EQ(habits.texts, (decltype(habits.texts){{"mixed", {{"new", {1, now}}}}}));

  AbbreviationHabits many;
  for (int index = 0; index < 500; ++index) {
    many.texts["t" + std::to_string(index)] = {{"k", {3, now}}};
  }
  // Its best key is lighter than every other text's.
  many.texts["weakest"] = {{"a", {2, now}}, {"b", {1, now}}};
  // There are 501 texts, one over the limit. The weights of "weakest" also add up to 3, so a
  // ranking by sum would be a tie; its best key, 2 against 3, decides.
  many.prune(now);
  EXPECT_EQ(many.texts.size(), 500u);
  EXPECT_FALSE(many.texts.contains("weakest"));
}

TEST(AbbreviationHabits, StoreRoundTripsTheJsonForm) {
  testing::TemporaryFolder temporary;
  auto url = temporary.path() / AbbreviationHabitsStore::fileName;
  AbbreviationHabits habits;
  habits.record("/Applications/Notes.app", "no", now);
  habits.record("/Applications/Numbers.app", "no", now);
  AbbreviationHabitsStore store(url);
  EXPECT_TRUE(store.save(AbbreviationHabits::empty(), now));
  EXPECT_EQ(testing::readText(url), "{\"texts\":{}}");
  EXPECT_TRUE(store.save(habits, now));
  // A new store on the same path has to read the file, so equality shows that the weights and
  // dates survive the JSON form.
  EXPECT_EQ(AbbreviationHabitsStore(url).load(now), habits);
  // The record has no date. That makes the whole file unreadable: load gives the empty habits, and
  // a file with the suffix .corrupt appears beside it.
  testing::writeText(url, "{\"texts\":{\"no\":{\"k\":{\"count\":1}}}}");
  EXPECT_EQ(AbbreviationHabitsStore(url).load(now), AbbreviationHabits::empty());
  EXPECT_TRUE(std::filesystem::exists(temporary.path() / "abbreviations.json.corrupt"));
}

}  // namespace
}  // namespace kivo
