/*
 * Checks how System Settings panes are read from a folder of extension bundles, and from desktop
 * entries. The fixture writes property lists and string tables into a temporary folder, with each
 * bundle there to exercise some rule of selection, naming or order. One test reads that folder
 * through SystemSettings::panes, another through SystemSettingsCache, and both count on the same
 * three panes, so a bundle added to the fixture can change the numbers in both. The last test uses
 * no folder: it works on in-memory defaults and literal desktop entries.
 */
#include "core/sources/SystemSettings.h"

#include <gtest/gtest.h>

#include "core/tests/search/TemporaryFolder.h"

namespace {

namespace SystemSettings = kivo::SystemSettings;
namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistDictionary;
using kivo::testing::writeText;

void writeList(const fs::path& path, const PlistDictionary& value) {
  auto bytes = platform::PropertyList::encode(value, platform::PropertyList::Format::xml);
  writeText(path, std::string(bytes->begin(), bytes->end()));
}

// The URL scheme flag is filled in only when the caller has not set it, so most bundles pass that
// check and Hidden.appex can still state false. The settings are taken by value because of this
// change.
PlistDictionary info(const std::string& identifier, PlistDictionary settings,
                     std::string point = "com.apple.Settings.extension.ui") {
  if (!settings.contains("allowsXAppleSystemPreferencesURLScheme")) settings["allowsXAppleSystemPreferencesURLScheme"] = true;
  return {{"CFBundleIdentifier", identifier},
          {"CFBundleDisplayName", identifier + " Display"},
          {"EXAppExtensionAttributes",
           PlistDictionary{{"EXExtensionPointIdentifier", point}, {"SettingsExtensionAttributes", settings}}}};
}

// Without a predicate the key is left out altogether, not written as an empty string.
PlistDictionary sidebar(const std::string& name, std::optional<std::string> predicate = std::nullopt) {
  PlistDictionary representation{{"sidebar-name", name}, {"sidebar-iconUTTypeIdentifier", "icon." + name}};
  if (predicate) representation["predicate"] = *predicate;
  return representation;
}

// GoogleTest builds a new fixture object for each test, so bundles deleted by one test are back in
// place for the next.
class SystemSettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = root.path() / "Extensions";
    auto appex = [&](const std::string& name, const PlistDictionary& plist) {
      writeList(folder / name / "Contents/Info.plist", plist);
      return folder / name;
    };
    // Only NET_B carries a predicate, and it is the one expected to give the pane its name and
    // icon. NET_C differs from NET_B in English by case alone and has no Danish text, which
    // exercises the removal of case twins.
    fs::path network = appex("Network.appex", info("com.example.Network",
        {{"representations", PlistArray{sidebar("NET_A"), sidebar("NET_B", "isPad == YES"), sidebar("NET_C")}}}));
    writeList(network / "Contents/Resources/Localizable.loctable",
              {{"en", PlistDictionary{{"NET_A", "Wi\u2011Fi"}, {"NET_B", "Network"}, {"NET_C", "network"}}},
               {"da", PlistDictionary{{"NET_A", "Wi\u2011Fi"}, {"NET_B", "Netværk"}}}});
    // Both folders stay empty: the translated texts stand in the loctable, so the folders add
    // nothing but their language names.
    fs::create_directories(network / "Contents/Resources/da.lproj");
    fs::create_directories(network / "Contents/Resources/en.lproj");

    // The key SOUND has no table to translate it, while the bundle's display name is translated in
    // InfoPlist.strings. Name and aliases thus come from different places.
    fs::path sound = appex("Sound.appex",
                           info("com.example.Sound", {{"alt_name", "SOUND"}, {"alt_icon_uttype", "icon.sound"}}));
    writeText(sound / "Contents/Resources/en.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = \"Sound\";");
    writeText(sound / "Contents/Resources/da.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = \"Lyd\";");

    // None of these four may give a pane: the first refuses the URL scheme, the second has another
    // extension point, the third is built like Keyboard and differs in its identifier, and the
    // fourth has a name of invisible direction marks only.
    appex("Hidden.appex", info("com.example.Hidden", {{"allowsXAppleSystemPreferencesURLScheme", false}}));
    appex("Other.appex", info("com.example.Other", {{"alt_name", "X"}}, "com.example.other-point"));
    appex("Headphones.appex", info("com.apple.HeadphoneSettings", {{"alt_name", "Headphones"}}));
    appex("Blank.appex", info("com.example.Blank", {{"alt_name", "\u200E\u200F"}}));
    // Listed again through a list file, later in name order: the first copy wins.
    writeList(folder / "More.appexlist",
              {{"AppExtensions", PlistDictionary{{(folder / "Network.appex").string(), PlistDictionary{}},
                                                 {(root.path() / "Keyboard.appex").string(), PlistDictionary{}}}}});
    // Keyboard lies outside the scanned folder, so its pane can appear only if the list file is
    // followed.
    writeList(root.path() / "Keyboard.appex/Contents/Info.plist", info("com.example.Keyboard", {{"alt_name", "Keyboard"}}));
  }
  kivo::testing::TemporaryFolder root;
  fs::path folder;
};

TEST_F(SystemSettingsFolder, PanesWithTheirNamesAndAliases) {
  auto panes = SystemSettings::panes(folder, {"da-DK", "en"});
  // Network, Keyboard and Sound. The assertion ends the test on another count, before the indexing
  // below can run past the end.
  ASSERT_EQ(panes.size(), 3u);
  // The list file stands in its place in name order, and its Network copy comes first.
  EXPECT_EQ(panes[0].name, "Netværk");
  EXPECT_EQ(panes[0].url, "x-apple.systempreferences:com.example.Network");
  EXPECT_EQ(panes[0].iconType, "icon.NET_B");
  // The English name, then the other sidebar names; case twins and the name itself are left out.
  EXPECT_EQ(panes[0].aliases, (std::vector<std::string>{"Network", "Wi\u2011Fi", "Wi-Fi"}));
  EXPECT_EQ(panes[1].identifier, "com.example.Keyboard");
  // Keyboard has no string tables, so its one alias is the untranslated display name written by
  // info().
  EXPECT_EQ(panes[1].aliases, (std::vector<std::string>{"com.example.Keyboard Display"}));
  EXPECT_EQ(panes[2].name, "SOUND");  // no Localizable table: the key itself
  EXPECT_EQ(panes[2].iconType, "icon.sound");
  EXPECT_EQ(panes[2].aliases, (std::vector<std::string>{"Lyd"}));  // "Sound" is the name but for case

  auto row = panes[0].entry();
  EXPECT_EQ(row.opens, kivo::Opening(kivo::Opening::SystemSettings{panes[0].url}));
  EXPECT_EQ(row.aliases.size(), 3u);
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(SystemSettings::panes(root.path() / "absent", {"en"}).empty());
}

TEST_F(SystemSettingsFolder, CacheRereadsOnlyForANewFolderDateOrLanguageList) {
  kivo::SystemSettingsCache cache(folder.string());
  EXPECT_EQ(cache.entries({"da", "en"}).size(), 3u);
  fs::remove_all(folder / "Sound.appex/Contents");  // unseen while the folder's date stands
  fs::last_write_time(folder, fs::last_write_time(folder));
  // Date and languages are unchanged, so the three panes read earlier come back although Sound has
  // lost its contents.
  auto same = cache.entries({"da", "en"});
  EXPECT_EQ(same.size(), 3u);
  EXPECT_EQ(cache.entries({"en", "da"}).size(), 2u);  // another order: read again
  cache.invalidate();
  // The same language list that gave three panes before now gives two, since invalidate() forces a
  // new read.
  EXPECT_EQ(cache.entries({"da", "en"}).size(), 2u);
}

TEST(SystemSettings, SwitchAndDesktopPanels) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_TRUE(SystemSettings::isEnabled(*defaults));
  SystemSettings::setEnabled(false, *defaults);
  EXPECT_FALSE(SystemSettings::isEnabled(*defaults));

  // The second entry repeats the first one's identifier and loses to it; the third has nothing
  // visible in its name. One pane remains.
  auto panes = SystemSettings::desktopPanes(
      {{"gnome-network-panel.desktop", "/usr/share/applications/gnome-network-panel.desktop", "Netværk",
        {"Network", "network", "Wi\u2011Fi"}, std::nullopt},
       {"gnome-network-panel.desktop", "/elsewhere/gnome-network-panel.desktop", "Shadowed", {}, std::nullopt},
       {"blank.desktop", "/x/blank.desktop", "\u200E", {}, std::nullopt}});
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0].url, "file:///usr/share/applications/gnome-network-panel.desktop");
  // "network" is dropped as a case twin, and the name with a non-breaking hyphen gains a second
  // spelling with a plain one.
  EXPECT_EQ(panes[0].aliases, (std::vector<std::string>{"Network", "Wi\u2011Fi", "Wi-Fi"}));
}

}  // namespace
