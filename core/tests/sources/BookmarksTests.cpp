/*
 * Tests the bookmark settings, the dictionary form of a bookmark source and the rows listed for
 * the bookmark keyword. The settings are written to an in-memory store and read back, both through
 * their own functions and as raw values, which shows what is stored as well as what is reported.
 * The listing takes entries and launch records separately and joins them by address; the checks
 * cover its order, its ties and its length. Time is passed in as a fixed value, so the weights do
 * not depend on the clock.
 */
#include "core/sources/BookmarkKeyword.h"
#include "core/sources/BookmarkSource.h"
#include "core/sources/Bookmarks.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace Bookmarks = kivo::Bookmarks;
using kivo::AppEntry;
using kivo::BookmarkKeyword;
using kivo::BookmarkSource;

TEST(Bookmarks, SettingsReadWithDefaultsAndRules) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_TRUE(Bookmarks::isEnabled(*defaults));
  EXPECT_TRUE(Bookmarks::inList(*defaults));
  EXPECT_EQ(Bookmarks::keyword(*defaults), "bm");
  EXPECT_TRUE(Bookmarks::disabledBrowsers(*defaults).empty());
  EXPECT_TRUE(Bookmarks::isNeeded(*defaults));

  // An empty keyword is valid and is kept as empty, not replaced by "bm". With it the keyword no
  // longer needs the bookmarks, but the list still does; only when inList is turned off as well
  // does isNeeded become false.
  EXPECT_TRUE(Bookmarks::setKeyword("", *defaults));
  EXPECT_EQ(Bookmarks::keyword(*defaults), "");
  EXPECT_TRUE(Bookmarks::isNeeded(*defaults));
  Bookmarks::setInList(false, *defaults);
  EXPECT_FALSE(Bookmarks::isNeeded(*defaults));

  ASSERT_TRUE(Bookmarks::setKeyword("bk", *defaults));
  // Whitespace is refused anywhere in the keyword, including the no-break space and the Unicode
  // line separator. A refused value leaves the stored "bk" as it was.
  for (const char* bad : {"b m", "bk\t", "b\u00A0k", "b\nk", "b\u2028k"}) {
    EXPECT_FALSE(Bookmarks::setKeyword(bad, *defaults)) << bad;
  }
  EXPECT_EQ(Bookmarks::keyword(*defaults), "bk");
  defaults->set(Bookmarks::keywordKey, "has space");  // stored by hand: read as the default, left in place
  EXPECT_EQ(Bookmarks::keyword(*defaults), "bm");
  EXPECT_EQ(defaults->string(Bookmarks::keywordKey), "has space");

  Bookmarks::setBrowserEnabled("org.mozilla.firefox", false, *defaults);
  Bookmarks::setBrowserEnabled("com.google.Chrome", false, *defaults);
  Bookmarks::setBrowserEnabled("com.google.Chrome", false, *defaults);
  Bookmarks::setBrowserEnabled("com.apple.Safari", true, *defaults);
  // Disabling twice leaves one entry, enabling a browser that was not disabled adds none, and the
  // stored array is sorted although Firefox was disabled first.
  EXPECT_EQ(defaults->array(Bookmarks::disabledBrowsersKey),
            (platform::PlistArray{"com.google.Chrome", "org.mozilla.firefox"}));
  // One element that is no string voids the whole array, so "a" does not count as disabled either.
  defaults->set(Bookmarks::disabledBrowsersKey, platform::PlistArray{"a", 1});
  EXPECT_TRUE(Bookmarks::disabledBrowsers(*defaults).empty());
}

TEST(BookmarkSource, DictionaryFormRoundTripsAndToleratesAMistypedCount) {
  BookmarkSource source{"Safari", "com.apple.Safari", true, 12, true, true};
  EXPECT_EQ(BookmarkSource::fromDictionary(platform::PlistValue(source.dictionary())), source);
  auto form = source.dictionary();
  form.erase("count");
  // The count is the tolerant part: missing or of the wrong type, it reads as unknown and the
  // source survives. A missing needsFullDiskAccess, below, refuses the whole source.
  EXPECT_EQ(BookmarkSource::fromDictionary(platform::PlistValue(form))->count, std::nullopt);
  form["count"] = "12";
  EXPECT_EQ(BookmarkSource::fromDictionary(platform::PlistValue(form))->count, std::nullopt);
  form.erase("needsFullDiskAccess");
  EXPECT_FALSE(BookmarkSource::fromDictionary(platform::PlistValue(form)));
  EXPECT_FALSE(BookmarkSource::fromDictionary(platform::PlistValue(platform::PlistArray{})));
  BookmarkSource noCount = source;
  noCount.count.reset();
  EXPECT_NE(noCount, source);
}

// The listing accepts a map of this local type, so all it needs of a launch record is a count and
// an optional date of last use.
struct Record {
  std::int64_t count = 0;
  std::optional<platform::PlistDate> lastUsed;
};

TEST(BookmarkKeyword, ListsOpenedBookmarksByWeightThenTheRest) {
  platform::PlistDate now{1'000'000'000};
  auto daysAgo = [&](double days) { return platform::PlistDate{now.secondsSinceReferenceDate - days * 86400}; };
  EXPECT_NEAR(BookmarkKeyword::launchWeight(10, daysAgo(30), now), 0.212, 0.001);
  // Recent use can outweigh frequent use: two openings a day ago weigh 0.408, ten openings a month
  // ago only 0.212. "Recent" therefore comes before "Often" in the rows below.
  EXPECT_NEAR(BookmarkKeyword::launchWeight(2, daysAgo(1), now), 0.408, 0.001);
  EXPECT_EQ(BookmarkKeyword::launchWeight(0, daysAgo(1), now), 0);
  EXPECT_EQ(BookmarkKeyword::launchWeight(3, std::nullopt, now), 0);

  // The address given here is also the key under which launches holds the entry's record.
  auto bookmark = [](std::string name, std::string url) {
    return AppEntry(name, url, kivo::Opening(kivo::Opening::Bookmark{url, "com.apple.Safari", "Bookmarks"}));
  };
  std::vector<AppEntry> entries = {bookmark("Never A", "https://a.test"), bookmark("Often", "https://often.test"),
                                   bookmark("Never B", "https://b.test"), bookmark("Item 10", "https://10.test"),
                                   bookmark("Recent", "https://recent.test"), bookmark("Item 2", "https://2.test")};
  std::map<std::string, Record> launches = {{"https://often.test", {10, daysAgo(30)}},
                                            {"https://recent.test", {2, daysAgo(1)}},
                                            {"https://10.test", {1, daysAgo(100)}},
                                            {"https://2.test", {1, daysAgo(100)}},
                                            {"https://b.test", {0, daysAgo(0)}}};
  auto rows = BookmarkKeyword::results(launches, now, entries);
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.entry.name);
  // "Item 2" and "Item 10" have equal weights, so their names decide, with the digits compared as
  // numbers: 2 before 10, although "10" comes first as text and in the input.
  EXPECT_EQ(names, (std::vector<std::string>{"Recent", "Often", "Item 2", "Item 10", "Never A", "Never B"}));
  EXPECT_EQ(rows[0].score, 0);
  ASSERT_TRUE(rows[0].subtitle);
  EXPECT_EQ(rows[0].subtitle->text, "Bookmarks");

  std::vector<AppEntry> many;
  for (int i = 0; i < 80; ++i) many.push_back(bookmark("B" + std::to_string(i), "https://" + std::to_string(i)));
  // With no launches at all the bookmarks are still listed, but 80 entries are cut to 50 rows.
  EXPECT_EQ(BookmarkKeyword::results(std::map<std::string, Record>{}, now, many).size(), 50u);
}

}  // namespace
