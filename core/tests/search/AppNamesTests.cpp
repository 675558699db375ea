/*
 * Writes small app bundles into temporary folders and checks which names are resolved from them.
 * Each result pairs the shown name, in the user's language, with a second name that follows the
 * English entry of the language list. Names are looked for in the localization table, then the
 * strings files, then Info.plist, and the bundle's own file name stands when none of these
 * applies. The last tests cover the steps beneath this: listing localizations, choosing one per
 * preference, and pruning the name cache.
 */
#include "core/search/AppNames.h"

#include <gtest/gtest.h>

#include "core/tests/search/AppBundleFixture.h"

namespace kivo {
namespace {

using testing::AppBundleFixture;
using testing::TemporaryFolder;

// The fixtures carry "da" and not "da-DK", so each Danish result also relies on a regional code
// matching its plain language.
const std::vector<std::string> danish{"da-DK", "en"};

TEST(AppNames, TableNamesComeFirstThenStringsThenTheInfoName) {
  TemporaryFolder folder;
  AppBundleFixture fixture;
  fixture.info = {{"CFBundleName", "Calculator"}, {"CFBundleDisplayName", "Calculator"}};
  // Danish uses the display name key and English the plain name key, so either key can supply a
  // name. The strings files below disagree with both entries, which shows that the table wins.
  fixture.loctable = platform::PlistDictionary{
      {"da", platform::PlistDictionary{{"CFBundleDisplayName", "Lommeregner"}}},
      {"en", platform::PlistDictionary{{"CFBundleName", "Calculator (table)"}}},
  };
  fixture.stringsFiles = {{"da", "\"CFBundleDisplayName\" = \"Regnemaskine\";"}, {"en", "CFBundleName = Calc;"}};
  auto bundle = fixture.write(folder.path(), "Calculator.app");
  EXPECT_EQ(AppNames::resolve(bundle, "Calculator", danish), (AppNames{"Lommeregner", "Calculator (table)"}));

  // Without a table entry for English, that language's strings file names it.
  fixture.loctable = platform::PlistDictionary{{"da", platform::PlistDictionary{{"CFBundleDisplayName", "Lommeregner"}}}};
  bundle = fixture.write(folder.path(), "Calculator.app");
  // The fallback works per language: Danish still comes from the table while English moves on to
  // its strings file.
  EXPECT_EQ(AppNames::resolve(bundle, "Calculator", danish), (AppNames{"Lommeregner", "Calc"}));

  // An unreadable table falls back to the strings files; UTF-16 strings files read as well.
  fixture.loctable.reset();
  fixture.stringsInUtf16 = true;
  fixture.infoFormat = platform::PropertyList::Format::xml;
  bundle = fixture.write(folder.path(), "Calculator.app");
  testing::writeText(bundle / "Contents/Resources/InfoPlist.loctable", "garbage");
  EXPECT_EQ(AppNames::resolve(bundle, "Calculator", danish), (AppNames{"Regnemaskine", "Calc"}));
  // Given only the path and the languages, this must reach the same shown name as resolve.
  EXPECT_EQ(AppNames::shownName(bundle.string(), danish), "Regnemaskine");
}

TEST(AppNames, FallsBackToTheBundleName) {
  TemporaryFolder folder;
  AppBundleFixture unmarked;
  // There is neither a display name key nor the localized name flag here, so the Danish strings
  // file is ignored and "Noter" must not appear.
  unmarked.info = {{"CFBundleName", "Notes"}};
  unmarked.stringsFiles = {{"da", "CFBundleName = Noter;"}};
  EXPECT_EQ(AppNames::resolve(unmarked.write(folder.path(), "Notes.app"), "Notes", danish),
            (AppNames{"Notes", "Notes"}));

  AppBundleFixture flagged = unmarked;
  // The flag alone makes the strings files count. No English file exists, so the second name still
  // comes from Info.plist.
  flagged.info["LSHasLocalizedDisplayName"] = true;
  EXPECT_EQ(AppNames::resolve(flagged.write(folder.path(), "Notes.app"), "Notes", danish),
            (AppNames{"Noter", "Notes"}));

  // The user renamed the bundle: its file name stands.
  auto renamed = flagged.write(folder.path(), "My Notes.app");
  // Info.plist says "Notes", which no longer matches the file name, so the Danish name is passed
  // over as well.
  EXPECT_EQ(AppNames::resolve(renamed, "My Notes", danish), (AppNames{"My Notes", "My Notes"}));
  // The comparison ignores case.
  EXPECT_EQ(AppNames::resolve(flagged.write(folder.path(), "notes.app"), "notes", danish).shown, "Noter");

  // A link to a bundle keeps the link's name.
  std::filesystem::create_symlink(folder.path() / "Notes.app", folder.path() / "Link.app");
  EXPECT_EQ(AppNames::resolve(folder.path() / "Link.app", "Link", danish), (AppNames{"Link", "Link"}));

  // Unreadable or missing Info.plist, or no bundle at all.
  testing::writeText(folder.path() / "Broken.app/Contents/Info.plist", "bplist00 broken");
  EXPECT_EQ(AppNames::resolve(folder.path() / "Broken.app", "Broken", danish).shown, "Broken");
  // The name passed in is cleaned too: the left-to-right mark inside it is dropped even when
  // nothing on disk supplies a name.
  EXPECT_EQ(AppNames::resolve(folder.path() / "Missing.app", "Mis\u200Esing", danish).shown, "Missing");
}

TEST(AppNames, DropsFormatCharactersAndUsesTheInfoNameWithoutLocalizations) {
  TemporaryFolder folder;
  AppBundleFixture fixture;
  fixture.info = {{"CFBundleDisplayName", "Safari"}};
  fixture.stringsFiles = {{"da", "CFBundleDisplayName = \"\u200ESafari \u200Fbrowser\";"}};
  auto bundle = fixture.write(folder.path(), "Safari.app");
  EXPECT_EQ(AppNames::resolve(bundle, "Safari", danish), (AppNames{"Safari browser", "Safari"}));
  fixture.stringsFiles.clear();
  // Clearing the map does not touch the disk, so the old bundle is removed to keep its Danish
  // strings file from naming the app below.
  std::filesystem::remove_all(bundle);

  fixture.info = {{"CFBundleDisplayName", 5}, {"CFBundleName", "Safari"}};  // wrongly typed: absent, still marked
  bundle = fixture.write(folder.path(), "Safari.app");
  EXPECT_EQ(AppNames::resolve(bundle, "Safari", danish), (AppNames{"Safari", "Safari"}));
}

TEST(AppNames, ListsAndChoosesLocalizations) {
  TemporaryFolder folder;
  // ".lproj" has no language before its suffix and "notes.txt" lacks the suffix, so both must be
  // left out.
  for (const char* name : {"da.lproj", "en.lproj", "Base.lproj", ".lproj", "notes.txt"}) {
    std::filesystem::create_directories(folder.path() / name);
  }
  auto languages = AppNames::lprojLanguages(folder.path());
  // Directory iteration has no set order, so the list is sorted before it is compared.
  std::sort(languages.begin(), languages.end());
  EXPECT_EQ(languages, (std::vector<std::string>{"Base", "da", "en"}));
  EXPECT_TRUE(AppNames::lprojLanguages(folder.path() / "missing").empty());

  using Slots = std::vector<std::optional<std::string>>;
  // The result has one slot per preference list, in the same order, and a slot is empty when
  // nothing fits.
  EXPECT_EQ(AppNames::preferredLanguages({}, {{"da"}, {"en"}}), (Slots{std::nullopt, std::nullopt}));
  EXPECT_EQ(AppNames::preferredLanguages({"en", "da"}, {{"da-DK"}, {"en"}}), (Slots{"da", "en"}));
  EXPECT_EQ(AppNames::preferredLanguages({"fr", "de"}, {{"da"}}), (Slots{std::nullopt}));
  // "Base" serves as the fallback for a language that is absent. The case above has no "Base", so
  // its slot stays empty.
  EXPECT_EQ(AppNames::preferredLanguages({"fr", "Base"}, {{"da"}}), (Slots{"Base"}));
}

TEST(AppNames, CacheKeepsOnlyTheGivenPaths) {
  AppNameCache cache;
  cache.store("/a", {{1}, {"en"}, {"A", "A"}});
  cache.store("/b", {{1}, {"en"}, {"B", "B"}});
  // The list names what survives, so "/a" goes because it is not mentioned.
  cache.keepOnly({"/b"});
  EXPECT_FALSE(cache.lookup("/a"));
  EXPECT_EQ(cache.lookup("/b")->names.shown, "B");
}

}  // namespace
}  // namespace kivo
