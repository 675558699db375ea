/*
 * Pins down the arithmetic of launch records: how count and age make a weight, which dates count
 * as recent, how recording updates a record, and what pruning drops. Pruning removes records that
 * are not recent and then cuts to 500 by weight, breaking ties by date and then by key, as
 * sortHeaviestFirst does.
 */
#include "core/search/LaunchHistory.h"

#include <gtest/gtest.h>

#include <limits>

namespace kivo {
namespace {

constexpr double day = 86400;
constexpr platform::PlistDate now{800000000};

// A negative argument gives a date in the future.
platform::PlistDate daysAgo(double days) { return {now.secondsSinceReferenceDate - days * day}; }

TEST(LaunchHistory, WeightsFollowCountAndAge) {
  struct Case {
    std::int64_t count;
    double daysAgo;
    double weight;
  };
  // The figures fit ln(1 + count) / ln 13, halved for each 14 days: 5 launches 7 days ago give
  // 0.6986 * 0.7071 = 0.4940. Future dates weigh as now, and counts of zero or less weigh nothing.
  const Case cases[] = {
      {12, 0, 1.0},   {1, 0, 0.2702}, {2, 0, 0.4283},  {12, 14, 0.5},   {12, 28, 0.25},
      {100, 0, 1.7993}, {5, 7, 0.4940}, {12, -0.5, 1.0}, {0, 0, 0.0},     {-3, 0, 0.0},
  };
  for (const auto& entry : cases) {
    LaunchRecord record{entry.count, daysAgo(entry.daysAgo)};
    EXPECT_NEAR(record.weight(now), entry.weight, 0.00005) << entry.count << " " << entry.daysAgo;
  }
  EXPECT_EQ((LaunchRecord{12, now}).weight(now), 1.0);  // exactly
}

TEST(LaunchHistory, RecencyBoundsAreStrict) {
  EXPECT_TRUE((LaunchRecord{1, daysAgo(179.9)}).isRecent(now));
  // Both ends are excluded: exactly 180 days old is out, and so is exactly one day ahead.
  EXPECT_FALSE((LaunchRecord{1, daysAgo(180)}).isRecent(now));
  EXPECT_TRUE((LaunchRecord{1, daysAgo(-0.5)}).isRecent(now));
  EXPECT_FALSE((LaunchRecord{1, daysAgo(-1)}).isRecent(now));
  EXPECT_FALSE((LaunchRecord{1, daysAgo(-2)}).isRecent(now));
}

TEST(LaunchHistory, RecordingCountsAndMovesTheDate) {
  LaunchHistory history;
  history.record("k", now);
  EXPECT_EQ(history.records["k"], (LaunchRecord{1, now}));
  history.record("k", daysAgo(3));  // an earlier date still replaces the later one
  EXPECT_EQ(history.records["k"], (LaunchRecord{2, daysAgo(3)}));
  EXPECT_EQ(history.weight("unknown", now), 0);
  EXPECT_EQ(LaunchHistory::empty().weight("k", now), 0);

  // The count stays at the largest value instead of overflowing, while the date still moves.
  history.records["full"] = {std::numeric_limits<std::int64_t>::max(), daysAgo(1)};
  history.record("full", now);
  EXPECT_EQ(history.records["full"], (LaunchRecord{std::numeric_limits<std::int64_t>::max(), now}));
}

TEST(LaunchHistory, PruningDropsOldRecordsThenTheLightest) {
  LaunchHistory history;
  // A zero count weighs nothing but the record is recent, so it stays; age alone decides here
  // because the limit of 500 is not reached.
  history.records["zero count"] = {0, daysAgo(1)};
  history.records["old"] = {50, daysAgo(180)};
  history.records["future"] = {1, daysAgo(-2)};
  history.prune(now);
  EXPECT_EQ(history.records.size(), 1u);
  EXPECT_TRUE(history.records.contains("zero count"));

  // 501 recent records: each case names the one that goes.
  auto filled = [] {
    LaunchHistory many;
    for (int index = 0; index < 498; ++index) many.records["key" + std::to_string(index)] = {5, now};
    return many;
  };
  {
    LaunchHistory many = filled();
    many.records["a"] = {4, now};
    many.records["b"] = {2, now};
    many.records["c"] = {3, now};
    many.prune(now);
    EXPECT_EQ(many.records.size(), 500u);
    EXPECT_FALSE(many.records.contains("b"));
  }
  {
    LaunchHistory many = filled();
    // Equal weights (dates in the future weigh as now): the one used longest ago goes.
    many.records["a"] = {2, daysAgo(-0.2)};
    many.records["b"] = {2, now};
    many.records["c"] = {2, daysAgo(-0.1)};
    many.prune(now);
    EXPECT_FALSE(many.records.contains("b"));
  }
  {
    // Weight and date tie, so the key decides and the greatest, c, goes whatever the order of
    // insertion.
    LaunchHistory many = filled();
    many.records["b"] = {2, now};
    many.records["c"] = {2, now};
    many.records["a"] = {2, now};
    many.prune(now);
    EXPECT_FALSE(many.records.contains("c"));
  }
}

TEST(LaunchHistory, HeaviestFirstComparesComposedKeys) {
  // "é" precomposed and decomposed are the same key for ordering; "f" sorts after both.
  std::vector<WeighedKey> keys{{"f", 1, now}, {"e\xCC\x81", 1, now}, {"d", 2, now}, {"x", 1, daysAgo(-1)}};
  // Raw bytes would put the decomposed key before f, since its first byte is a plain e; composed,
  // it sorts after.
  sortHeaviestFirst(keys);
  EXPECT_EQ(keys[0].key, "d");
  EXPECT_EQ(keys[1].key, "x");
  EXPECT_EQ(keys[2].key, "f");  // U+00E9 is greater than "f" once composed
  EXPECT_EQ(keys[3].key, "e\xCC\x81");
}

}  // namespace
}  // namespace kivo
