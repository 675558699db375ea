/*
 * Tests where English menu titles come from: string tables in an app bundle and its frameworks,
 * shared tables, a built-in table, and the gettext catalogs of desktop apps. The fixture writes a
 * small bundle to disk, and the desktop tests write a desktop entry and catalogs, so localization,
 * table loading and translation run over real files. The later tests go the whole way from a menu
 * reading to rows with aliases. The last one feeds damaged catalogs to the decoder. The catalog
 * tests need msgfmt to be installed.
 */
#include "core/sources/MenuTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include "core/sources/GettextCatalog.h"
#include "core/tests/search/TemporaryFolder.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/tests/FuzzRun.h"

namespace {

namespace MenuTables = kivo::MenuTables;
namespace fs = std::filesystem;
using kivo::testing::writeText;

// Goes through the platform's own encoder, so the fixtures are well-formed XML property lists; the
// one broken list is written as plain text instead.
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
    // Base carries no language of its own. It is here so that the last part of the first test can
    // leave only Base and English.
    fs::create_directories(resources / "Base.lproj");
    writeText(resources / "da.lproj/MainMenu.strings", "\"save\" = \"Gem\";\n\"undo\" = \"Fortryd %@\";\n");
    writeText(resources / "English.lproj/MainMenu.strings", "\"save\" = \"Save\";\n\"undo\" = \"Undo %@\";\n");
    // Holds a value that a menu table also has, so only the table's name can keep it out.
    writeText(resources / "da.lproj/Localizable.strings", "\"other\" = \"Gem\";\n");
    // The number under "n" is not a string and must be missing from the loaded table, which the
    // comparison in the first test shows.
    writeList(resources / "AppMenu.loctable", {{"da", platform::PlistDictionary{{"export", "Eksportér"}, {"n", 3}}},
                                               {"en", platform::PlistDictionary{{"export", "Export"}}}});
    writeList(resources / "Other.loctable", {{"da", platform::PlistDictionary{{"x", "Vis"}}}});
    const fs::path framework = root.path() / "Real.framework";
    writeList(framework / "Resources/KitMenu.loctable",
              {{"da", platform::PlistDictionary{{"fw", "Værktøj"}}}, {"en", platform::PlistDictionary{{"fw", "Tool"}}}});
    fs::create_directories(bundle / "Contents/Frameworks");
    // The target lies outside the bundle under another name, so KitMenu is found only if the link
    // is followed.
    fs::create_directory_symlink(framework, bundle / "Contents/Frameworks/Kit.framework");
  }
  kivo::testing::TemporaryFolder root;
  fs::path bundle;
};

TEST_F(MenuTablesBundle, ReadsTheAppsMenuTablesForItsLanguageAndEnglish) {
  auto localization = MenuTables::localization(bundle, std::vector<std::string>{"da-DK", "en"});
  ASSERT_TRUE(localization);
  // The first part is the language code and the second the folder that holds its strings. The
  // region of "da-DK" falls away because the bundle has only "da".
  EXPECT_EQ(*localization, (MenuTables::Localization{"da", "da"}));
  auto tables = MenuTables::appTables(bundle, *localization);
  std::vector<std::string> names;
  for (const auto& table : tables) names.push_back(table.name);
  // The app's own tables come before those of its frameworks. Localizable and Other are missing
  // because of their names.
  EXPECT_EQ(names, (std::vector<std::string>{"AppMenu", "MainMenu", "KitMenu"}));
  EXPECT_EQ(tables[0].languages.at("da"), (kivo::MenuTable::Strings{{"export", "Eksportér"}}));
  EXPECT_EQ(tables[1].languages.at("en").at("save"), "Save");  // from the "English" folder
  EXPECT_EQ(tables[2].source, kivo::MenuTable::Source::frameworks);

  auto dictionary = MenuTables::dictionary(bundle, *localization);
  EXPECT_EQ(dictionary.translate("Gem"), "Save");
  // The placeholder matches the rest of the title and carries it over: "skrift" fills %@ in
  // "Fortryd %@" and lands in "Undo %@".
  EXPECT_EQ(dictionary.translate("Fortryd skrift"), "Undo skrift");
  EXPECT_EQ(dictionary.translate("Værktøj"), "Tool");
  EXPECT_EQ(dictionary.translate("Vindue"), "Window");  // Kivo's own table of common titles

  // English first, or only Base and English: nothing to translate.
  EXPECT_FALSE(MenuTables::localization(bundle, std::vector<std::string>{"en-GB"}));
  // From here on the bundle itself is changed, so the checks that need the Danish tables must come
  // before this.
  fs::remove_all(bundle / "Contents/Resources/da.lproj");
  fs::create_directories(bundle / "Contents/Resources/en.lproj");
  fs::remove_all(bundle / "Contents/Resources/English.lproj");
  auto baseOnly = MenuTables::localization(bundle, std::vector<std::string>{"da"});
  // The message dereferences an empty result, which is fine because the streamed part is evaluated
  // only when the expectation fails.
  EXPECT_FALSE(baseOnly) << baseOnly->code << " " << baseOnly->folder;
}

TEST_F(MenuTablesBundle, LoctableStringsUnderTheFolderNameWhenTheCodeIsAbsent) {
  writeList(root.path() / "ViewMenu.loctable", {{"Danish", platform::PlistDictionary{{"v", "Vis"}}}});
  // The code is "da" but the file knows only "Danish". The strings are found by the folder name
  // and then filed under the code, so later lookups need only the code.
  auto table = MenuTables::loadLoctable(root.path() / "ViewMenu.loctable", kivo::MenuTable::Source::app,
                                        {"da", "Danish"});
  ASSERT_TRUE(table);
  EXPECT_EQ(table->languages.at("da").at("v"), "Vis");
  EXPECT_FALSE(table->languages.contains("en"));
  // A table without the wanted language is refused as a whole instead of being returned empty.
  EXPECT_FALSE(MenuTables::loadLoctable(root.path() / "ViewMenu.loctable", kivo::MenuTable::Source::app, {"sv", "sv"}));
  writeText(root.path() / "Broken.loctable", "<plist><dict><key>da</key>");
  EXPECT_FALSE(MenuTables::loadLoctable(root.path() / "Broken.loctable", kivo::MenuTable::Source::app, {"da", "da"}));
}

TEST(MenuTables, SharedTablesLoadOncePerLanguageCode) {
  // The counter covers the whole process and other tests may have loaded tables already, so only
  // differences are compared.
  const int before = MenuTables::sharedLoads();
  MenuTables::sharedTables({"da_DK", "da"});
  MenuTables::sharedTables({"da_DK", "da"});
  EXPECT_EQ(MenuTables::sharedLoads(), before + 1);
  // A language without shared tables still counts as a load.
  EXPECT_TRUE(MenuTables::sharedTables({"fr", "fr"}).empty());
  EXPECT_EQ(MenuTables::sharedLoads(), before + 2);
  MenuTables::sharedTables({"da_DK", "da"});
  // Danish is loaded again after French, so just the latest language is kept. Switching back and
  // forth costs a load each time.
  EXPECT_EQ(MenuTables::sharedLoads(), before + 3);

  kivo::testing::TemporaryFolder folder;
  // Without a Services table in the folder the two built-in titles are used.
  EXPECT_EQ(MenuTables::servicesTitles(folder.path()), (std::set<std::string>{"Services", "Tjenester"}));
  writeList(folder.path() / "Services.loctable", {{"da", platform::PlistDictionary{{"Services", "Tjenester"}}},
                                                  {"de", platform::PlistDictionary{{"Services", "Dienste"}}},
                                                  {"xx", platform::PlistDictionary{{"Services", ""}}}});
  // Titles from the file replace the built-in ones, so "Services" is gone, and the empty title
  // under "xx" is dropped.
  EXPECT_EQ(MenuTables::servicesTitles(folder.path()), (std::set<std::string>{"Dienste", "Tjenester"}));
}

// A desktop app read through its desktop entry speaks the user's language; Kivo's own table
// gives its commands their English names.
TEST(MenuTables, DesktopAppRowsAnswerToEnglishTitles) {
  using kivo::MenuSearch::Item;
  kivo::MenuReader::Reading reading;
  // Position decides the role: the first menu is the system's and gives no rows, the second is the
  // app's own and keeps its title in the alias, and the third is translated normally.
  reading.bar = {Item{"Program", 0, {}, std::vector<Item>{}},
                 Item{"Arkiv", 1, {}, std::vector<Item>{Item{"Gem som…", 0, {"s", 1, 0}, std::nullopt}}},
                 Item{"Rediger", 2, {}, std::vector<Item>{Item{"Fortryd skrivning", 0, {}, std::nullopt}}}};
  kivo::MenuSearch::App app{7, "org.example.Skriv.desktop", "/usr/share/applications/org.example.Skriv.desktop"};
  auto rows = MenuTables::rows(reading, app, std::vector<std::string>{"da-DK"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Arkiv → Gem som…");
  ASSERT_EQ(rows[0].aliases.size(), 1u);
  EXPECT_EQ(rows[0].aliases[0], kivo::Haystack("Arkiv → Save As…"));  // the app menu keeps its title
  // The menu's title is translated and the typed word after "Fortryd" is kept, since the table's
  // entry has a placeholder there.
  EXPECT_EQ(rows[1].aliases[0], kivo::Haystack("Edit → Undo skrivning"));
  // For a user whose first language is English there is nothing to translate, so the rows stay
  // without aliases.
  EXPECT_TRUE(MenuTables::rows(reading, app, std::vector<std::string>{"en-US"})[1].aliases.empty());
  EXPECT_TRUE(MenuTables::rows({}, app, std::vector<std::string>{"da"}).empty());
}

// A catalog compiled by msgfmt itself from a translation the test writes.
fs::path compile(const fs::path& mo, const std::string& po) {
  fs::create_directories(mo.parent_path());
  const fs::path source = mo.parent_path() / (mo.stem().string() + ".po");
  // The entry with the empty msgid is the catalog's header. It declares UTF-8, which msgfmt needs
  // to know for the Danish letters in the entries that follow.
  writeText(source, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + po);
  // The single quotes keep paths with spaces in one piece. A missing msgfmt or a bad entry gives a
  // nonzero status and fails the test here.
  EXPECT_EQ(std::system(("msgfmt -o '" + mo.string() + "' '" + source.string() + "'").c_str()), 0);
  return mo;
}

// A desktop app in Danish whose menus its own catalog and its toolkit's translate: the English
// titles come from them, mnemonics and contexts left out, for words no built-in table knows.
TEST(MenuTables, ADesktopAppsGettextCatalogsGiveTheEnglishTitles) {
  kivo::testing::TemporaryFolder root;
  const fs::path entry = root.path() / "applications/org.example.Lab.desktop";
  // The text domain has to come from the program name in Exec, without its folder or the %U
  // argument, because the domain named outright climbs out of the locale folders.
  writeText(entry, "[Desktop Entry]\nType=Application\nName=Lab\nExec=/usr/bin/kivo-lab %U\n"
                   "X-GNOME-Gettext-Domain=../../escape\n");
  // One entry each for a mnemonic, a context, a plain title and an untranslated one with an empty
  // msgstr.
  compile(root.path() / "locale/da/LC_MESSAGES/kivo-lab.mo",
          "msgid \"_Tools\"\nmsgstr \"_Redskaber\"\n\n"
          "msgctxt \"menu\"\nmsgid \"_Measure\"\nmsgstr \"_Opmål\"\n\n"
          "msgid \"Calibrate…\"\nmsgstr \"Kalibrér…\"\n\n"
          "msgid \"Untranslated\"\nmsgstr \"\"\n");
  compile(root.path() / "locale/da/LC_MESSAGES/gtk30.mo", "msgid \"_Paste Special\"\nmsgstr \"Indsæt _speciel\"\n");
  compile(root.path() / "escape.mo", "msgid \"Secret\"\nmsgstr \"Hemmelig\"\n");

  EXPECT_EQ(MenuTables::textDomains(entry), std::vector<std::string>{"kivo-lab"}) << "a domain that leaves the folders is none";
  const char* saved = std::getenv("XDG_DATA_DIRS");
  // Copied into a string at once, because the pointer from getenv need not stay valid after
  // setenv.
  std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_DIRS", root.path().c_str(), 1);

  using kivo::MenuSearch::Item;
  kivo::MenuReader::Reading reading;
  // The first two are the system's and the app's own menus, which keep their titles.
  reading.bar = {Item{"Program", 0, {}, std::vector<Item>{}}, Item{"Lab", 1, {}, std::vector<Item>{}},
                 Item{"Redskaber", 2, {}, std::vector<Item>{Item{"Kalibrér…", 0, {}, std::nullopt}}},
                 Item{"Opmål", 3, {}, std::vector<Item>{Item{"Indsæt speciel", 0, {}, std::nullopt}}}};
  kivo::MenuSearch::App app{7, "org.example.Lab.desktop", entry.string()};
  auto rows = MenuTables::rows(reading, app, std::vector<std::string>{"da-DK"});
  // Put back before the assertions, since a failing ASSERT leaves the test at once and later tests
  // would see the changed variable. Unset and empty are kept apart.
  if (before) ::setenv("XDG_DATA_DIRS", before->c_str(), 1);
  else ::unsetenv("XDG_DATA_DIRS");

  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Redskaber → Kalibrér…");
  ASSERT_EQ(rows[0].aliases.size(), 1u);
  // The catalog says "_Redskaber" while the menu shows "Redskaber", so the match works only with
  // the mnemonic marks removed on both sides.
  EXPECT_EQ(rows[0].aliases[0], kivo::Haystack("Tools → Calibrate…"));
  ASSERT_EQ(rows[1].aliases.size(), 1u);
  EXPECT_EQ(rows[1].aliases[0], kivo::Haystack("Measure → Paste Special")) << "the toolkit's catalog too";

  EXPECT_EQ(MenuTables::withoutMnemonics("_Filer"), "Filer");
  // A single mark disappears, while a doubled one stands for the character itself and leaves one;
  // the underscore case below follows the same rule.
  EXPECT_EQ(MenuTables::withoutMnemonics("&Fil && mere"), "Fil & mere");
  // Where the script has no letter to underline, the mnemonic sits in brackets at the end, and the
  // brackets go with it.
  EXPECT_EQ(MenuTables::withoutMnemonics("ファイル(_F)"), "ファイル");
  EXPECT_EQ(MenuTables::withoutMnemonics("snake__case"), "snake_case");
}

// Truncated, bit-flipped and spliced catalogs: the reader answers entries or nothing, and never
// reads outside the bytes. KIVO_FUZZ_ITERATIONS asks for more rounds.
TEST(GettextCatalog, DecodesBothByteOrdersAndSurvivesMutatedInput) {
  kivo::testing::TemporaryFolder root;
  auto mo = compile(root.path() / "lab.mo", "msgid \"_File\"\nmsgstr \"_Filer\"\n\n"
                                            "msgid \"one file\"\nmsgid_plural \"%d files\"\n"
                                            "msgstr[0] \"én fil\"\nmsgstr[1] \"%d filer\"\n");
  auto bytes = *platform::defaultFileManager().contents(mo);
  auto entries = kivo::GettextCatalog::decode(bytes);
  ASSERT_TRUE(entries);
  // The header entry is left out, and of the plural entry only the singular msgid with its first
  // form is kept.
  EXPECT_EQ(*entries, (std::map<std::string, std::string>{{"_File", "_Filer"}, {"one file", "én fil"}}));
  // The same catalog written on a machine of the other byte order.
  auto swapped = bytes;
  // Reverses the four bytes of one number in place.
  auto swap = [&](std::size_t at) { std::reverse(swapped.begin() + at, swapped.begin() + at + 4); };
  std::uint32_t count = 0, originals = 0, translations = 0;
  // Number of strings, then the offsets of the two string tables. They are read from the unswapped
  // bytes, because the loops below need them in this machine's order.
  std::memcpy(&count, bytes.data() + 8, 4);
  std::memcpy(&originals, bytes.data() + 12, 4);
  std::memcpy(&translations, bytes.data() + 16, 4);
  // The header is seven numbers of four bytes, 28 bytes in all.
  for (std::size_t at = 0; at < 28; at += 4) swap(at);
  // Each string has a length and an offset in both tables, hence two numbers per string. The text
  // itself has no byte order and stays as it is.
  for (std::uint32_t i = 0; i < count * 2; ++i) {
    swap(originals + i * 4);
    swap(translations + i * 4);
  }
  EXPECT_EQ(kivo::GettextCatalog::decode(swapped), entries);
  // One byte short of the header.
  EXPECT_FALSE(kivo::GettextCatalog::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 27)));

  const auto run = platform::testing::FuzzRun::fromEnvironment(3000, 20261227);
  // Puts the seed into any failure message, so that a failing run can be repeated.
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  // Both byte orders are mutated, so that both ways of reading numbers meet damaged input.
  std::vector<std::vector<std::uint8_t>> corpus{bytes, swapped};
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    auto input = platform::testing::mutatedInput(corpus, random);
    if (auto decoded = kivo::GettextCatalog::decode(input)) {
      // Refusing the input is fine; if entries do come back, none may have an empty key or value.
      for (const auto& [key, value] : *decoded) ASSERT_FALSE(key.empty() || value.empty());
    }
  }
}

}  // namespace
