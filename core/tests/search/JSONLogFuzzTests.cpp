/*
 * Feeds damaged JSON to four stored logs and checks that whatever still decodes survives a trip
 * through text. A corpus of one valid document per log is mangled by a seeded generator, parsed,
 * and offered to each log type in turn through checkDecodes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/search/AbbreviationHabits.h"
#include "core/search/LaunchHistory.h"
#include "core/search/ManualRanking.h"
#include "core/settings/UsageLog.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/tests/FuzzRun.h"

namespace kivo {
namespace {

// The stores' files are outside bytes: mangled variants of each log's own JSON must decode to
// a value or to none, never crash, and what decodes must encode back to the same value.
template <class Log>
void checkDecodes(const nlohmann::json& json) {
  if (auto log = Log::fromJson(json)) {
    // Goes through text rather than the JSON tree, so number and string formatting is checked too.
    auto again = platform::Json::parse(platform::Json::compact(log->toJson()));
    ASSERT_TRUE(again);
    // A failed assertion returns from this helper and not from the test, so the fuzz loop carries
    // on.
    ASSERT_EQ(Log::fromJson(*again), log);
  }
}

TEST(JSONLogFuzz, MangledStoreFilesNeverCrash) {
  platform::PlistDate now{800000000.25};
  LaunchHistory history;
  history.record("/Applications/Safari.app", now);
  history.record("ø", now);
  AbbreviationHabits habits;
  habits.record("/Applications/Notes.app", "no", now);
  ManualRanking ranking;
  ranking.set(ManualRanking::Direction::lower, "/a", now);
  UsageLog usage;
  usage.since = "2026-03-05";
  usage.totalOpened = 3;
  usage.days["2026-03-05"] = {2, {{"app", 3}}};
  const std::vector<std::string> corpus{
      platform::Json::compact(history.toJson()), platform::Json::compact(habits.toJson()),
      platform::Json::compact(ranking.toJson()), platform::Json::compact(usage.toJson())};

  const auto run = platform::testing::FuzzRun::fromEnvironment(4000, 2112);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  std::size_t decoded = 0;
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    std::string text = corpus[random() % corpus.size()];
    // Makes one to three edits. The empty check guards the modulo below, which would divide by
    // zero after a cut at position 0.
    for (int step = 0, steps = 1 + static_cast<int>(random() % 3); step < steps && !text.empty(); ++step) {
      std::size_t at = random() % text.size();
      switch (random() % 4) {
        case 0: text.resize(at); break;
        case 1: text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8))); break;
        case 2: {
          const std::string& other = corpus[random() % corpus.size()];
          text.insert(at, other.substr(random() % other.size(), random() % 24));
          break;
        }
        case 3: {
          // Valid JSON pieces apart from their place, type or range; 1e400 exceeds what a double
          // can hold.
          static constexpr const char* tokens[] = {"\"x\"", "1.5", "-1", "{}", "[]", "null", "true", "1e400"};
          text.insert(at, tokens[random() % std::size(tokens)]);
          break;
        }
      }
    }
    auto json = platform::Json::parse(text);
    if (!json) continue;
    ++decoded;
    checkDecodes<LaunchHistory>(*json);
    checkDecodes<AbbreviationHabits>(*json);
    checkDecodes<ManualRanking>(*json);
    checkDecodes<UsageLog>(*json);
  }
  // Without this, a run where no text parsed would pass while testing no decoder.
  EXPECT_GT(decoded, 0u);
}

}  // namespace
}  // namespace kivo
