// From the bundles on disk and the user's language settings to the ranked rows of a query:
// the catalog, the name resolution and the ranking working together.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/search/AppCatalog.h"
#include "core/search/Search.h"
#include "core/tests/search/AppBundleFixture.h"
#include "platform/foundation/Languages.h"

namespace kivo {
namespace {

using platform::PlistDictionary;
using platform::PropertyList::Format;
using testing::AppBundleFixture;
using testing::TemporaryFolder;

constexpr platform::PlistDate now{800'000'000};

// Sets the locale variables for one case and puts the old values back afterwards.
class LocaleVariables {
 public:
  LocaleVariables(std::optional<std::string> language, std::optional<std::string> lang) {
    for (const char* name : names) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    if (language) ::setenv("LANGUAGE", language->c_str(), 1);
    if (lang) ::setenv("LANG", lang->c_str(), 1);
  }
  ~LocaleVariables() {
    for (const char* name : names) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

 private:
  static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

void makeLocalizations(const std::filesystem::path& bundle, std::initializer_list<const char*> languages) {
  for (const char* language : languages) {
    std::filesystem::create_directories(bundle / "Contents/Resources" / (std::string(language) + ".lproj"));
  }
}

// Four bundles that between them use every source of a name and every rule of the choice of
// a localization.
class AppCatalogQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binary Info.plist; names from an XML localization table, English from a strings file.
    AppBundleFixture calculator;
    calculator.info = {{"CFBundleName", "Calculator"}, {"CFBundleDisplayName", "Calculator"}};
    calculator.stringsFiles = {{"en", "CFBundleDisplayName = \"Calculator\";"}};
    auto bundle = calculator.write(apps, "Calculator.app");
    PlistDictionary table{
        {"da", PlistDictionary{{"CFBundleDisplayName", "Lommeregner"}}},
        {"fr", PlistDictionary{{"CFBundleDisplayName", "Calculette"}}},
    };
    AppBundleFixture::writeBytes(bundle / "Contents/Resources/InfoPlist.loctable",
                                 *platform::PropertyList::encode(table, Format::xml));
    makeLocalizations(bundle, {"da", "fr"});

    // XML Info.plist marked localized; a region-named Danish folder, strings files in UTF-16.
    AppBundleFixture preview;
    preview.info = {{"CFBundleName", "Preview"}, {"LSHasLocalizedDisplayName", true}};
    preview.infoFormat = Format::xml;
    preview.stringsFiles = {{"da_DK", "\"CFBundleName\" = \"Eksempel\";"},
                            {"en", "CFBundleName = Preview;"},
                            {"pt-BR", "CFBundleName = \"Pr\u00E9-visualiza\u00E7\u00E3o\";"}};
    preview.stringsInUtf16 = true;
    preview.write(apps / "Utilities", "Preview.app");

    // Only German and Base: a Danish user gets the Base name, with a direction mark removed.
    AppBundleFixture chess;
    chess.info = {{"CFBundleDisplayName", "Chess"}};
    chess.stringsFiles = {{"de", "CFBundleDisplayName = Schach;"},
                          {"Base", "CFBundleDisplayName = \"\u200EChess Board\";"}};
    chess.write(apps, "Chess.app");

    // Not localized at all: its strings are never looked at.
    AppBundleFixture notes;
    notes.info = {{"CFBundleName", "Notes"}};
    notes.stringsFiles = {{"da", "CFBundleName = Noter;"}};
    notes.write(apps, "Notes.app");
  }

  std::vector<AppEntry> build(const std::vector<std::string>& languages) {
    return AppCatalog::build({apps.string()}, AppCatalog::walkDepth, {}, {}, languages, cache,
                             platform::defaultFileManager());
  }

  TemporaryFolder folder;
  std::filesystem::path apps = folder.path() / "Applications";
  AppNameCache cache;
};

struct Named {
  std::string shown;
  std::vector<Haystack> aliases;
  friend bool operator==(const Named&, const Named&) = default;
};

std::map<std::string, Named> byBundle(const std::vector<AppEntry>& entries) {
  std::map<std::string, Named> result;
  for (const auto& entry : entries) result[AppEntry::lastPathComponent(entry.path)] = {entry.name, entry.aliases};
  return result;
}

TEST_F(AppCatalogQueryTest, NamesFollowTheLanguagesOfTheEnvironment) {
  struct Case {
    std::optional<std::string> language;
    std::optional<std::string> lang;
    std::map<std::string, Named> expected;
  };
  const Named notes{"Notes", {}};
  const Case cases[] = {
      // "da-DK" finds "da_DK" by name and "da" by its language code; the English alias of the
      // table's bundle comes from its English strings file.
      {"da_DK.UTF-8:en",
       std::nullopt,
       {{"Calculator.app", {"Lommeregner", {Haystack("Calculator")}}},
        {"Preview.app", {"Eksempel", {Haystack("Preview")}}},
        {"Chess.app", {"Chess Board", {}}},
        {"Notes.app", notes}}},
      // Each bundle decides by the first language it has: Swedish is nowhere, Danish is.
      {"sv:da",
       std::nullopt,
       {{"Calculator.app", {"Lommeregner", {Haystack("Calculator")}}},
        {"Preview.app", {"Eksempel", {Haystack("Preview")}}},  // "da" is the code of "da_DK"
        {"Chess.app", {"Chess Board", {}}},
        {"Notes.app", notes}}},
      // Without LANGUAGE, LANG decides; "pt" finds "pt-BR" by that folder's language code.
      {std::nullopt,
       "pt.UTF-8",
       {{"Calculator.app", {"Calculator", {}}},
        {"Preview.app", {"Pr\u00E9-visualiza\u00E7\u00E3o", {Haystack("Preview")}}},
        {"Chess.app", {"Chess Board", {}}},
        {"Notes.app", notes}}},
      {"fr", "da_DK.UTF-8",
       {{"Calculator.app", {"Calculette", {Haystack("Calculator")}}},
        {"Preview.app", {"Preview", {}}},
        {"Chess.app", {"Chess Board", {}}},
        {"Notes.app", notes}}},
      // "C" names no language: English.
      {std::nullopt,
       "C",
       {{"Calculator.app", {"Calculator", {}}},
        {"Preview.app", {"Preview", {}}},
        {"Chess.app", {"Chess Board", {}}},
        {"Notes.app", notes}}},
  };
  for (const auto& test : cases) {
    LocaleVariables variables(test.language, test.lang);
    auto languages = platform::Languages::preferred();
    EXPECT_EQ(byBundle(build(languages)), test.expected)
        << test.language.value_or("-") << " / " << test.lang.value_or("-");
  }
}

std::vector<std::string> rowNames(const std::vector<SearchResult>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.entry.name);
  return names;
}

TEST_F(AppCatalogQueryTest, QueriesFindShownAndEnglishNames) {
  LocaleVariables variables("da_DK.UTF-8:en", std::nullopt);
  auto entries = build(platform::Languages::preferred());
  LaunchHistory history;

  // The shown name matches and its positions are highlighted.
  auto rows = Search::rank("lom", entries, history, now, 50);
  ASSERT_EQ(rowNames(rows), (std::vector<std::string>{"Lommeregner"}));
  EXPECT_EQ(rows[0].matched, (std::vector<int>{0, 1, 2}));

  // The English name finds the app through its alias; nothing of the shown name is highlighted.
  rows = Search::rank("calc", entries, history, now, 50);
  ASSERT_EQ(rowNames(rows), (std::vector<std::string>{"Lommeregner"}));
  EXPECT_TRUE(rows[0].matched.empty());
  EXPECT_GT(rows[0].score, 0);

  // The file name of a bundle that is not localized, and the Base name without its mark.
  EXPECT_EQ(rowNames(Search::rank("notes", entries, history, now, 50)), (std::vector<std::string>{"Notes"}));
  EXPECT_EQ(rowNames(Search::rank("noter", entries, history, now, 50)), (std::vector<std::string>{}));
  EXPECT_EQ(rowNames(Search::rank("chess board", entries, history, now, 50)),
            (std::vector<std::string>{"Chess Board"}));
}

}  // namespace
}  // namespace kivo
