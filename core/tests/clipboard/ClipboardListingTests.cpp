/*
 * Checks what the clipboard list shows and how it is searched, from folding a query to the
 * finished rows. Previews go into a listing together with the moment they were listed; a search
 * returns ids, and those ids are turned into rows whose ages are measured from that same moment.
 * Removed ids are remembered by the listing, so a newer one can be adopted without bringing them
 * back. The last test covers the row that leads into the history and the alias that selects it.
 */
#include "core/clipboard/ClipboardListing.h"

#include <gtest/gtest.h>

#include "core/clipboard/ClipboardDoor.h"

namespace {

using namespace kivo;
using Ids = std::vector<std::int64_t>;

constexpr platform::PlistDate now{800000000};

// Builds a preview captured `age` seconds before `now`; the default of 10 keeps clips recent where
// age does not matter.
ClipPreview clip(std::int64_t id, ClipKind kind, std::string text, ClipSource source = {},
                 std::optional<std::string> detail = {}, double age = 10) {
  return ClipPreview{id, platform::PlistDate{now.secondsSinceReferenceDate - age},
                     ClipSummary(kind, std::move(source), text, std::move(detail))};
}

TEST(ClipboardSearch, TermsMatchInOrderWithoutOverlapAfterFolding) {
  std::vector<ClipboardSearch::Item> items = {
      ClipboardSearch::item(1, "foo and bar"), ClipboardSearch::item(2, "bar and foo"),
      ClipboardSearch::item(3, "foo bar o"),   ClipboardSearch::item(4, "foo"),
      ClipboardSearch::item(5, "Café crème"),
  };
  struct Case {
    const char* query;
    Ids expected;
  };
  // Each term has to start after the end of the one before. "oo o" finds only "foo bar o": in
  // "foo" the "oo" uses up both letters and no further o follows. Case and accents are folded on
  // both sides, so "CAFE" finds "Café", while "éÉ" becomes "ee", which no item contains.
  const Case cases[] = {
      {"foo bar", {1, 3}}, {"oo o", {3}},    {"CAFE", {5}},      {"creme cafe", {}},
      {"", {1, 2, 3, 4, 5}}, {" \t\n ", {1, 2, 3, 4, 5}}, {"éÉ", {}}, {"o", {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipboardSearch::matches(c.query, items, 50), c.expected) << c.query;
  }
  // An empty query matches every item in the given order, so here the limit alone decides the
  // result.
  EXPECT_EQ(ClipboardSearch::matches("", items, 2), (Ids{1, 2}));
  EXPECT_TRUE(ClipboardSearch::matches("", items, 0).empty());
  EXPECT_TRUE(ClipboardSearch::terms("   ").empty());
}

TEST(ClipboardSearch, TitlesAreSingleLinesOfAtMost110Characters) {
  EXPECT_EQ(ClipboardSearch::singleLine(std::string(300, 'x')), std::string(110, 'x'));
  EXPECT_EQ(ClipboardSearch::singleLine(" \n\t \r\n"), "Blank text");
  EXPECT_EQ(ClipboardSearch::singleLine("\n a\n\nb \t c \n"), "a b c");
  // The 110th character written may be the space; no ellipsis follows.
  EXPECT_EQ(ClipboardSearch::singleLine(std::string(109, 'x') + "  y"), std::string(109, 'x') + " ");
  EXPECT_EQ(ClipboardSearch::singleLine(std::string(110, 'e') + "\u0301"), ClipboardSearch::singleLine(std::string(109, 'e') + "e\u0301"));

  // A files clip holds one path per line; empty lines are skipped and the rest joined with a
  // comma.
  EXPECT_EQ(ClipboardSearch::title(clip(1, ClipKind::files, "/a/one.txt\n\n/b/two.txt\n").summary),
            "/a/one.txt, /b/two.txt");
  EXPECT_EQ(ClipboardSearch::title(clip(1, ClipKind::image, "", {}, "640 × 480").summary), "Image 640 × 480");
  EXPECT_EQ(ClipboardSearch::title(clip(1, ClipKind::image, "").summary), "Image");
  EXPECT_EQ(ClipboardSearch::title(clip(1, ClipKind::url, " https://example.com\n").summary), "https://example.com");
}

TEST(ClipboardSearch, RelativeTimes) {
  // Units round down, so 3599 seconds is 59 minutes. "Yesterday" covers 30 hours, and 48 hours
  // already counts as 2 days. A negative age, from a clock that was set back, reads as "Just now".
  const std::pair<double, const char*> cases[] = {
      {59, "Just now"}, {61, "1 min ago"},  {3599, "59 min ago"}, {3 * 3600, "3 hr ago"},
      {30 * 3600, "Yesterday"}, {48 * 3600, "2 days ago"}, {400 * 86400, "400 days ago"}, {-500, "Just now"},
  };
  for (auto [age, text] : cases) {
    EXPECT_EQ(ClipboardSearch::relativeTime(platform::PlistDate{now.secondsSinceReferenceDate - age}, now), text) << age;
  }
}

TEST(ClipboardListing, SearchesSummariesAndBuildsRowsFromTheListingsMoment) {
  ClipSource preview{"com.apple.Preview", "Preview", "/Applications/Preview.app"};
  std::vector<ClipPreview> listed = {
      clip(9, ClipKind::image, "", preview, "640 × 480", 61),
      clip(8, ClipKind::text, "a note", preview, std::nullopt, 3 * 3600),
      clip(7, ClipKind::text, "nothing here", {}, std::nullopt, 59),
      clip(9, ClipKind::text, "a second preview of clip 9 is not listed"),
  };
  // The second preview with id 9 is dropped and the first kept, so an id leads to one clip.
  ClipboardListing listing(listed, now);
  EXPECT_EQ(listing.previews.size(), 3u);
  EXPECT_EQ(listing.preview(9)->summary.kind, ClipKind::image);
  EXPECT_EQ(listing.search("preview"), (Ids{9})) << "images are found by their app, text clips are not";
  EXPECT_EQ(listing.search("IMAGE 640"), (Ids{9}));
  EXPECT_EQ(listing.search("note"), (Ids{8}));

  // Rows follow the order of the ids passed in, not that of the listing, and the unknown id 42 is
  // left out: three ids give two rows. Clip 7 has no source app, so it takes the path given as the
  // fallback.
  auto rows = listing.rows(std::vector<std::int64_t>{7, 42, 9}, "/Applications/Kivo.app");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].entry.name, "nothing here");
  EXPECT_EQ(rows[0].entry.path, "/Applications/Kivo.app");
  EXPECT_EQ(rows[0].entry.opens, Opening(Opening::Clip{7, "Unknown app · Just now"}));
  EXPECT_EQ(rows[0].subtitle, Subtitle::label("Unknown app · Just now"));
  EXPECT_TRUE(rows[0].entry.haystack.empty());
  EXPECT_EQ(rows[0].score, 0);
  EXPECT_EQ(rows[1].entry.name, "Image 640 × 480");
  EXPECT_EQ(rows[1].entry.path, "/Applications/Preview.app");
  EXPECT_EQ(rows[1].subtitle, Subtitle::label("Preview · 1 min ago"));

  std::vector<ClipPreview> many;
  for (int i = 0; i < 80; ++i) many.push_back(clip(1000 - i, ClipKind::text, "x"));
  // Eighty clips match but a search stops at 50, and it keeps the newest because the listing's
  // order is preserved.
  EXPECT_EQ(ClipboardListing(many, now).search("").size(), 50u);
  EXPECT_EQ(ClipboardListing(many, now).search("   ").front(), 1000);
}

TEST(ClipboardListing, RemovedClipsStayHiddenWhenANewerListingIsAdopted) {
  std::vector<ClipPreview> first = {clip(8, ClipKind::text, "b"), clip(7, ClipKind::text, "a")};
  ClipboardListing listing(first, now);
  listing.remove(7);
  EXPECT_EQ(listing.search(""), (Ids{8}));
  EXPECT_EQ(listing.preview(7), nullptr);

  std::vector<ClipPreview> newer = {clip(9, ClipKind::text, "c"), clip(8, ClipKind::text, "b"),
                                    clip(7, ClipKind::text, "a")};
  // The newer listing still contains clip 7, as one read before the removal reached the store
  // would. Adopting it brings in clip 9 but must keep 7 hidden. The moment stays the first one, so
  // ages already on screen do not jump by the hour between the two.
  listing.adopt(ClipboardListing(newer, platform::PlistDate{now.secondsSinceReferenceDate + 3600}));
  EXPECT_EQ(listing.search(""), (Ids{9, 8}));
  EXPECT_EQ(listing.preview(7), nullptr);
  EXPECT_EQ(listing.now, now) << "relative times stay those of the first listing";
  EXPECT_EQ(ClipboardListing::empty().now, platform::Dates::distantPast);
  EXPECT_TRUE(ClipboardListing::empty().search("").empty());
}

TEST(ClipboardDoor, TheRowExistsWhileTheHistoryIsOnAndItsAliasSelectsIt) {
  EXPECT_FALSE(ClipboardDoor::make(false, "clip", "/Kivo.app"));

  auto door = ClipboardDoor::make(true, "  Clip ", "/Kivo.app");
  ASSERT_TRUE(door);
  // The key is the alias trimmed and in lower case, so matching ignores case and outer blanks.
  EXPECT_EQ(door->key, "clip");
  EXPECT_EQ(door->entry.name, "Clipboard history");
  EXPECT_EQ(door->entry.path, "/Kivo.app");
  EXPECT_EQ(door->entry.opens, Opening(Opening::ClipboardHistory{}));
  ASSERT_EQ(door->entry.aliases.size(), 2u);
  EXPECT_EQ(door->entry.aliases[0], Haystack("Kivo"));
  EXPECT_EQ(door->entry.aliases[1], Haystack("Clip"));
  EXPECT_TRUE(door->matchesAlias("CLIP  "));
  EXPECT_TRUE(door->matchesAlias("\tclip"));
  EXPECT_FALSE(door->matchesAlias("clip board"));
  // Only spaces and tabs are trimmed from what is typed; a trailing line break makes it a
  // different text.
  EXPECT_FALSE(door->matchesAlias("clip\n"));

  // A blank alias counts as none. Otherwise an empty query would equal the trimmed alias and
  // select the row before anything was typed.
  for (const char* blank : {"", " \t "}) {
    auto plain = ClipboardDoor::make(true, blank, "/Kivo.app");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->entry.aliases.size(), 1u);
    EXPECT_FALSE(plain->matchesAlias(""));
    EXPECT_FALSE(plain->matchesAlias(blank));
  }
}

}  // namespace
