/*
 * Checks how file search and folder browsing read, write and validate their preferences. Each test
 * that touches preferences works on a fresh in-memory defaults store, so nothing leaks between
 * tests and a missing key shows the built-in default. Values are often put in under their raw
 * keys, then read through the typed loaders, which ties the tests to the stored key names and
 * types. Within a test, the store keeps earlier writes, so later expectations depend on the order
 * of the lines above them.
 */
#include "core/files/FileSearchSettings.h"

#include <gtest/gtest.h>

#include "core/files/FileIndexStamp.h"
#include "core/files/FileSearch.h"
#include "core/files/FolderBrowsing.h"

namespace kivo {
namespace {

using platform::PlistArray;
using platform::PlistDate;
using platform::PlistDictionary;
using platform::PlistValue;

const std::string home = "/Users/a";

TEST(FileSearchSettings, LoadsSwitchesWithTheirDefaults) {
  auto d = platform::makeMemoryDefaults();
  EXPECT_EQ(FileSearchSettings::load(*d), (FileSearchSettings{true, std::nullopt, true}));
  EXPECT_TRUE(FileSearchSettings::isActive(*d));
  d->set("fileSearchPrefixEnabled", true);
  d->set("folderBrowsingFileExtensions", false);
  // The prefix field is filled only once its switch is on, and then with the default character.
  // The extension switch belongs to folder browsing but lands in the third field here.
  EXPECT_EQ(FileSearchSettings::load(*d), (FileSearchSettings{true, std::string("'"), false}));
  d->set("fileSearchInList", "NO");  // not a Boolean: the default holds
  EXPECT_TRUE(FileSearchSettings::load(*d).showsFilesInList);
  d->set("fileSearchEnabled", false);
  // The master switch clears the list and the prefix although the prefix switch is still on. The
  // third field was already false from the folder browsing key, so this line doesn't show what the
  // master switch does to it.
  EXPECT_EQ(FileSearchSettings::load(*d), (FileSearchSettings{false, std::nullopt, false}));
  EXPECT_FALSE(FileSearchSettings::isActive(*d));
  d->set("fileSearchEnabled", true);
  d->set("fileSearchInList", false);
  d->set("fileSearchPrefixEnabled", false);
  // With the master switch on again, search still counts as inactive, because list, prefix and
  // file extensions are now all off.
  EXPECT_FALSE(FileSearchSettings::isActive(*d));
}

TEST(FileSearchSettings, PrefixIsOneCharacterThatIsNoLetterNumberOrSpace) {
  auto d = platform::makeMemoryDefaults();
  // An unusable stored value isn't returned; reading falls back to the default. "é" is two bytes
  // in UTF-8 yet a single letter, so it fails as a letter.
  for (const char* bad : {"ab", "x", "7", " ", "", "é"}) {
    d->set("fileSearchPrefix", bad);
    EXPECT_EQ(FileSearch::prefix(*d), "'") << bad;
  }
  d->set("fileSearchPrefix", ":");
  EXPECT_EQ(FileSearch::prefix(*d), ":");
  // Reading accepts a stored ":" but setting it is refused: the clash with the emoji prefix is
  // checked only on the way in.
  EXPECT_FALSE(FileSearch::setPrefix(":", *d));  // the emoji prefix
  EXPECT_TRUE(FileSearch::setPrefix("#", *d));
  EXPECT_EQ(FileSearch::prefix(*d), "#");
  EXPECT_FALSE(FileSearch::setPrefix("##", *d));
  // A refused set leaves the earlier value in place.
  EXPECT_EQ(FileSearch::prefix(*d), "#");
  d->set("emojiPrefix", ";");
  // The clash is tested against the current emoji prefix, so moving that to ";" frees ":".
  EXPECT_TRUE(FileSearch::setPrefix(":", *d));
  // Four bytes in UTF-8 but one character, so the length limit can't be a byte count.
  EXPECT_TRUE(FileSearchSettings::isAcceptablePrefix("😀"));
  EXPECT_EQ(FileSearchSettings::conflictingOption("."), FolderBrowsingOption::fileExtensions);
  EXPECT_EQ(FileSearchSettings::conflictingOption("/"), FolderBrowsingOption::typedPaths);
  EXPECT_EQ(FileSearchSettings::conflictingOption("~"), FolderBrowsingOption::typedPaths);
  EXPECT_EQ(FileSearchSettings::conflictingOption("'"), std::nullopt);
}

TEST(FileSearchSettings, TextAfterPrefix) {
  EXPECT_EQ(textAfterPrefix("'", "  'word "), std::optional<std::string>("word"));
  // An empty string means the prefix was typed with nothing after it; nullopt means there was no
  // prefix at all. Callers must keep the two apart.
  EXPECT_EQ(textAfterPrefix("'", "'"), std::optional<std::string>(""));
  EXPECT_EQ(textAfterPrefix("'", "word'"), std::nullopt);
  EXPECT_EQ(textAfterPrefix("'", "   "), std::nullopt);
  // White space is trimmed at both ends, newline and tab included, while the space inside the text
  // stays.
  EXPECT_EQ(textAfterPrefix("'", "\n' a b\t"), std::optional<std::string>("a b"));
  FileSearchSettings none{true, std::nullopt, true};
  EXPECT_EQ(none.textAfterPrefix("'x"), std::nullopt);
  FileSearchSettings noEndings{true, std::nullopt, false};
  EXPECT_EQ(noEndings.fileEnding(".pdf x"), std::nullopt);
  EXPECT_EQ(none.fileEnding(".pdf x")->rest, "x");
}

TEST(FileSearchRules, StoredListsAndDefaults) {
  auto d = platform::makeMemoryDefaults();
  EXPECT_EQ(FileSearch::rules(*d, home), FileIndexRule::defaults(home));
  // A stored empty list is a valid choice and stays empty; only an absent key brings the defaults.
  d->set("fileSearchRules", PlistArray{});
  EXPECT_TRUE(FileSearch::rules(*d, home).empty());
  std::vector<FileIndexRule> two = {FileIndexRule("/x", 1, FileTypeCollection::audio, {"a"}),
                                    FileIndexRule("/y", -1, FileTypeCollection::everything, {})};
  FileSearch::setRules(two, *d);
  EXPECT_EQ(FileSearch::rules(*d, home), two);
}

TEST(FileSearchRules, MigrationFromEarlierVersions) {
  auto rules = FileIndexRule::defaults(home);
  // These references point into the local vector, so growing or reassigning it would leave them
  // dangling. The indexes also rely on the order of the default rules.
  const FileIndexRule& desktop = rules[0];
  const FileIndexRule& downloads = rules[2];
  const FileIndexRule& homeRule = rules.back();
  // A first version's list from a system with a synced drive.
  const FileIndexRule iCloud(FileIndexRule::iCloudDrivePath(home), FileIndexRule::unlimited,
                             FileTypeCollection::everything, FileIndexRule::standardSkips());
  const FileIndexRule appFolders(FileIndexRule::iCloudAppFolders(home), FileIndexRule::unlimited,
                                 FileTypeCollection::everything, FileIndexRule::standardSkips(), std::string("Documents"));
  FileIndexRule bare = desktop;
  bare.skip = {"Build"};  // already skips "build" under another case
  FileIndexRule oldHome(home, 0, FileTypeCollection::folders, {});

  {
    auto d = platform::makeMemoryDefaults();
    FileSearch::setRules({bare, iCloud, downloads}, *d);
    EXPECT_TRUE(FileSearch::migrateRules(*d, home));
    auto after = FileSearch::rules(*d, home);
    // Three rules become four: the app folders rule takes index 2, where downloads stood. The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2], appFolders);
    EXPECT_EQ(after[0].skip.size(), 10u);  // "Build" counted for "build"
    EXPECT_TRUE(after[0].skips("node_modules"));
    EXPECT_EQ(d->integer("fileSearchRulesVersion"), 3);
    // The version stored by the first run makes a second one do nothing.
    EXPECT_FALSE(FileSearch::migrateRules(*d, home));
  }
  {
    auto d = platform::makeMemoryDefaults();
    FileSearch::setRules({desktop, oldHome}, *d);
    EXPECT_TRUE(FileSearch::migrateRules(*d, home));
    auto after = FileSearch::rules(*d, home);
    // A list without the synced drive gains no synced folders; the old home rule became the new one.
    EXPECT_EQ(after, (std::vector<FileIndexRule>{desktop, homeRule}));
  }
  {
    auto d = platform::makeMemoryDefaults();
    // Version 1 still gets the home rule replaced, just like a store with no version.
    d->set("fileSearchRulesVersion", 1);
    FileSearch::setRules({desktop, oldHome}, *d);
    EXPECT_TRUE(FileSearch::migrateRules(*d, home));
    EXPECT_EQ(FileSearch::rules(*d, home), (std::vector<FileIndexRule>{desktop, homeRule}));
  }
  {
    auto d = platform::makeMemoryDefaults();
    d->set("fileSearchRulesVersion", 3);
    // This rule lacks most standard skips, so any migration would show as a change; the current
    // version prevents it.
    FileSearch::setRules({bare}, *d);
    EXPECT_FALSE(FileSearch::migrateRules(*d, home));
    EXPECT_EQ(FileSearch::rules(*d, home), std::vector<FileIndexRule>{bare});
  }
  {
    auto d = platform::makeMemoryDefaults();
    EXPECT_FALSE(FileSearch::migrateRules(*d, home));
    EXPECT_EQ(d->integer("fileSearchRulesVersion"), 3);
    // With no stored list, only the version is written. Leaving the rules key absent lets the
    // defaults keep applying.
    EXPECT_FALSE(d->hasObject("fileSearchRules"));
  }
}

TEST(FileIndexStamp, FreshForADayWithTheSameRules) {
  FileSearchRules rules{FileIndexRule::defaults(home)};
  FileIndexStamp stamp{PlistDate{1000}, rules};
  // The window is half open: a stamp from 1000 is fresh up to 87399 and stale at 87400, a full
  // 86400 seconds later.
  EXPECT_TRUE(stamp.isFresh(rules, PlistDate{1000 + 86399}));
  EXPECT_FALSE(stamp.isFresh(rules, PlistDate{1000 + 86400}));
  // A time before the build, as after the clock is set back, counts as stale.
  EXPECT_FALSE(stamp.isFresh(rules, PlistDate{999}));
  EXPECT_FALSE(stamp.isFresh(FileSearchRules{}, PlistDate{1000}));

  auto d = platform::makeMemoryDefaults();
  EXPECT_EQ(FileIndexStamp::load(*d), std::nullopt);
  stamp.save(*d);
  EXPECT_EQ(FileIndexStamp::load(*d), stamp);
  // A stamp without its build date can't be aged, so loading gives nothing; missing rules, tested
  // next, merely load as an empty list.
  d->set("fileSearchIndexStamp", PlistDictionary{{"rules", FileIndexRule::dictionaries(rules.rules)}});
  EXPECT_EQ(FileIndexStamp::load(*d), std::nullopt);
  d->set("fileSearchIndexStamp", PlistDictionary{{"builtAt", PlistDate{5}}});
  auto bare = FileIndexStamp::load(*d);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->rules.rules.empty());
  EXPECT_TRUE(bare->isFresh(FileSearchRules{}, PlistDate{6}));
}

TEST(FolderBrowsing, OptionsKeysAndBridgeForm) {
  EXPECT_EQ(FolderBrowsingOptions::key(FolderBrowsingOption::typedPaths), "folderBrowsingTypedPaths");
  EXPECT_EQ(FolderBrowsingOptions::key(FolderBrowsingOption::fileExtensions), "folderBrowsingFileExtensions");
  auto d = platform::makeMemoryDefaults();
  EXPECT_TRUE(FolderBrowsing::isEnabled(*d));
  FolderBrowsingSettings fresh = FolderBrowsingSettings::load(*d);
  // The settings hold the options that are off, so an empty set means everything is on.
  EXPECT_TRUE(fresh.off.empty());
  EXPECT_EQ(fresh.dictionary().size(), 9u);
  d->set("folderBrowsingRename", "NO");
  EXPECT_TRUE(FolderBrowsingSettings::load(*d).isOn(FolderBrowsingOption::rename));

  FolderBrowsingSettings some{{FolderBrowsingOption::moveTo, FolderBrowsingOption::typedPaths}};
  some.save(*d);
  EXPECT_EQ(d->boolean("folderBrowsingMoveTo"), false);
  EXPECT_EQ(d->boolean("folderBrowsingTypedPaths"), false);
  // Saving writes the options that are on as well, replacing the "NO" string above with a real
  // Boolean.
  EXPECT_EQ(d->boolean("folderBrowsingRename"), true);
  EXPECT_EQ(FolderBrowsingSettings::load(*d), some);

  PlistDictionary bridge = some.dictionary();
  EXPECT_EQ(FolderBrowsingSettings::fromDictionary(bridge), some);
  // Unknown keys are ignored, but a missing or non-Boolean option rejects the whole dictionary,
  // unlike loading from defaults, which falls back per option.
  bridge["extra"] = 1;
  EXPECT_EQ(FolderBrowsingSettings::fromDictionary(bridge), some);
  bridge.erase("copyTo");
  EXPECT_EQ(FolderBrowsingSettings::fromDictionary(bridge), std::nullopt);
  bridge["copyTo"] = "yes";
  EXPECT_EQ(FolderBrowsingSettings::fromDictionary(bridge), std::nullopt);
  EXPECT_EQ(FolderBrowsingSettings::fromDictionary(PlistValue(PlistArray{})), std::nullopt);
}

}  // namespace
}  // namespace kivo
