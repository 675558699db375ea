#include "core/sources/MenuTables.h"

#include <gtest/gtest.h>

#include "core/tests/search/TemporaryFolder.h"

namespace {

namespace MenuTables = kivo::MenuTables;
namespace fs = std::filesystem;
using kivo::testing::writeText;

void writeList(const fs::path& path, const platform::PlistDictionary& value) {
  auto bytes = platform::PropertyList::encode(value, platform::PropertyList::Format::xml);
  writeText(path, std::string(bytes->begin(), bytes->end()));
}

// A bundle in Danish with a menu table in each form, a table whose name says nothing of menus,
// and a framework reached through a symbolic link.
class MenuTablesBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle = root.path() / "Skriv.app";
    const fs::path resources = bundle / "Contents/Resources";
    fs::create_directories(resources / "Base.lproj");
    writeText(resources / "da.lproj/MainMenu.strings", "\"save\" = \"Gem\";\n\"undo\" = \"Fortryd %@\";\n");
    writeText(resources / "English.lproj/MainMenu.strings", "\"save\" = \"Save\";\n\"undo\" = \"Undo %@\";\n");
    writeText(resources / "da.lproj/Localizable.strings", "\"other\" = \"Gem\";\n");
    writeList(resources / "AppMenu.loctable", {{"da", platform::PlistDictionary{{"export", "Eksportér"}, {"n", 3}}},
                                               {"en", platform::PlistDictionary{{"export", "Export"}}}});
    writeList(resources / "Other.loctable", {{"da", platform::PlistDictionary{{"x", "Vis"}}}});
    const fs::path framework = root.path() / "Real.framework";
    writeList(framework / "Resources/KitMenu.loctable",
              {{"da", platform::PlistDictionary{{"fw", "Værktøj"}}}, {"en", platform::PlistDictionary{{"fw", "Tool"}}}});
    fs::create_directories(bundle / "Contents/Frameworks");
    fs::create_directory_symlink(framework, bundle / "Contents/Frameworks/Kit.framework");
  }
  kivo::testing::TemporaryFolder root;
  fs::path bundle;
};

TEST_F(MenuTablesBundle, ReadsTheAppsMenuTablesForItsLanguageAndEnglish) {
  auto localization = MenuTables::localization(bundle, std::vector<std::string>{"da-DK", "en"});
  ASSERT_TRUE(localization);
  EXPECT_EQ(*localization, (MenuTables::Localization{"da", "da"}));
  auto tables = MenuTables::appTables(bundle, *localization);
  std::vector<std::string> names;
  for (const auto& table : tables) names.push_back(table.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AppMenu", "MainMenu", "KitMenu"}));
  EXPECT_EQ(tables[0].languages.at("da"), (kivo::MenuTable::Strings{{"export", "Eksportér"}}));
  EXPECT_EQ(tables[1].languages.at("en").at("save"), "Save");  // from the "English" folder
  EXPECT_EQ(tables[2].source, kivo::MenuTable::Source::frameworks);

  auto dictionary = MenuTables::dictionary(bundle, *localization);
  EXPECT_EQ(dictionary.translate("Gem"), "Save");
  EXPECT_EQ(dictionary.translate("Fortryd skrift"), "Undo skrift");
  EXPECT_EQ(dictionary.translate("Værktøj"), "Tool");
  EXPECT_EQ(dictionary.translate("Vindue"), "Window");  // Kivo's own table of common titles

  // English first, or only Base and English: nothing to translate.
  EXPECT_FALSE(MenuTables::localization(bundle, std::vector<std::string>{"en-GB"}));
  fs::remove_all(bundle / "Contents/Resources/da.lproj");
  fs::create_directories(bundle / "Contents/Resources/en.lproj");
  fs::remove_all(bundle / "Contents/Resources/English.lproj");
  auto baseOnly = MenuTables::localization(bundle, std::vector<std::string>{"da"});
  EXPECT_FALSE(baseOnly) << baseOnly->code << " " << baseOnly->folder;
}

TEST_F(MenuTablesBundle, LoctableStringsUnderTheFolderNameWhenTheCodeIsAbsent) {
  writeList(root.path() / "ViewMenu.loctable", {{"Danish", platform::PlistDictionary{{"v", "Vis"}}}});
  auto table = MenuTables::loadLoctable(root.path() / "ViewMenu.loctable", kivo::MenuTable::Source::app,
                                        {"da", "Danish"});
  ASSERT_TRUE(table);
  EXPECT_EQ(table->languages.at("da").at("v"), "Vis");
  EXPECT_FALSE(table->languages.contains("en"));
  EXPECT_FALSE(MenuTables::loadLoctable(root.path() / "ViewMenu.loctable", kivo::MenuTable::Source::app, {"sv", "sv"}));
  writeText(root.path() / "Broken.loctable", "<plist><dict><key>da</key>");
  EXPECT_FALSE(MenuTables::loadLoctable(root.path() / "Broken.loctable", kivo::MenuTable::Source::app, {"da", "da"}));
}

TEST(MenuTables, SharedTablesLoadOncePerLanguageCode) {
  const int before = MenuTables::sharedLoads();
  MenuTables::sharedTables({"da_DK", "da"});
  MenuTables::sharedTables({"da_DK", "da"});
  EXPECT_EQ(MenuTables::sharedLoads(), before + 1);
  EXPECT_TRUE(MenuTables::sharedTables({"fr", "fr"}).empty());
  EXPECT_EQ(MenuTables::sharedLoads(), before + 2);
  MenuTables::sharedTables({"da_DK", "da"});
  EXPECT_EQ(MenuTables::sharedLoads(), before + 3);

  kivo::testing::TemporaryFolder folder;
  EXPECT_EQ(MenuTables::servicesTitles(folder.path()), (std::set<std::string>{"Services", "Tjenester"}));
  writeList(folder.path() / "Services.loctable", {{"da", platform::PlistDictionary{{"Services", "Tjenester"}}},
                                                  {"de", platform::PlistDictionary{{"Services", "Dienste"}}},
                                                  {"xx", platform::PlistDictionary{{"Services", ""}}}});
  EXPECT_EQ(MenuTables::servicesTitles(folder.path()), (std::set<std::string>{"Dienste", "Tjenester"}));
}

// A desktop app read through its desktop entry speaks the user's language; Kivo's own table
// gives its commands their English names.
TEST(MenuTables, DesktopAppRowsAnswerToEnglishTitles) {
  using kivo::MenuSearch::Item;
  kivo::MenuReader::Reading reading;
  reading.bar = {Item{"Program", 0, {}, std::vector<Item>{}},
                 Item{"Arkiv", 1, {}, std::vector<Item>{Item{"Gem som…", 0, {"s", 1, 0}, std::nullopt}}},
                 Item{"Rediger", 2, {}, std::vector<Item>{Item{"Fortryd skrivning", 0, {}, std::nullopt}}}};
  kivo::MenuSearch::App app{7, "org.example.Skriv.desktop", "/usr/share/applications/org.example.Skriv.desktop"};
  auto rows = MenuTables::rows(reading, app, std::vector<std::string>{"da-DK"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Arkiv → Gem som…");
  ASSERT_EQ(rows[0].aliases.size(), 1u);
  EXPECT_EQ(rows[0].aliases[0], kivo::Haystack("Arkiv → Save As…"));  // the app menu keeps its title
  EXPECT_EQ(rows[1].aliases[0], kivo::Haystack("Edit → Undo skrivning"));
  EXPECT_TRUE(MenuTables::rows(reading, app, std::vector<std::string>{"en-US"})[1].aliases.empty());
  EXPECT_TRUE(MenuTables::rows({}, app, std::vector<std::string>{"da"}).empty());
}

}  // namespace
