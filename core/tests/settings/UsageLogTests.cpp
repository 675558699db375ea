/*
 * Checks the usage figures from the single count to the file on disk. A log keeps opened and shown
 * counts per day next to running totals; the counter collects counts before the stored log is
 * loaded and merges them in afterwards; the summary turns a log into thirty days for display.
 * Further tests cover which opened entries count at all, how the most used list is ordered, and
 * how the store prunes old days and treats a damaged file. Dates come from one fixed calendar, so
 * the results do not depend on the machine's time zone.
 */
#include "core/settings/UsageLog.h"

#include <gtest/gtest.h>

#include "core/files/RowAction.h"
#include "core/search/AppEntry.h"
#include "core/settings/UsageKind.h"
#include "core/settings/UsageStore.h"
#include "core/settings/UsageSummary.h"
#include "core/settings/UsageTopItem.h"
#include "core/tests/search/TemporaryFolder.h"

namespace kivo {
namespace {

const platform::Calendar calendar("Europe/Copenhagen");

// Noon by default, well away from midnight, where a day key would change.
platform::PlistDate at(int year, int month, int day, int hour = 12) {
  return *calendar.date(year, month, day, hour);
}

TEST(UsageLog, DayKeysAndTheirDates) {
  EXPECT_EQ(UsageLog::dayKey(at(2026, 3, 5), calendar), "2026-03-05");
  EXPECT_EQ(UsageLog::dayKey(at(2026, 3, 5, 23), calendar), "2026-03-05");  // the calendar's zone decides
  EXPECT_EQ(UsageLog::dateOfDay("2026-03-05", calendar), calendar.date(2026, 3, 5));
  EXPECT_EQ(UsageLog::dateOfDay("2026--03-05-", calendar), calendar.date(2026, 3, 5));  // empty pieces drop
  // Too few pieces, too many, or a piece that is not all digits: each is refused, with no attempt
  // to save the valid part.
  for (const char* bad : {"", "2026-03", "2026-03-05-01", "2026-0x-05", "2026-03-5a", "a-b-c"}) {
    EXPECT_FALSE(UsageLog::dateOfDay(bad, calendar)) << bad;
  }
}

TEST(UsageLog, CountingNotesTheDayAndKeepsAYear) {
  UsageLog log;
  log.recordOpen(UsageKind::clip, at(2026, 3, 5), calendar);
  log.recordOpen(UsageKind::clip, at(2026, 3, 5, 18), calendar);
  EXPECT_EQ(log.since, "2026-03-05");
  EXPECT_EQ(log.totalOpened, 2);
  EXPECT_EQ(log.totalShown, 0);
  // The first number is the shown count and the map holds opened counts by kind, so two opens on
  // one day share one entry.
  EXPECT_EQ(log.days["2026-03-05"], (UsageDay{0, {{"clip", 2}}}));

  log.recordShown(at(2026, 3, 1), calendar);  // earlier than since
  // The start date moves back when an earlier day is counted, so since does not depend on the
  // order of calls.
  EXPECT_EQ(log.since, "2026-03-01");
  EXPECT_EQ(log.totalShown, 1);

  // 370 days before 2027-03-06 is 2026-03-01: that day stays, the ones before it go.
  log.days["2026-02-28"] = {};
  log.recordShown(at(2027, 3, 6), calendar);
  EXPECT_FALSE(log.days.contains("2026-02-28"));
  EXPECT_TRUE(log.days.contains("2026-03-01"));
  // Pruning takes days away but leaves the start date alone.
  EXPECT_EQ(log.since, "2026-03-01");

  // Counting again on a day that exists never prunes.
  log.days["2000-01-01"] = {};
  log.recordShown(at(2027, 3, 6), calendar);
  EXPECT_TRUE(log.days.contains("2000-01-01"));
}

TEST(UsageLog, CounterMergesCountsTakenBeforeTheLoad) {
  UsageCounter counter;
  counter.recordOpen(UsageKind::app, at(2026, 3, 5), calendar);
  EXPECT_FALSE(counter.takeUnsaved());  // not loaded yet: never replace the stored figures

  UsageLog stored;
  stored.since = "2026-01-10";
  stored.totalOpened = 40;
  stored.totalShown = 9;
  stored.days["2026-03-05"] = {3, {{"app", 1}, {"web", 2}}};
  // The open counted before the load is added to the stored figures: 40 + 1 = 41 in total, and app
  // goes from 1 to 2 on that day. The stored since is the earlier one and wins.
  counter.merge(stored, at(2026, 3, 5), calendar);
  auto saved = counter.takeUnsaved();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->totalOpened, 41);
  EXPECT_EQ(saved->since, "2026-01-10");
  EXPECT_EQ(saved->days["2026-03-05"], (UsageDay{3, {{"app", 2}, {"web", 2}}}));
  // Taking the log marks it as saved, so there is nothing more to write until something is counted
  // or merged again.
  EXPECT_FALSE(counter.takeUnsaved());
}

TEST(UsageLog, SummaryCoversThirtyDays) {
  UsageLog empty;
  // A total without a start date: the total is passed on as it is, and the days have no count
  // because nothing says when counting began.
  empty.totalOpened = 7;
  UsageSummary none(empty, at(2026, 3, 5), calendar);
  ASSERT_EQ(none.days.size(), 30u);
  EXPECT_TRUE(std::ranges::all_of(none.days, [](const auto& day) { return !day.opened; }));
  EXPECT_EQ(none.total, 7);
  EXPECT_EQ(none.days.back().start, calendar.date(2026, 3, 5));
  // Today is the last of the thirty: five days in March and the 25 from 4 to 28 February.
  EXPECT_EQ(none.days.front().start, calendar.date(2026, 2, 4));

  UsageLog log;
  log.recordOpen(UsageKind::app, at(2026, 3, 4), calendar);
  log.recordOpen(UsageKind::web, at(2026, 3, 4), calendar);
  UsageSummary summary(log, at(2026, 3, 5), calendar);
  // Before counting began a day has no count, while a day after it without opens has 0. Counting
  // starts on 4 March, at index 28, so index 29 is 0 and not absent.
  for (int index = 0; index < 28; ++index) EXPECT_FALSE(summary.days[index].opened);
  EXPECT_EQ(summary.days[28].opened, 2);
  EXPECT_EQ(summary.days[29].opened, 0);
  EXPECT_EQ(summary.openedToday(), 0);
  // The last seven days include five without a count, which add nothing to the sum.
  EXPECT_EQ(summary.openedLast7Days(), 2);
  EXPECT_EQ(summary.since, calendar.date(2026, 3, 4));

  auto decoded = UsageSummary::fromDictionary(summary.dictionary());
  EXPECT_EQ(decoded, summary);
  auto broken = summary.dictionary();
  (*broken["days"].array())[3].dictionary()->insert_or_assign("opened", "two");
  // One unreadable day refuses the whole summary; dropping it would shift the days after it.
  EXPECT_FALSE(UsageSummary::fromDictionary(broken));
  // The filler day has a start, so in the longer list the number of days is what is wrong.
  for (std::size_t count : {29u, 31u}) {
    auto resized = summary.dictionary();
    resized["days"].array()->resize(count, platform::PlistDictionary{{"start", platform::PlistDate{}}});
    EXPECT_FALSE(UsageSummary::fromDictionary(resized)) << count;
  }
  auto noTotal = summary.dictionary();
  noTotal.erase("total");
  EXPECT_FALSE(UsageSummary::fromDictionary(noTotal));
}

TEST(UsageLog, ClassifiesOpenedEntries) {
  struct Case {
    AppEntry entry;
    std::optional<UsageCount> count;
  };
  // Wraps a plain kind as the optional count that the cases compare against.
  auto kind = [](UsageKind value) { return std::optional<UsageCount>(UsageCount{UsageCount::Kind{value}}); };
  // The path decides between an app and a file or folder, and the latter keeps its path in the
  // result. Copying a path counts as an action, but open with, rename, the intro and menu search
  // give no count.
  const Case cases[] = {
      {AppEntry("Safari", "/Applications/Safari.app"), kind(UsageKind::app)},
      // On Linux the desktop entry is the app.
      {AppEntry("Firefox", "/usr/share/applications/firefox.desktop"), kind(UsageKind::app)},
      {AppEntry("notes.txt", "/Users/a/notes.txt"), UsageCount{UsageCount::FileOrFolder{"/Users/a/notes.txt"}}},
      {AppEntry("Kivo", "/K.app", Opening::settings(SettingsDestination::general)), kind(UsageKind::kivoSettings)},
      {AppEntry("x", "/x", Opening::action(RowAction{RowAction::CopyPath{}})), kind(UsageKind::action)},
      {AppEntry("x", "/x", Opening::action(RowAction{RowAction::OpenWith{}})), std::nullopt},
      {AppEntry("x", "/x", Opening::action(RowAction{RowAction::Rename{}})), std::nullopt},
      {AppEntry("x", "/x", Opening(Opening::Intro{})), std::nullopt},
      {AppEntry("x", "/x", Opening(Opening::MenuSearch{})), std::nullopt},
      {AppEntry("x", "/x", Opening(Opening::Emoji{"😀"})), kind(UsageKind::emoji)},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(UsageCount::from(entry.entry), entry.count) << entry.entry.name;
  }
  EXPECT_EQ(usageKindFromRawValue("focusTimer"), UsageKind::focusTimer);
  EXPECT_EQ(rawValue(UsageKind::appleShortcut), "appleShortcut");
  // Raw values are matched in exact case.
  EXPECT_FALSE(usageKindFromRawValue("App"));
}

TEST(UsageLog, MostUsedNamesPathsFromTheCatalogue) {
  platform::PlistDate now{800000000};
  // The map has no order of its own, so the order below comes from sorting: by count, then the
  // later date, then the path. The report is five seconds newer than the two text files, which tie
  // and fall back to their paths.
  std::unordered_map<std::string, LaunchRecord> records{
      {"/Applications/Gone.app", {90, now}},
      {"/Applications/Safari.app", {50, now}},
      {"not a path", {99, now}},
      {"/Users/a/report.pdf", {10, now}},
      {"/Users/a/b.txt", {10, {now.secondsSinceReferenceDate - 5}}},
      {"/Users/a/a.txt", {10, {now.secondsSinceReferenceDate - 5}}},
  };
  std::vector<AppEntry> entries{AppEntry("Safari", "/Applications/Safari.app")};
  auto items = UsageTopItem::mostUsed(records, entries);
  // Gone.app has no entry in the catalogue and is left out despite its 90 opens, as is the key
  // that is no path. Documents need no entry and take their name from the path.
  EXPECT_EQ(items, (std::vector<UsageTopItem>{{"/Applications/Safari.app", "Safari", 50},
                                              {"/Users/a/report.pdf", "report.pdf", 10},
                                              {"/Users/a/a.txt", "a.txt", 10},
                                              {"/Users/a/b.txt", "b.txt", 10}}));
  records["/x1"] = {1, now};
  records["/x2"] = {1, now};
  // The two additions make six usable records, and the list stops at five.
  EXPECT_EQ(UsageTopItem::mostUsed(records, entries).size(), 5u);
  EXPECT_EQ(UsageTopItem::fromDictionary(items[0].dictionary()), items[0]);
  // The count is required; without it the item is refused, not read as 0.
  EXPECT_FALSE(UsageTopItem::fromDictionary(platform::PlistDictionary{{"path", "/a"}, {"name", "a"}}));
}

TEST(UsageStore, LoadsPrunesAndNeverOverwritesDamage) {
  testing::TemporaryFolder temporary;
  auto url = temporary.path() / "dk.brenvald.kivo" / UsageStore::fileName;
  UsageStore store(url);
  // A file that does not exist yet gives an empty log and may be written, unlike one that could
  // not be understood.
  EXPECT_EQ(store.load(at(2026, 3, 5), calendar), UsageLog{});
  EXPECT_TRUE(store.file().mayOverwrite);

  UsageLog log;
  log.recordOpen(UsageKind::web, at(2026, 3, 5), calendar);
  // 427 days before the date used for saving, so past the 370 that are kept.
  log.days["2025-01-02"] = {0, {{"app", 1}}};
  log.since = "2025-01-02";
  log.totalOpened = 2;
  EXPECT_TRUE(store.save(log, at(2026, 3, 5), calendar));
  EXPECT_EQ(log.days.size(), 2u);  // the caller's copy keeps its days
  // A new store on the same path, so the figures come from the file and not from the first store's
  // memory.
  auto loaded = UsageStore(url).load(at(2026, 3, 5), calendar);
  EXPECT_EQ(loaded.days.size(), 1u);
  // The pruned day's open stays in the total, which is why the total cannot be worked out from the
  // days.
  EXPECT_EQ(loaded.totalOpened, 2);
  EXPECT_EQ(loaded.since, "2025-01-02");

  // The newest day more than 370 days old: no days, totals and since intact.
  auto later = UsageStore(url).load(at(2027, 6, 1), calendar);
  EXPECT_TRUE(later.days.empty());
  EXPECT_EQ(later.totalOpened, 2);
  EXPECT_EQ(later.since, "2025-01-02");

  testing::writeText(url, "{\"totalOpened\":1,\"days\":{}}");  // totalShown missing
  // One missing total makes the whole file unreadable, and the log starts empty. The text is kept
  // unchanged under the .corrupt name, so the old figures are not lost.
  EXPECT_EQ(UsageStore(url).load(at(2026, 3, 5), calendar), UsageLog{});
  EXPECT_EQ(testing::readText(url.string() + ".corrupt"), "{\"totalOpened\":1,\"days\":{}}");
  testing::writeText(url, "{\"totalOpened\":1,\"totalShown\":2,\"days\":{}}");
  // Only the start date may be missing; the rest of the file is then read as usual.
  auto noSince = UsageStore(url).load(at(2026, 3, 5), calendar);
  EXPECT_EQ(noSince.totalShown, 2);
  EXPECT_FALSE(noSince.since);
}

}  // namespace
}  // namespace kivo
