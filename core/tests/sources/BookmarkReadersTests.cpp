/*
 * Tests the readers that turn browsers' bookmark stores into lists of titles and web addresses.
 * Builders and literal texts supply the input: property lists for Safari, JSON for Chromium and
 * Arc, a real SQLite file for Firefox. Results pass through one flattening helper, so a single
 * comparison covers titles, addresses and their order. The same stores serve again as the starting
 * material for rounds of random damage, where only the shape of the answer is checked. The Firefox
 * tests share a fixture with an open connection; a test that closes it early must also null the
 * pointer, because the teardown closes whatever it still holds.
 */
#include "core/sources/BookmarkReaders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <set>

#include "core/tests/search/TemporaryFolder.h"
#include "platform/foundation/tests/FuzzRun.h"

namespace {

namespace Bookmarks = kivo::Bookmarks;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;
using Bytes = std::vector<std::uint8_t>;

// Keeps the readers' order and drops nothing, so comparing two results also proves their sequence.
// The plain string pairs can be compared and printed by the test macros without any help from the
// bookmark type.
std::vector<std::pair<std::string, std::string>> summary(const std::vector<Bookmarks::Bookmark>& bookmarks) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& bookmark : bookmarks) out.emplace_back(bookmark.title, bookmark.url.absoluteString());
  return out;
}

// Copies exactly the characters of the view, with no terminating zero, so a reader sees the
// store's bytes and nothing after them.
Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Without a title the whole URIDictionary is left out, rather than holding an empty title: the
// reader has to cope with the missing dictionary.
PlistDictionary leaf(std::optional<std::string> title, std::string url) {
  PlistDictionary node{{"WebBookmarkType", "WebBookmarkTypeLeaf"}, {"URLString", std::move(url)}};
  if (title) node["URIDictionary"] = PlistDictionary{{"title", *title}};
  return node;
}

// The children may be of any property list type, which lets a caller put a bare string among the
// nodes.
PlistDictionary list(std::string title, PlistArray children) {
  return {{"WebBookmarkType", "WebBookmarkTypeList"}, {"Title", std::move(title)}, {"Children", std::move(children)}};
}

// One tree with a case for each rule: a title to trim, a leaf without a title, two addresses that
// are not web ones, a reading list, a list spoilt by a bare string, and a leaf directly under the
// root. Three leaves should survive: Kivo, the untitled one and the one whose title spans two
// lines.
Bytes safariFile() {
  PlistValue root = list("", {list("BookmarksBar", {leaf("  Kivo  ", "https://kivo.example/"),
                                                  leaf(std::nullopt, "http://www.untitled.example/a"),
                                                  leaf("Script", "javascript:alert(1)"),
                                                  leaf("Local", "file:///etc/hosts")}),
                              list("com.apple.ReadingList", {leaf("r1", "https://r1.example/"),
                                                            leaf("r2", "https://r2.example/"),
                                                            leaf("r3", "https://r3.example/")}),
                              list("Spoilt", {leaf("lost", "https://lost.example/"), PlistValue("stray")}),
                              leaf("Two\nlines", "HTTPS://Case.example/")});
  return *platform::PropertyList::encode(root, platform::PropertyList::Format::binary);
}

// The title decides nothing about acceptance: blank or missing titles become empty, and only the
// address can refuse a bookmark. The scheme is matched without regard to case, a host is required,
// and a line break inside a title stays while those at its ends go.
TEST(BookmarkReaders, MakeBookmarkKeepsOnlyWebAddressesAndTrimsTitles) {
  // An expectedTitle of nullopt means that no bookmark may be made at all; an empty string means
  // that one is made with an empty title.
  struct Case {
    std::optional<std::string> title, url;
    std::optional<std::string> expectedTitle;
  } cases[] = {
      {"  A  ", "https://a.example/", "A"},
      {"   ", "http://a.example", ""},
      {std::nullopt, "http://a.example", ""},
      {"\n Inner\nbreak \t", "HTTP://a.example", "Inner\nbreak"},
      {"\xC2\xA0No-break\xC2\xA0", "https://a.example", "No-break"},
      {"x", std::nullopt, std::nullopt},
      {"x", "ftp://a.example/", std::nullopt},
      {"x", "https:///nohost", std::nullopt},
      {"x", "not a url", std::nullopt},
      {"x", "place:sort=8", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.value_or("(none)"));
    auto made = Bookmarks::makeBookmark(c.title, c.url);
    // Has to be an ASSERT: once both sides agree, a made bookmark guarantees that expectedTitle
    // holds a value, which the dereference below relies on.
    ASSERT_EQ(made.has_value(), c.expectedTitle.has_value());
    if (made) {
      EXPECT_EQ(made->title, *c.expectedTitle);
    }
  }
}

TEST(BookmarkReaders, SafariSkipsReadingListAndListsWithStrayChildren) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The good leaf "lost" is missing because the stray string beside it spoils that whole list,
  // while its sibling lists and the leaf after it still count. The upper-case scheme comes back as
  // it was written.
  EXPECT_EQ(summary(Bookmarks::readSafari(safariFile())),
            (Pairs{{"Kivo", "https://kivo.example/"},
                   {"", "http://www.untitled.example/a"},
                   {"Two\nlines", "HTTPS://Case.example/"}}));

  // The same tree in XML reads the same; other shapes and broken bytes read as nothing.
  auto xml = platform::PropertyList::encode(*platform::PropertyList::decode(safariFile()),
                                            platform::PropertyList::Format::xml);
  EXPECT_EQ(Bookmarks::readSafari(*xml).size(), 3u);
  auto array = platform::PropertyList::encode(PlistArray{PlistValue(leaf("a", "https://a.example/"))},
                                              platform::PropertyList::Format::xml);
  // The array holds a perfectly good leaf, but the root has to be a dictionary, so nothing is
  // read.
  EXPECT_TRUE(Bookmarks::readSafari(*array).empty());
  Bytes truncated = safariFile();
  // A binary property list ends in a trailer that locates its objects; half the file has lost it,
  // so not even the leading part can be decoded.
  truncated.resize(truncated.size() / 2);
  EXPECT_TRUE(Bookmarks::readSafari(truncated).empty());
  EXPECT_TRUE(Bookmarks::readSafari(bytes("")).empty());
}

// "other" stands before "bookmark_bar" in the text, so the bar can come first in the result only
// if the reader sets the order itself. The first bar entry is a url that also has children, and
// "workspace" is a root that must not be read.
constexpr std::string_view chromiumFile = R"({
  "checksum": "x", "version": 1,
  "roots": {
    "other": {"type": "folder", "children": [{"type": "url", "name": "Other", "url": "https://other.example/"}]},
    "bookmark_bar": {"type": "folder", "name": "Bar", "children": [
      {"type": "url", "name": " Bar one ", "url": "https://one.example/",
       "children": [{"type": "url", "name": "Below a url", "url": "https://below.example/"}]},
      {"type": "folder", "name": "Sub", "children": [{"type": "url", "url": "http://sub.example/"}]},
      {"type": "url", "name": "Chrome page", "url": "chrome://settings"}
    ]},
    "workspace": {"type": "folder", "children": [{"type": "url", "name": "Ignored", "url": "https://ignored.example/"}]}
  }
})";

TEST(BookmarkReaders, ChromiumWalksBarThenOtherThenSynced) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(summary(Bookmarks::readChromium(bytes(chromiumFile))),
            (Pairs{{"Bar one", "https://one.example/"},
                   {"Below a url", "https://below.example/"},
                   {"", "http://sub.example/"},
                   {"Other", "https://other.example/"}}));

  // The wrong types in the first two spoil the store instead of being skipped; the rest have no
  // usable roots. The first has a valid web address, so its empty result comes from the number
  // given as a name.
  const std::string_view broken[] = {
      R"({"roots": {"other": {"type": "url", "name": 7, "url": "https://a.example/"}}})",  // a number as name
      R"({"roots": {"other": {"children": {"type": "url"}}}})",                          // children not an array
      R"({"roots": []})",
      R"({"version": 1})",
      R"([1, 2])",
  };
  for (auto text : broken) EXPECT_TRUE(Bookmarks::readChromium(bytes(text)).empty()) << text;
  // The last 20 characters reach back into the address in the ignored "workspace" root. Both roots
  // that count are complete by then, yet the unfinished JSON still gives an empty list.
  EXPECT_TRUE(Bookmarks::readChromium(bytes(chromiumFile.substr(0, chromiumFile.size() - 20))).empty());
}

// A key given twice counts as its last value, as in a decoded object: a wrong type that a later
// value mends is no fault, and a second list of children replaces the first.
TEST(BookmarkReaders, ChromiumKeysGivenTwiceCountAsTheirLast) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Only "Second list" remains: "Mended" is valid in itself, its name 7 having been replaced, but
  // it sits in the first children array, which the second one replaces. A streaming reader must
  // therefore be able to take back what it has already gathered.
  EXPECT_EQ(summary(Bookmarks::readChromium(bytes(R"({"roots": {"bookmark_bar": {"children": [
      {"type": "url", "name": 7, "name": "Mended", "url": "https://mended.example/"}],
      "children": [{"type": "url", "name": "Second list", "url": "https://second.example/"}]}}})"))),
            (Pairs{{"Second list", "https://second.example/"}}));
  // The opposite order: a good address comes first and an object last, so the last value has the
  // wrong type and the store reads as nothing.
  EXPECT_TRUE(Bookmarks::readChromium(bytes(R"({"roots": {"other": {"children": [
      {"type": "url", "name": "Spoilt", "url": "https://a.example/", "url": {}}]}}})"))
                  .empty());
}

// The same store as it streams in from a file; a file that does not open is that failure.
TEST(BookmarkReaders, AChromiumFileReadsAsItsBytesDo) {
  kivo::testing::TemporaryFolder folder;
  auto path = folder.path() / "Bookmarks";
  kivo::testing::writeText(path, chromiumFile);
  Bookmarks::ReadLimit limit;
  auto read = Bookmarks::readChromiumFile(platform::defaultFileManager(), path.string(), limit);
  ASSERT_TRUE(read);
  // Comparing with the in-memory reader, not with a written-out list, ties the two paths together:
  // a rule changed in one alone shows up here.
  EXPECT_EQ(summary(*read), summary(Bookmarks::readChromium(bytes(chromiumFile))));
  EXPECT_FALSE(limit.cutShort);
  kivo::testing::writeText(path, chromiumFile.substr(0, chromiumFile.size() - 20));
  read = Bookmarks::readChromiumFile(platform::defaultFileManager(), path.string(), limit);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty()) << "a store that breaks off before anything could be kept gives nothing";
  // The result itself is false here, unlike the broken store above, which opens and gives a true
  // result holding an empty list. Callers can tell the two apart.
  EXPECT_FALSE(Bookmarks::readChromiumFile(platform::defaultFileManager(), (folder.path() / "absent").string(), limit));
}

// A heavy user's store: each root keeps the first bookmark of each of its first 500 addresses
// (all the rows could show) and counts every bookmark; a file longer than the bytes read is cut
// short, what came before standing, while a file that breaks off within them gives nothing.
TEST(BookmarkReaders, ALargeChromiumStoreKeepsWhatTheRowsCouldShowAndCountsTheRest) {
  kivo::testing::TemporaryFolder folder;
  // Builds a store with the given number of bookmarks in each root. The bar always comes first in
  // the text, so a read that is cut short meets it before the other root.
  auto store = [](int bar, int other, bool broken) {
    auto node = [](const std::string& name, const std::string& address) {
      return R"({"type": "url", "name": ")" + name + R"(", "url": ")" + address + R"("})";
    };
    std::string text = R"({"roots": {"bookmark_bar": {"type": "folder", "children": [)";
    for (int i = 0; i < bar; ++i) {
      if (i > 0) text += ",";
      // Every tenth repeats the one before: the limit counts addresses, not bookmarks.
      int n = i % 10 == 9 ? i - 1 : i;
      text += node("Bar " + std::to_string(i), "https://bar.example/" + std::to_string(n));
    }
    text += R"(]}, "other": {"type": "folder", "children": [)";
    for (int i = 0; i < other; ++i) text += (i > 0 ? "," : "") + node("Other", "https://other.example/" + std::to_string(i));
    text += "]}}}";
    // The final address, its quote and the closing brackets make up the tail, so dropping 10
    // characters ends the text inside the last address of the other root, when there is one.
    return broken ? text.substr(0, text.size() - 10) : text;
  };
  auto path = (folder.path() / "Bookmarks").string();
  // The limit goes by reference because it works both ways: it carries the allowed addresses and
  // bytes in, and brings the count seen and the cutShort flag back. An open failure is recorded
  // and then becomes an empty list, so the checks that follow can still run.
  auto read = [&](Bookmarks::ReadLimit& limit) {
    auto bookmarks = Bookmarks::readChromiumFile(platform::defaultFileManager(), path, limit);
    EXPECT_TRUE(bookmarks);
    return bookmarks.value_or(std::vector<Bookmarks::Bookmark>{});
  };

  kivo::testing::writeText(path, store(20000, 5, false));
  Bookmarks::ReadLimit whole{.limit = 500};
  auto kept = read(whole);
  EXPECT_FALSE(whole.cutShort);
  // The count takes in repeats and bookmarks beyond the 500 addresses: 20000 in the bar plus 5 in
  // the other root.
  EXPECT_EQ(whole.seen, 20005u);
  ASSERT_EQ(kept.size(), 505u) << "500 of the bar, the other root's 5";
  EXPECT_EQ(kept.front().title, "Bar 0");
  // Each ten bookmarks give nine addresses, as the one ending in 9 repeats the one ending in 8.
  // The first 550 bookmarks thus give 495 addresses, at indexes 0 to 494, and 550 to 554 fill
  // indexes 495 to 499.
  EXPECT_EQ(kept[499].url.absoluteString(), "https://bar.example/554") << "the bar's first 500 addresses, in order";
  EXPECT_EQ(kept[500].title, "Other");

  // 64 KiB of a file that breaks off far later: cut short, the bar's first addresses kept.
  kivo::testing::writeText(path, store(20000, 5, true));
  // A bookmark takes just under 70 bytes here, so 64 KiB holds about 950 of them: more than the
  // 555 needed to reach 500 addresses, and far fewer than the 20000 written. The checks on seen
  // rest on this margin.
  Bookmarks::ReadLimit cut{.limit = 500, .bytes = 64 << 10};
  kept = read(cut);
  EXPECT_TRUE(cut.cutShort);
  // 500 and not 505: the bytes run out within the bar, so the other root is never reached.
  EXPECT_EQ(kept.size(), 500u);
  EXPECT_GT(cut.seen, 500u);
  EXPECT_LT(cut.seen, 20000u);

  // Within the bytes, a break spoils the file as before.
  kivo::testing::writeText(path, store(333, 5, true));
  // 333 bookmarks come to about 23 KB, well under the 64 KiB, so the reader meets the break
  // itself. Nothing is kept, cutShort stays false, and seen falls back to 0 although many
  // bookmarks came before the break.
  Bookmarks::ReadLimit within{.limit = 500, .bytes = 64 << 10};
  EXPECT_TRUE(read(within).empty());
  EXPECT_FALSE(within.cutShort);
  EXPECT_EQ(within.seen, 0u);
}

// The items array alternates an id with its node, and topAppsContainerIDs and containerIDs
// alternate a label with an id. So the first "unpinned" is a label and the second the id it names,
// and "pinned" points to "root". Faults are mixed in: a child id without a node, a number as id, a
// last id with no partner, and a space that is no dictionary.
constexpr std::string_view arcFile = R"({"sidebar": {"containers": [
  {"global": {}},
  {"items": [
     "root", {"childrenIds": ["folder", "tabA", "unpinnedTab"]},
     "folder", {"title": "Folder", "childrenIds": ["tabB", "tabA"], "data": {"list": {}}},
     "tabA", {"title": null, "data": {"tab": {"savedTitle": "Saved A", "savedURL": "https://a.example/"}}},
     "tabB", {"title": "Own B", "data": {"tab": {"savedTitle": "Saved B", "savedURL": "https://b.example/"}}},
     "top", {"childrenIds": ["tabC", "tabA"]},
     "tabC", {"data": {"tab": {"savedURL": "https://c.example/"}}},
     "unpinned", {"childrenIds": ["tabD"]},
     "tabD", {"data": {"tab": {"savedTitle": "D", "savedURL": "https://d.example/"}}},
     7, {"childrenIds": []},
     "odd"
   ],
   "topAppsContainerIDs": ["default", "top"],
   "spaces": ["space1", {"containerIDs": ["unpinned", "unpinned", "pinned", "root"]}, "space2", "notadict"]
  },
  {"items": ["other", {}]}
]}})";

// The walk goes from "top" to tabC and tabA, then from "root" into "folder" for tabB. A node's own
// title wins over savedTitle ("Own B"), a null title falls back to it ("Saved A"), and with
// neither the title is empty. tabD is absent because only the unpinned container leads to it.
TEST(BookmarkReaders, ArcReadsTopAppsAndPinnedContainersOnce) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // tabA sits under three parents and comes once, at its first place (under the top apps).
  EXPECT_EQ(summary(Bookmarks::readArc(bytes(arcFile))),
            (Pairs{{"", "https://c.example/"},
                   {"Saved A", "https://a.example/"},
                   {"Own B", "https://b.example/"}}));
  // The last text has a node that is its own child: the reader must finish and return nothing
  // instead of following "r" for ever.
  const std::string_view empty[] = {
      R"({"sidebar": {"containers": [{"global": {}}]}})",
      R"({"sidebar": {"containers": [1, {"items": []}]}})",
      R"({"sidebar": []})",
      R"({"sidebar": {"containers": [{"items": ["r", {"childrenIds": ["r"]}], "topAppsContainerIDs": ["x", "r"]}]}})",
  };
  for (auto text : empty) EXPECT_TRUE(Bookmarks::readArc(bytes(text)).empty()) << text;
}

// A places database written by SQLite itself, in the browser's shape.
class FirefoxPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name has a space in it, so each read of this database also tests a path with a
    // space.
    path = (folder.path() / "profile dir" / "places.sqlite").string();
    std::filesystem::create_directories(folder.path() / "profile dir");
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Rows 1 to 5 are the fixed folders and 10 to 18 their contents: type 1 points to a place
    // through fk, type 2 is a folder, type 3 has neither place nor title. The toolbar's rows are
    // out of id order on purpose: row 12 at position 9 must come before row 11 at position 10,
    // which sorting by id, or by position as text, would reverse.
    exec("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR);"
         "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,"
         " position INTEGER, title LONGVARCHAR, guid TEXT);"
         "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________');"
         "INSERT INTO moz_bookmarks VALUES (2, 2, NULL, 1, 0, 'menu', 'menu________');"
         "INSERT INTO moz_bookmarks VALUES (3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____');"
         "INSERT INTO moz_bookmarks VALUES (4, 2, NULL, 1, 3, 'unfiled', 'unfiled_____');"
         "INSERT INTO moz_bookmarks VALUES (5, 2, NULL, 1, 4, 'mobile', 'mobile______');"
         "INSERT INTO moz_places VALUES (1, 'https://menu.example/', 'm');"
         "INSERT INTO moz_places VALUES (2, 'https://ten.example/', 't');"
         "INSERT INTO moz_places VALUES (3, 'https://nine.example/', 'n');"
         "INSERT INTO moz_places VALUES (4, 'place:sort=8', 'p');"
         "INSERT INTO moz_places VALUES (5, 'https://mobile.example/', 'mo');"
         "INSERT INTO moz_places VALUES (6, 'https://deep.example/', 'd');"
         "INSERT INTO moz_places VALUES (7, NULL, 'null');"
         "INSERT INTO moz_bookmarks VALUES (10, 1, 1, 2, 0, 'Menu item', 'a');"
         "INSERT INTO moz_bookmarks VALUES (11, 1, 2, 3, 10, 'Ten', 'b');"
         "INSERT INTO moz_bookmarks VALUES (12, 1, 3, 3, 9, NULL, 'c');"
         "INSERT INTO moz_bookmarks VALUES (13, 1, 4, 3, 11, 'Query', 'd');"
         "INSERT INTO moz_bookmarks VALUES (14, 1, 5, 5, 0, '  Mobile  ', 'e');"
         "INSERT INTO moz_bookmarks VALUES (15, 2, NULL, 3, 2, 'Folder', 'f');"
         "INSERT INTO moz_bookmarks VALUES (16, 1, 6, 15, 0, 'Deep', 'g');"
         "INSERT INTO moz_bookmarks VALUES (17, 3, NULL, 3, 12, NULL, 'h');"
         "INSERT INTO moz_bookmarks VALUES (18, 1, 7, 4, 0, 'Null url', 'i');");
  }
  // Closing a null connection does nothing, so a test that has closed its database and cleared db
  // can end here too.
  void TearDown() override { sqlite3_close(db); }
  // The ASSERT leaves only this function, not the test that called it; the failure is recorded and
  // the caller goes on.
  void exec(const char* sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  }

  kivo::testing::TemporaryFolder folder;
  std::string path;
  // Either null or an open connection that the fixture must close. Set it to null after closing it
  // by hand, or the teardown closes it a second time.
  sqlite3* db = nullptr;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;
// The toolbar comes first although the menu has the lower position. The second title is empty
// because the bookmark's own title is NULL, and the place's title 'n' is not used instead. The
// place: query and the NULL address are dropped.
const Pairs expectedPlaces = {{"Deep", "https://deep.example/"},  // toolbar position 2, in a folder
                              {"", "https://nine.example/"},
                              {"Ten", "https://ten.example/"},
                              {"Menu item", "https://menu.example/"},
                              {"Mobile", "https://mobile.example/"}};

TEST_F(FirefoxPlaces, ToolbarFirstChildrenByPositionMobileLast) {
  EXPECT_EQ(summary(Bookmarks::readFirefox(path)), expectedPlaces);
}

TEST_F(FirefoxPlaces, ReadsALockedDatabaseWithoutTouchingIt) {
  // The running browser holds an exclusive lock; the immutable read neither waits nor fails.
  exec("BEGIN EXCLUSIVE; INSERT INTO moz_places VALUES (99, 'https://uncommitted.example/', 'u');");
  EXPECT_EQ(summary(Bookmarks::readFirefox(path)), expectedPlaces);
  exec("ROLLBACK;");
  // The rollback ends the write and removes its journal, so neither the writer nor the reader may
  // leave one beside the database.
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST_F(FirefoxPlaces, MissingCorruptOrForeignDatabasesReadAsNothing) {
  // The connection is closed before the file's bytes are copied below, and db is cleared because
  // it is used again for another database.
  sqlite3_close(db);
  db = nullptr;
  EXPECT_TRUE(Bookmarks::readFirefox((folder.path() / "absent.sqlite").string()).empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "absent.sqlite"));  // read-only: never created

  std::string corrupt = kivo::testing::readText(path);
  // An SQLite file starts with a 100-byte header. Leaving it whole keeps the file recognisable as
  // a database, so the damage is met in the pages behind it. XOR with a value other than zero
  // changes each byte it touches.
  for (std::size_t at = 100; at < corrupt.size(); at += 7) corrupt[at] = static_cast<char>(corrupt[at] ^ 0x5A);
  kivo::testing::writeText(folder.path() / "corrupt.sqlite", corrupt);
  EXPECT_TRUE(Bookmarks::readFirefox((folder.path() / "corrupt.sqlite").string()).empty());

  kivo::testing::writeText(folder.path() / "text.sqlite", "not a database at all");
  EXPECT_TRUE(Bookmarks::readFirefox((folder.path() / "text.sqlite").string()).empty());

  std::string other = (folder.path() / "other.sqlite").string();
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  // A valid database that opens without error but lacks both tables, so the failure comes at the
  // query and not at the opening.
  exec("CREATE TABLE unrelated (x);");
  EXPECT_TRUE(Bookmarks::readFirefox(other).empty());

  EXPECT_TRUE(Bookmarks::readFirefox("relative/places.sqlite").empty());
}

// Truncated, bit-flipped and spliced variants of each format: every reader answers a list of
// web bookmarks or nothing, and never crashes. KIVO_FUZZ_ITERATIONS asks for more rounds.
TEST(BookmarkReaders, ReadersSurviveMutatedInput) {
  // Both property list encodings of the Safari tree are included, as they are decoded differently.
  // Each mutated input goes to all three readers, so they also meet formats that are not their
  // own.
  std::vector<Bytes> corpus = {safariFile(), bytes(chromiumFile), bytes(arcFile),
                               *platform::PropertyList::encode(*platform::PropertyList::decode(safariFile()),
                                                               platform::PropertyList::Format::xml)};
  const auto run = platform::testing::FuzzRun::fromEnvironment(3000, 20240612);
  // Puts the seed in the failure message, so a failing round can be run again with the same
  // sequence of inputs.
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    Bytes input = platform::testing::mutatedInput(corpus, random);
    for (const auto& read : {Bookmarks::readSafari(input), Bookmarks::readChromium(input), Bookmarks::readArc(input)}) {
      // With damaged input no exact list can be expected; what must still hold is that each
      // bookmark returned has a host that is not empty.
      for (const auto& bookmark : read) ASSERT_TRUE(bookmark.url.host() && !bookmark.url.host()->empty());
    }
  }
}

// The places reader over mutated database files: the page structure of a real file, damaged.
TEST_F(FirefoxPlaces, ReaderSurvivesMutatedDatabases) {
  sqlite3_close(db);
  db = nullptr;
  std::string original = kivo::testing::readText(path);
  const auto run = platform::testing::FuzzRun::fromEnvironment(200, 20240613);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  std::string mutated = (folder.path() / "mutated.sqlite").string();
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    // Each round starts from the undamaged copy, so damage does not build up and the file remains
    // mostly readable.
    std::string input = original;
    if (random() % 2 == 0) {
      // The + 1 makes the lengths run from 0 to the full size, so both the empty file and the
      // untouched one can occur.
      input.resize(random() % (input.size() + 1));
    } else {
      // Flips one bit at a time, one to eight times. XOR keeps the file's length, and the same bit
      // may be hit twice and so restored.
      for (int flips = 1 + random() % 8; flips > 0; --flips) input[random() % input.size()] ^= static_cast<char>(1u << (random() % 8));
    }
    kivo::testing::writeText(mutated, input);
    for (const auto& bookmark : Bookmarks::readFirefox(mutated)) ASSERT_TRUE(bookmark.url.host());
  }
}

}  // namespace
