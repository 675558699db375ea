/*
 * Checks how the application catalog is built from bundles on disk: which folders are walked,
 * which name an app gets, how preferences and extra entries apply, and how lists are sorted and
 * compared. The fixture's tests write bundles into a temporary folder and call build, which passes
 * the same name cache each time. Builds within one test therefore affect each other, since a name
 * read once can be used again. The last test changes HOME, which the whole process shares.
 */
#include "core/search/AppCatalog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/tests/search/AppBundleFixture.h"
#include "platform/foundation/Folders.h"

namespace kivo {
namespace {

using testing::AppBundleFixture;
using testing::TemporaryFolder;

// The language build uses unless told otherwise, so apps show their Danish name and keep a
// different English one as an alias.
const std::vector<std::string> danish{"da"};

AppBundleFixture localized(const std::string& name, const std::string& danishName) {
  AppBundleFixture fixture;
  // The flag marks the bundle as localized; with CFBundleName alone its strings file would not be
  // looked at.
  fixture.info = {{"CFBundleName", name}, {"LSHasLocalizedDisplayName", true}};
  // The name goes between quotes as it is, so it must not hold a quote or a backslash itself.
  fixture.stringsFiles = {{"da", "CFBundleName = \"" + danishName + "\";"}};
  return fixture;
}

std::vector<std::string> names(const std::vector<AppEntry>& entries) {
  std::vector<std::string> result;
  for (const auto& entry : entries) result.push_back(entry.name);
  return result;
}

class AppCatalogTest : public ::testing::Test {
 protected:
  std::vector<AppEntry> build(const AppPreferences& preferences = {}, const std::vector<AppEntry>& extras = {},
                              const std::vector<std::string>& languages = danish) {
    // The second folder does not exist, so each build also shows that a missing folder is passed
    // over.
    return AppCatalog::build({apps.string(), (folder.path() / "missing").string()}, AppCatalog::walkDepth, extras,
                             preferences, languages, cache, platform::defaultFileManager());
  }

  // Must stay above apps, which is initialized from it: members are set up in the order they are
  // declared.
  TemporaryFolder folder;
  std::filesystem::path apps = folder.path() / "Applications";
  AppNameCache cache;
};

TEST_F(AppCatalogTest, WalksThreeLevelsWithoutEnteringBundles) {
  localized("Notes", "Noter").write(apps, "Notes.app");
  localized("Terminal", "Terminal").write(apps / "Utilities", "Terminal.app");
  // Deep.app lies in the third level and is found; Deeper.app is one level further down and is
  // not. Inner.app sits inside another bundle, which the walk does not enter.
  localized("Deep", "Dyb").write(apps / "a" / "b", "Deep.app");
  localized("Deeper", "Dybere").write(apps / "a" / "b" / "c", "Deeper.app");
  localized("Inner", "Indre").write(apps / "Notes.app" / "Contents", "Inner.app");
  // A plain file ending in .app is left out. A link to a bundle is listed, but under its own file
  // name, "Linked", and not as "Noter".
  testing::writeText(apps / "Fake.app", "a file, not a bundle");
  std::filesystem::create_directory_symlink(apps / "Notes.app", apps / "Linked.app");

  auto entries = build();
  EXPECT_EQ(names(entries), (std::vector<std::string>{"Dyb", "Linked", "Noter", "Terminal"}));
  const AppEntry& notes = entries[2];
  EXPECT_EQ(notes.path, apps.string() + "/Notes.app");
  EXPECT_EQ(notes.opens, Opening::path(notes.path));
  EXPECT_EQ(notes.modified, AppCatalog::modificationDate(notes.path));
  ASSERT_EQ(notes.aliases.size(), 1u);
  EXPECT_EQ(notes.aliases[0], Haystack("Notes"));  // the English name
  EXPECT_TRUE(entries[3].aliases.empty());          // English name equals the shown one
}

TEST_F(AppCatalogTest, AppliesPreferencesAndReusesCachedNames) {
  auto notes = localized("Notes", "Noter").write(apps, "Notes.app");
  localized("Mail", "Post").write(apps, "Mail.app");
  AppPreferences preferences;
  // Preferences are keyed by the bundle's path. The first switches Notes off; the second keeps
  // Mail and gives it a name of the user's own.
  preferences.set({false, ""}, notes.string());
  preferences.set({true, "  e-mail "}, (apps / "Mail.app").string());
  auto entries = build(preferences);
  ASSERT_EQ(names(entries), (std::vector<std::string>{"Post"}));
  ASSERT_EQ(entries[0].aliases.size(), 2u);
  // The user's own name comes after the English one, which stands at index 0.
  EXPECT_EQ(entries[0].aliases[1], Haystack("  e-mail "));

  // Switched on again, the app comes back; its names come from the cache while the bundle's
  // date and the languages are unchanged (a rewritten strings file inside is not looked at).
  build();
  auto modified = std::filesystem::last_write_time(notes);
  testing::writeText(notes / "Contents/Resources/da.lproj/InfoPlist.strings", "CFBundleName = \"Notesblok\";");
  std::filesystem::last_write_time(notes, modified);
  EXPECT_EQ(names(build()), (std::vector<std::string>{"Noter", "Post"}));
  // Other languages make the cached names invalid, so the text written above is first read here.
  EXPECT_EQ(names(build({}, {}, {"da", "en"})), (std::vector<std::string>{"Notesblok", "Post"}));
  std::filesystem::last_write_time(notes, modified + std::chrono::seconds(5));
  testing::writeText(notes / "Contents/Resources/da.lproj/InfoPlist.strings", "CFBundleName = \"Noter 2\";");
  // The languages are the same as in the build before, so the new date is the only reason to read
  // the names again. Setting it explicitly keeps the test independent of how finely the file
  // system records time.
  std::filesystem::last_write_time(notes, modified + std::chrono::seconds(10));
  EXPECT_EQ(names(build({}, {}, {"da", "en"})), (std::vector<std::string>{"Noter 2", "Post"}));

  // A removed app's cache entry goes with the next build.
  std::filesystem::remove_all(notes);
  // Run for its effect on the cache: Mail is the one app left, so one entry remains.
  build();
  EXPECT_FALSE(cache.lookup(notes.string()));
  EXPECT_EQ(cache.count(), 1u);
}

TEST_F(AppCatalogTest, SortsByNameAsTheFileViewerDoesAndAddsExtras) {
  localized("App 10", "App 10").write(apps, "App 10.app");
  localized("App 2", "App 2").write(apps, "App 2.app");
  std::filesystem::create_directories(folder.path() / "Home");
  AppEntry home("Home", (folder.path() / "Home").string(), Opening::path("/"));
  AppEntry absent("Absent", (folder.path() / "nowhere").string());
  AppPreferences preferences;
  preferences.set({true, "house"}, home.path);
  // Extras are treated like found apps: their date is read from disk and preferences apply by
  // path. One whose path does not exist is dropped.
  auto entries = build(preferences, {home, absent});
  // Numbers in names compare by value, so 2 comes before 10; a plain character sort would put "App
  // 10" first.
  EXPECT_EQ(names(entries), (std::vector<std::string>{"App 2", "App 10", "Home"}));
  EXPECT_EQ(entries[2].modified, AppCatalog::modificationDate(home.path));
  ASSERT_EQ(entries[2].aliases.size(), 1u);
  EXPECT_EQ(entries[2].aliases[0], Haystack("house"));

  preferences.set({false, ""}, home.path);
  EXPECT_EQ(names(build(preferences, {home})), (std::vector<std::string>{"App 2", "App 10"}));

  const auto& finder = AppCatalog::extraEntries();
  ASSERT_EQ(finder.size(), 1u);
  EXPECT_EQ(finder[0].name, "Finder");
  EXPECT_EQ(finder[0].path, AppCatalog::finderPath);
  // The path identifies the entry, while opens says where it leads: here the home folder, not
  // finderPath.
  EXPECT_EQ(finder[0].opens, Opening::path(platform::Folders::home().string()));
  EXPECT_TRUE(finder[0].aliases.empty());
}

TEST(AppCatalog, EntriesDifferIgnoresAliases) {
  AppEntry a("Notes", "/Notes.app", std::nullopt, {5});
  AppEntry aliased("Notes", "/Notes.app", std::nullopt, {5}, {"memo"});
  AppEntry renamed("Noter", "/Notes.app", std::nullopt, {5});
  AppEntry touched("Notes", "/Notes.app", std::nullopt, {6});
  // A difference in name, date or number of entries counts; an alias alone does not.
  EXPECT_FALSE(AppCatalog::entriesDiffer({a}, {aliased}));
  EXPECT_TRUE(AppCatalog::entriesDiffer({a}, {renamed}));
  EXPECT_TRUE(AppCatalog::entriesDiffer({a}, {touched}));
  EXPECT_TRUE(AppCatalog::entriesDiffer({a}, {a, a}));
  EXPECT_FALSE(readFileStat("/no/such/path"));
  // A path that cannot be read gives the earliest date instead of an error.
  EXPECT_EQ(AppCatalog::modificationDate("/no/such/path"), platform::Dates::distantPast);
}

TEST(AppCatalog, FinderOpensTheHomeTheEnvironmentNamesAtTheCall) {
  TemporaryFolder home;
  // Copied into a string because the pointer from getenv may not survive the setenv calls below.
  const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  (void)AppCatalog::extraEntries();
  ::setenv("HOME", home.path().c_str(), 1);
  // The entries were already asked for once under the old HOME. A list kept from that call would
  // still open the old home and fail the check below.
  const auto finder = AppCatalog::extraEntries();
  ::setenv("HOME", saved.c_str(), 1);
  ASSERT_EQ(finder.size(), 1u);
  EXPECT_EQ(finder[0].opens, Opening::path(home.path().string())) << "not the home of an earlier call";
}

}  // namespace
}  // namespace kivo
