/*
 * Feeds hand-made rows to the function that decides which clips expire, and compares the ids it
 * returns, newest first. A clip goes when it is older than its group's lifetime, when its group's
 * bytes run over budget, or when too many newer clips exist. The function works only from its
 * arguments and deletes nothing, so the same rows can be passed again in another order or at a
 * later time.
 */
#include "core/clipboard/ClipboardRetention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/foundation/Clock.h"

namespace {

using namespace kivo;
using ClipboardRetention::Row;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t budget(ClipGroup g) { return g == ClipGroup::images ? 256 * MiB : 16 * MiB; }

struct Case {
  const char* what;
  // Each clip: id, group, age in seconds before "now", bytes.
  std::vector<std::tuple<std::int64_t, ClipGroup, double, std::int64_t>> clips;
  ClipLifetime textLifetime;
  std::int64_t limit;
  std::vector<std::int64_t> expected;
};

// The budget is spent from the newest clip down. With 256 MiB for images, clip 3 uses 200 and clip
// 2 would make 400, so 2 goes. Clip 1 goes too although its 1024 bytes would fit, because nothing
// older than the overflowing clip in the same group is kept. Text clip 4 has its own budget and
// stays.
TEST(ClipboardRetention, ExpiresByAgeBudgetAndLimitNewestFirst) {
  const std::vector<Case> cases = {
      {"nothing stored", {}, ClipLifetime::day, 10000, {}},
      {"exactly a lifetime old is kept", {{1, ClipGroup::text, 86400, 10}}, ClipLifetime::day, 10000, {}},
      {"a second older expires", {{1, ClipGroup::text, 86401, 10}}, ClipLifetime::day, 10000, {1}},
      {"the future is never too old", {{1, ClipGroup::text, -1e9, 10}}, ClipLifetime::day, 10000, {}},
      {"second big image overflows, and every older image with it",
       {{1, ClipGroup::images, 30, 1024}, {2, ClipGroup::images, 20, 200 * MiB}, {3, ClipGroup::images, 10, 200 * MiB},
        {4, ClipGroup::text, 25, 10}},
       ClipLifetime::month, 10000, {2, 1}},
      {"one oversized text expires with the older text only",
       {{1, ClipGroup::text, 30, 5}, {2, ClipGroup::text, 20, 17 * MiB}, {3, ClipGroup::images, 25, 5},
        {4, ClipGroup::files, 35, 5}},
       ClipLifetime::month, 10000, {2, 1}},
      {"an aged clip adds nothing to its group's bytes",
       {{1, ClipGroup::text, 100000, 16 * MiB}, {2, ClipGroup::text, 10, 16 * MiB}},
       ClipLifetime::day, 10000, {1}},
      {"the limit counts all groups together",
       {{1, ClipGroup::text, 30, 1}, {2, ClipGroup::images, 20, 1}, {3, ClipGroup::files, 10, 1}},
       ClipLifetime::month, 2, {1}},
      {"equal times: the larger id is newer",
       {{5, ClipGroup::text, 10, 1}, {9, ClipGroup::text, 10, 1}, {7, ClipGroup::text, 10, 1}},
       ClipLifetime::month, 1, {7, 5}},
  };
  platform::ManualClock clock(platform::PlistDate{800000000});
  for (const auto& c : cases) {
    std::vector<Row> rows;
    for (auto [id, g, age, bytes] : c.clips) {
      rows.push_back(Row{id, g, platform::PlistDate{clock.now().secondsSinceReferenceDate - age}, bytes});
    }
    // Only text varies between the cases; images and files keep a month, far beyond the ages used
    // here.
    auto lifetime = [&](ClipGroup g) { return g == ClipGroup::text ? c.textLifetime : ClipLifetime::month; };
    auto ids = ClipboardRetention::expired(rows, clock.now(), lifetime, budget, c.limit);
    EXPECT_EQ(ids, c.expected) << c.what;
    // The order the rows come in changes nothing.
    std::ranges::shuffle(rows, std::mt19937(7));
    EXPECT_EQ(ClipboardRetention::expired(rows, clock.now(), lifetime, budget, c.limit), c.expected) << c.what;
  }
}

TEST(ClipboardRetention, AgesFollowTheClockAndEachGroupsLifetime) {
  platform::ManualClock clock(platform::PlistDate{1000});
  std::vector<Row> rows = {{1, ClipGroup::text, clock.now(), 1}, {2, ClipGroup::images, clock.now(), 1},
                           {3, ClipGroup::files, clock.now(), 1}};
  auto lifetime = [](ClipGroup g) {
    return g == ClipGroup::text ? ClipLifetime::day : g == ClipGroup::images ? ClipLifetime::week
                                                                              : ClipLifetime::threeMonths;
  };
  // Steps add up, because the clock is never set back. The rows stay as they are, so ids that
  // expired earlier are returned again.
  auto after = [&](std::chrono::seconds step) {
    clock.advance(step);
    return ClipboardRetention::expired(rows, clock.now(), lifetime, budget, 10000);
  };
  using std::chrono::seconds;
  // A lifetime includes its last second: at 86400 nothing expires, at 86401 the text clip does.
  // The later steps land the same way at one second past 7 days (604801) and past 90 days
  // (7776001).
  EXPECT_EQ(after(seconds(86400)), std::vector<std::int64_t>{});
  EXPECT_EQ(after(seconds(1)), std::vector<std::int64_t>{1});
  EXPECT_EQ(after(seconds(604801 - 86401)), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(after(seconds(7776001 - 604801)), (std::vector<std::int64_t>{3, 2, 1}));
}

}  // namespace
