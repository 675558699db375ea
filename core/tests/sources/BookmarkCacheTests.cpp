/*
 * Follows bookmarks from the browsers' own files to launcher rows. The first tests check which
 * profile files belong to a browser and which browsers count as installed, using temporary folders
 * laid out like a home. The cache tests then build rows through entries() and read the state of
 * each browser through sources() and lastSources(). They share a fixture whose file manager
 * records the files opened, which is how reuse is proved: a step clears the record, calls the
 * cache and counts what was opened. Tests that change the files beforehand do so before making
 * their cache.
 */
#include "core/sources/BookmarkCache.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <set>

#include "core/tests/search/TemporaryFolder.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace {

namespace Bookmarks = kivo::Bookmarks;
namespace fs = std::filesystem;
using kivo::AppEntry;
using kivo::BookmarkCache;
using kivo::BookmarkSource;
using kivo::testing::writeText;

// The real file system, counting the files opened and refusing the ones a test names, as a
// folder closed to the user (the suite runs as root, where permissions refuse nothing).
class WatchedFileManager final : public platform::SystemFileManager {
 public:
  platform::FileResult<int> open(const fs::path& path, int flags, unsigned mode) override {
    // Recorded before the refusal, so an attempt that is turned away counts as an open too.
    // Refusal goes by the exact path string.
    opened.push_back(path.string());
    if (refused.contains(path.string())) return std::unexpected(platform::FileFailure{EACCES, "open", path});
    return SystemFileManager::open(path, flags, mode);
  }
  // Matching is by the end of the path, so the suffix must be chosen with care: "Bookmarks" also
  // matches AccountBookmarks, while "Default/Bookmarks" does not match Default/AccountBookmarks.
  std::size_t opens(std::string_view suffix) const {
    return static_cast<std::size_t>(std::ranges::count_if(opened, [&](const auto& p) { return p.ends_with(suffix); }));
  }
  std::vector<std::string> opened;
  std::set<std::string> refused;
};

// An Info.plist with an identifier is all these tests need of an app bundle. The folders above it
// are left for writeText to make.
void writeBundle(const fs::path& bundle, const std::string& identifier) {
  auto plist = platform::PropertyList::encode(platform::PlistDictionary{{"CFBundleIdentifier", identifier}},
                                              platform::PropertyList::Format::xml);
  writeText(bundle / "Contents/Info.plist", std::string(plist->begin(), plist->end()));
}

// Names and URLs are pasted in unescaped, so they must hold no quotes or backslashes. All
// bookmarks land in the bookmark bar of a single store.
std::string chromiumJSON(const std::vector<std::pair<std::string, std::string>>& bookmarks) {
  std::string children;
  for (const auto& [name, url] : bookmarks) {
    if (!children.empty()) children += ",";
    children += R"({"type":"url","name":")" + name + R"(","url":")" + url + R"("})";
  }
  return R"({"roots":{"bookmark_bar":{"type":"folder","children":[)" + children + "]}}}";
}

// Moves the date explicitly, because a file rewritten moments after it was read could otherwise
// carry the same modification time and pass for unchanged.
void bumpDate(const fs::path& path, int seconds) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

TEST(BookmarkBrowsers, ChromiumProfilesInOrderAndFirefoxProfilesSorted) {
  kivo::testing::TemporaryFolder home;
  const fs::path config = home.path() / "config";
  for (auto name : {"Profile 10", "Default", "Profile abc", "Profile 2", "Guest Profile", "System Profile", "Profile "}) {
    fs::create_directories(config / "google-chrome" / name);
  }
  // The tests address browsers by their place in the table. The name check below stops this one if
  // the order shifts.
  const auto& chrome = Bookmarks::browsers()[2];
  ASSERT_EQ(chrome.name, "Google Chrome");
  auto paths = Bookmarks::bookmarkFiles(chrome, home.path().string(), platform::defaultFileManager(), config.string());
  const std::string base = (config / "google-chrome").string();
  // Six folders with two files each: the root, Default, Profile 2, Profile 10 and the two
  // unnumbered profiles. The Guest and System profiles are left out. Even indexes hold Bookmarks
  // and odd ones AccountBookmarks.
  ASSERT_EQ(paths.size(), 12u);
  EXPECT_EQ(paths[0], base + "/Bookmarks");
  EXPECT_EQ(paths[1], base + "/AccountBookmarks");
  EXPECT_EQ(paths[2], base + "/Default/Bookmarks");
  EXPECT_EQ(paths[4], base + "/Profile 2/Bookmarks");
  EXPECT_EQ(paths[6], base + "/Profile 10/Bookmarks");
  // The unnumbered ones come last, in the listing's order.
  std::set<std::string> tail{paths[8], paths[10]};
  EXPECT_EQ(tail, (std::set<std::string>{base + "/Profile abc/Bookmarks", base + "/Profile /Bookmarks"}));

  // Default precedes even Profile 0, and numbers compare as numbers, so 9 comes before 10. Two
  // unnumbered names are less than each other in neither direction, which makes them equivalent,
  // as a sort's comparison requires.
  EXPECT_TRUE(Bookmarks::profileOrder("Default", "Profile 0"));
  EXPECT_TRUE(Bookmarks::profileOrder("Profile 9", "Profile 10"));
  EXPECT_FALSE(Bookmarks::profileOrder("Profile abc", "Profile "));
  EXPECT_FALSE(Bookmarks::profileOrder("Profile ", "Profile abc"));

  // Created in reverse, so the expected order must come from sorting and not from creation.
  fs::create_directories(home.path() / ".mozilla/firefox/b.default");
  fs::create_directories(home.path() / ".mozilla/firefox/a.dev");
  const auto& firefox = Bookmarks::browsers()[8];
  EXPECT_EQ(Bookmarks::bookmarkFiles(firefox, home.path().string(), platform::defaultFileManager(), config.string()),
            (std::vector<std::string>{(home.path() / ".mozilla/firefox/a.dev/places.sqlite").string(),
                                      (home.path() / ".mozilla/firefox/b.default/places.sqlite").string()}));
  // Nothing to list is no profile at all, and a fixed file is its own single path.
  EXPECT_TRUE(Bookmarks::bookmarkFiles(firefox, "/nonexistent", platform::defaultFileManager(), "/x").empty());
  EXPECT_EQ(Bookmarks::bookmarkFiles(Bookmarks::browsers()[0], "/h", platform::defaultFileManager(), "/x"),
            (std::vector<std::string>{"/h/Library/Safari/Bookmarks.plist"}));
}

TEST(BookmarkBrowsers, InstalledOnlyByNameAndIdentifier) {
  kivo::testing::TemporaryFolder root;
  const fs::path apps = root.path() / "Applications";
  const fs::path entries = root.path() / "applications";
  // Each of the first two bundles has half of what is asked: Safari.app has the right name with a
  // foreign identifier, Chrome Beta.app the right identifier under another name. Neither is found.
  writeBundle(apps / "Safari.app", "com.example.NotSafari");
  writeBundle(apps / "Chrome Beta.app", "com.google.Chrome");
  writeBundle(apps / "Brave Browser.app", "com.brave.Browser");
  writeText(entries / "firefox.desktop", "[Desktop Entry]\nName=Firefox\nExec=firefox %u\n");
  writeText(entries / "chromium.desktop", "[Desktop Entry]\nName=Chromium\n");
  writeBundle(root.path() / "elsewhere/Google Chrome.app", "com.google.Chrome");

  // The catalog knows Chrome already (no existence test), Brave is probed in the folders.
  std::vector<AppEntry> catalog{AppEntry::forFile((root.path() / "elsewhere/Google Chrome.app").string(), {})};
  std::vector<std::string> asked;
  // The identifier lookup is passed in, so the test can note which paths are probed while still
  // using the real answer.
  auto found = Bookmarks::installedBrowsers(catalog, {apps.string(), entries.string()}, [&](const std::string& path) {
    asked.push_back(path);
    return Bookmarks::bundleIdentifier(path);
  });
  std::vector<std::string> names;
  for (const auto& browser : found) names.push_back(browser.browser.name);
  // The order is that of the browser table, where Chrome stands at 2 and Firefox at 8, whether a
  // browser came from the catalog, a bundle or a desktop entry.
  EXPECT_EQ(names, (std::vector<std::string>{"Google Chrome", "Chromium", "Brave Browser", "Firefox"}));
  EXPECT_EQ(found[3].path, (entries / "firefox.desktop").string());
  EXPECT_NE(found[0].modified, platform::Dates::distantPast);
  EXPECT_EQ(asked.front(), (apps / "Safari.app").string());  // asked, and refused for its identifier

  EXPECT_EQ(Bookmarks::bundleIdentifier((apps / "Brave Browser.app").string()), "com.brave.Browser");
  // A property list whose root is an array has no place for an identifier and gives nothing, just
  // like a bundle that does not exist.
  writeText(apps / "Odd.app/Contents/Info.plist", "<plist><array/></plist>");
  EXPECT_FALSE(Bookmarks::bundleIdentifier((apps / "Odd.app").string()));
  EXPECT_FALSE(Bookmarks::bundleIdentifier((apps / "Missing.app").string()));
  EXPECT_TRUE(Bookmarks::installedBrowsers({}, {}, Bookmarks::bundleIdentifier).empty());
}

// A places database with one toolbar bookmark, written by SQLite itself.
void writePlaces(const fs::path& path, const std::string& title, const std::string& url) {
  fs::create_directories(path.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The bookmark, row 10, points through fk at its URL in moz_places and through parent at the
  // toolbar folder, row 3, which hangs under the root, row 1. Folders have type 2 and the bookmark
  // type 1. Title and URL are pasted into the statement, so they must hold no single quote.
  const std::string sql =
      "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR);"
      "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,"
      " position INTEGER, title LONGVARCHAR, guid TEXT);"
      "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________');"
      "INSERT INTO moz_bookmarks VALUES (3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____');"
      "INSERT INTO moz_places VALUES (1, '" + url + "', 't');"
      "INSERT INTO moz_bookmarks VALUES (10, 1, 1, 3, 0, '" + title + "', 'a');";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Sandboxed installs keep their profiles in their own folders: a Flatpak Firefox under
// ~/.var/app/<id>, a snap Chromium under ~/snap/<name>/common, where the native folders hold
// nothing.
TEST(BookmarkBrowsers, FlatpakAndSnapInstallsAreReadWhereTheyKeepTheirProfiles) {
  kivo::testing::TemporaryFolder root;
  const fs::path home = root.path() / "home";
  const fs::path entries = root.path() / "applications";
  writeText(entries / "org.mozilla.firefox.desktop", "[Desktop Entry]\nName=Firefox\nExec=flatpak run org.mozilla.firefox\n");
  writeText(entries / "chromium_chromium.desktop", "[Desktop Entry]\nName=Chromium\nExec=/snap/bin/chromium %U\n");
  writePlaces(home / ".var/app/org.mozilla.firefox/.mozilla/firefox/x1.default-release/places.sqlite", "Flatpak Fox",
              "https://flatpak.example/");
  writeText(home / "snap/chromium/common/chromium/Default/Bookmarks",
            chromiumJSON({{"Snap Chrome", "https://snap.example/"}}));
  // A snap Firefox keeps its profile in the revision's folder when it is an older build.
  writePlaces(home / "snap/firefox/current/.mozilla/firefox/y.default/places.sqlite", "Older Snap Fox",
              "https://older.example/");

  // No .config folder is created in this home, so the rows can come only from the sandboxed
  // installs' folders.
  BookmarkCache cache(home.string(), {entries.string()}, (home / ".config").string());
  std::set<std::string> titles;
  for (const auto& row : cache.entries({}, std::nullopt, {})) titles.insert(row.name);
  EXPECT_TRUE(titles.contains("Flatpak Fox")) << "the Flatpak profile";
  EXPECT_TRUE(titles.contains("Snap Chrome")) << "the snap profile";
  EXPECT_TRUE(titles.contains("Older Snap Fox")) << "the revision's profile";
  std::map<std::string, std::int64_t> counts;
  // A missing count becomes -1, which keeps a browser that was not counted apart from one with no
  // bookmarks. Firefox reaches 2 by adding its Flatpak and snap profiles.
  for (const auto& source : cache.sources({})) counts[source.name] = source.count.value_or(-1);
  EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{{"Chromium", 1}, {"Firefox", 2}}))
      << "a snap Chromium is seen as installed, and a Flatpak Firefox counts its bookmarks";
}

// A home with Safari, Chrome (two profiles) and Firefox's folder, installed as bundles.
class BookmarkCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache is given no file manager, so the watching one is installed as the process-wide
    // default before any cache exists. TearDown has to undo this, since the fixture owns the
    // object and the default would otherwise point at a destroyed one.
    platform::setDefaultFileManager(&files);
    apps = root.path() / "Applications";
    home = root.path() / "home";
    config = home / ".config";
    writeBundle(apps / "Safari.app", "com.apple.Safari");
    writeBundle(apps / "Google Chrome.app", "com.google.Chrome");
    safari = home / "Library/Safari/Bookmarks.plist";
    auto list = platform::PropertyList::encode(
        platform::PlistDictionary{
            {"WebBookmarkType", "WebBookmarkTypeList"},
            {"Children", platform::PlistArray{platform::PlistDictionary{
                             {"WebBookmarkType", "WebBookmarkTypeLeaf"},
                             {"URLString", "https://shared.example/"},
                             {"URIDictionary", platform::PlistDictionary{{"title", "Shared"}}}}}}},
        platform::PropertyList::Format::binary);
    writeText(safari, std::string(list->begin(), list->end()));
    chromeDefault = config / "google-chrome/Default/Bookmarks";
    chromeSecond = config / "google-chrome/Profile 1/Bookmarks";
    // The shared URL is also in Safari's file, which gives the tests a duplicate across browsers:
    // Safari has one bookmark and Chrome three, four in all for three rows. The empty title tests
    // naming by host.
    writeText(chromeDefault, chromiumJSON({{"Shared", "https://shared.example/"}, {"", "https://www.plain.example/x"}}));
    writeText(chromeSecond, chromiumJSON({{"Second", "https://second.example/"}}));
  }
  void TearDown() override { platform::setDefaultFileManager(nullptr); }

  // Gives a cache that has read nothing yet, so the first entries() call in a test does the full
  // work.
  BookmarkCache makeCache() { return BookmarkCache(home.string(), {apps.string()}, config.string()); }
  std::string chromePath() const { return (apps / "Google Chrome.app").string(); }

  kivo::testing::TemporaryFolder root;
  WatchedFileManager files;
  fs::path apps, home, config, safari, chromeDefault, chromeSecond;
};

TEST_F(BookmarkCacheTest, RowsDeduplicatedWithTheLaunchersBrowserFirst) {
  auto cache = makeCache();
  auto rows = cache.entries({}, std::nullopt, {});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].opens.as<kivo::Opening::Bookmark>()->label, "Bookmark from Safari · shared.example");
  EXPECT_EQ(rows[0].opens.as<kivo::Opening::Bookmark>()->browser, (apps / "Safari.app").string());

  // Naming Chrome as the launcher's browser puts its rows first, so the shared URL is now credited
  // to Chrome and Safari's copy is the one dropped.
  auto chromeFirst = cache.entries({}, chromePath(), {});
  ASSERT_EQ(chromeFirst.size(), 3u);
  const auto* shared = chromeFirst[0].opens.as<kivo::Opening::Bookmark>();
  EXPECT_EQ(shared->label, "Bookmark from Google Chrome · shared.example");
  EXPECT_EQ(shared->url, "https://shared.example/");
  // An untitled bookmark is named by its host without "www." and labelled without a host.
  EXPECT_EQ(chromeFirst[1].name, "plain.example");
  EXPECT_EQ(chromeFirst[1].path, "https://www.plain.example/x");
  EXPECT_EQ(chromeFirst[1].opens.as<kivo::Opening::Bookmark>()->label, "Bookmark from Google Chrome");
  EXPECT_EQ(chromeFirst[2].name, "Second");

  // Counts are those of the stores before duplicates are removed: Safari still says 1 although its
  // bookmark was dropped from the last build. The sources also keep Safari first, whichever
  // browser led the rows.
  EXPECT_EQ(cache.lastSources(),
            (std::vector<BookmarkSource>{{"Safari", "com.apple.Safari", true, 1, true, true},
                                         {"Google Chrome", "com.google.Chrome", true, 3, true, false}}));
}

TEST_F(BookmarkCacheTest, RereadsOnlyWhatChanged) {
  auto cache = makeCache();
  auto first = cache.entries({}, std::nullopt, {});
  // Kept for the last check of the test: the identifiers were read from disk at least once, so the
  // later zeros mean reuse and not a lookup that never happens.
  const auto infoReads = files.opens("Info.plist");
  files.opened.clear();

  EXPECT_EQ(cache.entries({}, std::nullopt, {}), first);
  EXPECT_EQ(files.opens("Default/Bookmarks") + files.opens("Profile 1/Bookmarks"), 0u);
  EXPECT_EQ(files.opens("Bookmarks.plist"), 0u);
  EXPECT_EQ(files.opens("Info.plist"), 0u);

  writeText(chromeSecond, chromiumJSON({{"Renamed", "https://second.example/"}}));
  // The new date is what marks this one profile as changed. The other profile and its parsed
  // bookmarks stay as they were.
  bumpDate(chromeSecond, 5);
  files.opened.clear();
  auto second = cache.entries({}, std::nullopt, {});
  EXPECT_EQ(files.opens("Profile 1/Bookmarks"), 1u);
  EXPECT_EQ(files.opens("Default/Bookmarks"), 0u);
  EXPECT_EQ(second.back().name, "Renamed");

  // A browser update moves the fingerprint, rebuilding rows from the files already parsed.
  bumpDate(apps / "Google Chrome.app", 5);
  files.opened.clear();
  auto third = cache.entries({}, std::nullopt, {});
  EXPECT_EQ(files.opens("Default/Bookmarks") + files.opens("Profile 1/Bookmarks"), 0u);
  // The changed bundle date has Chrome's identifier read again, and Chrome's alone: one open, with
  // Safari's remembered.
  EXPECT_EQ(files.opens("Info.plist"), 1u);
  // Rows carry the date of their browser's app. Index 1 is used because row 0 belongs to Safari,
  // whose bundle was not touched.
  EXPECT_NE(third[1].modified, second[1].modified);

  // After invalidation every bookmark file is read again, the identifiers are reused.
  cache.invalidate();
  files.opened.clear();
  EXPECT_EQ(cache.entries({}, std::nullopt, {}).size(), 3u);
  EXPECT_EQ(files.opens("Default/Bookmarks") + files.opens("Profile 1/Bookmarks"), 2u);
  EXPECT_EQ(files.opens("Bookmarks.plist"), 1u);
  EXPECT_EQ(files.opens("Info.plist"), 0u);
  EXPECT_GT(infoReads, 0u);
}

TEST_F(BookmarkCacheTest, RefusedSafariFileLeavesOtherBrowsersAlone) {
  files.refused.insert(safari.string());
  auto cache = makeCache();
  auto rows = cache.entries({}, std::nullopt, {});
  ASSERT_EQ(rows.size(), 3u);
  // With Safari contributing nothing, Chrome's copy of the shared bookmark is no longer a
  // duplicate, so there are still three rows, all from Chrome.
  for (const auto& row : rows) EXPECT_EQ(row.opens.as<kivo::Opening::Bookmark>()->browser, chromePath());
  // The count is absent rather than 0, since a refused file says nothing about how many bookmarks
  // it holds.
  const BookmarkSource refused{"Safari", "com.apple.Safari", true, std::nullopt, false, true};
  EXPECT_EQ(cache.sources({})[0], refused);
  EXPECT_EQ(cache.sources({})[1].count, 3);

  // Granting access shows as readable at once, with a count only after the next build.
  files.refused.clear();
  EXPECT_EQ(cache.sources({})[0], (BookmarkSource{"Safari", "com.apple.Safari", true, std::nullopt, true, true}));
  // The refusal is not remembered as an empty store: this build opens the file again, and Safari
  // takes back the shared row and its count.
  auto rebuilt = cache.entries({}, std::nullopt, {});
  EXPECT_EQ(rebuilt.size(), 3u);
  EXPECT_EQ(rebuilt[0].opens.as<kivo::Opening::Bookmark>()->browser, (apps / "Safari.app").string());
  EXPECT_EQ(cache.sources({})[0].count, 1);
}

TEST_F(BookmarkCacheTest, SwitchedOffBrowserIsNotOpened) {
  auto cache = makeCache();
  auto rows = cache.entries({}, std::nullopt, {"com.google.Chrome"});
  // Neither suffix matches Safari's Bookmarks.plist, so zero speaks for Chrome alone, while the
  // one row below shows that Safari was read.
  EXPECT_EQ(files.opens("Bookmarks") + files.opens("AccountBookmarks"), 0u);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(cache.lastSources()[1],
            (BookmarkSource{"Google Chrome", "com.google.Chrome", false, std::nullopt, true, false}));
  // sources() goes by the set passed to it and not by the one used for the last build: here Safari
  // is off, and further down Chrome is on again without a new build.
  EXPECT_EQ(cache.sources({"com.apple.Safari"})[0],
            (BookmarkSource{"Safari", "com.apple.Safari", false, std::nullopt, true, true}));
  EXPECT_EQ(cache.sources({})[1].isEnabled, true);
}

TEST_F(BookmarkCacheTest, RowsStopAtFiveHundredWhileTheCountSaysAll) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 600; ++i) many.emplace_back("B" + std::to_string(i), "https://b.example/" + std::to_string(i));
  writeText(chromeSecond, chromiumJSON(many));
  auto cache = makeCache();
  EXPECT_EQ(cache.entries({}, std::nullopt, {}).size(), 500u);
  // 600 bookmarks in the second profile and 2 in Default make 602. The limit of 500 applies to the
  // rows, not to the count.
  EXPECT_EQ(cache.lastSources()[1].count, 602);
}

// A store past the most that is read: its first part is shown, and the cut is logged once, not
// at every build that finds the file unchanged.
TEST_F(BookmarkCacheTest, AStoreTooLargeToReadWholeIsCutShortAndLoggedOnce) {
  auto sink = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(sink);
  std::vector<std::pair<std::string, std::string>> many;
  std::string padding(1000, 'p');
  // Each title alone is 1000 bytes, so 70000 of them pass 70 million bytes, above the 67108864
  // bytes of 64 MiB. The assertion on the file size keeps the test from passing on a store that
  // was never cut.
  for (int i = 0; i < 70000; ++i) many.emplace_back(padding, "https://b.example/" + std::to_string(i));
  writeText(chromeSecond, chromiumJSON(many));
  ASSERT_GT(fs::file_size(chromeSecond), 64u << 20);
  auto cache = makeCache();
  auto rows = cache.entries({}, std::nullopt, {});
  // The cut falls inside the JSON, so the text that was read is not a complete document. The
  // bookmarks before the cut must still come through to fill the rows.
  EXPECT_EQ(rows.size(), 500u);
  auto cuts = [&] {
    auto messages = sink->messages("bookmarks");
    // The message is recognised by a word of its text together with the store's path, so other
    // entries in the same category do not count. Rewording the log message means changing the word
    // here.
    return std::ranges::count_if(messages, [&](const std::string& m) {
      return m.find("afkortet") != std::string::npos && m.find(chromeSecond.string()) != std::string::npos;
    });
  };
  EXPECT_EQ(cuts(), 1);
  (void)cache.entries({}, std::nullopt, {});
  EXPECT_EQ(cuts(), 1);
  // The sink is process-wide and would go on collecting in later tests if it were not reset.
  platform::setLogSink(nullptr);
}

TEST_F(BookmarkCacheTest, UnparsableStoreIsRememberedMissingOneRetried) {
  writeText(chromeSecond, "{\"roots\": {\"bookmark_bar\": ");
  auto cache = makeCache();
  // The broken store costs only its own bookmark: the shared row and the untitled one from
  // Chrome's Default profile remain.
  EXPECT_EQ(cache.entries({}, std::nullopt, {}).size(), 2u);
  files.opened.clear();
  // The second build separates two kinds of empty result: a file that was read and held nothing
  // usable is known by its unchanged state, while an absent one has no such state to compare.
  cache.entries({}, std::nullopt, {});
  EXPECT_EQ(files.opens("Profile 1/Bookmarks"), 0u);        // parsed to nothing, kept
  EXPECT_EQ(files.opens("google-chrome/AccountBookmarks"), 1u);  // missing, tried again
}

}  // namespace
