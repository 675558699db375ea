/*
 * Checks the translation of menu titles from the user's language into English. build() collects
 * the titles of one language from tables of ranked sources, with fixed titles going to the exact
 * map and titles with one placeholder to the formats. translate() tries the exact map first, and
 * only for an unknown title looks for a fitting format and carries the matched text into the
 * English one.
 */
#include "core/sources/MenuDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kivo::MenuDictionary;
using kivo::MenuTable;
using Source = MenuTable::Source;

// Builds a Danish and English table. The en_GB strings are added only when given, so the fallback
// between English variants can be tested in a single table.
MenuTable table(Source source, MenuTable::Strings danish, MenuTable::Strings english,
                std::optional<MenuTable::Strings> british = std::nullopt) {
  MenuTable result{source, "Menus", {{"da", std::move(danish)}, {"en", std::move(english)}}};
  if (british) result.languages["en_GB"] = *british;
  return result;
}

// The keys name the case they serve. "Luk" stands in two sources with different English titles,
// and the Fortryd formats overlap so that source and length compete.
MenuDictionary sample() {
  return MenuDictionary::build(
      {table(Source::app, {{"save", "Gem"}, {"undo", "Fortryd %@"}, {"shared", "Luk"}, {"nothing", "Tom"},
                           {"two", "%@ og %@"}, {"number", "Side %d af %@"}, {"short", "x%@"}, {"alone", "%@"},
                           {"positional", "Vis %1$@"}, {"longer", "Fortryd %@ nu"}},
             {{"save", "Save"}, {"undo", "Undo %@"}, {"shared", "Close"}, {"positional", "Show %1$@"},
              {"longer", "Undo %@ now"}}),
       table(Source::frameworks, {{"fw", "Fortryd alt %@"}}, {{"fw", "Undo All %@"}}),
       table(Source::appKit, {{"close", "Luk"}, {"find", "Søg efter %@"}, {"noPlaceholder", "Find %@"}},
             {{"close", "Close Window"}, {"find", "Find"}, {"noPlaceholder", "Find"}},
             MenuTable::Strings{{"find", "Search for %@"}})},
      "da");
}

TEST(MenuDictionary, ExactTitlesPreferTheAppsOwnTable) {
  auto dictionary = sample();
  // The system table also has "Luk", under the key close, but only the entry from the higher
  // source is kept. The answer is therefore "Close" and not "Close Window".
  EXPECT_EQ(dictionary.exact.at("Luk"), (std::vector<MenuDictionary::Entry>{{0, "shared"}}));
  EXPECT_EQ(dictionary.translate("Gem"), "Save");
  EXPECT_EQ(dictionary.translate("Luk"), "Close");
  // Known exactly but without English: formats are not tried.
  EXPECT_EQ(dictionary.translate("Tom"), std::nullopt);
  EXPECT_EQ(dictionary.translate("Ukendt"), std::nullopt);
}

TEST(MenuDictionary, FormatsCarryTheArgumentOver) {
  auto dictionary = sample();
  std::vector<std::string> keys;
  for (const auto& format : dictionary.formats) keys.push_back(format.entry.key);
  // Sorted because the test is about which formats survive, not about their order.
  std::ranges::sort(keys);
  // Two placeholders, a number directive, too little literal text: dropped.
  EXPECT_EQ(keys, (std::vector<std::string>{"find", "fw", "longer", "noPlaceholder", "positional", "undo"}));

  // The inserted text is carried over untranslated. "Fortryd skrivning nu" also fits the shorter
  // format, which would give "Undo skrivning nu". Source comes before length: "Fortryd alt her"
  // fits the longer framework format, yet the app's format decides.
  struct Case {
    const char* title;
    std::optional<std::string> english;
  } cases[] = {
      {"Fortryd skrivning", "Undo skrivning"},
      {"Fortryd skrivning nu", "Undo skrivning now"},  // the longer format wins within the source
      {"Fortryd alt her", "Undo alt her"},            // the app's own pattern outranks the framework's
      {"Vis værktøjer", "Show værktøjer"},
      {"Søg efter æ", "Search for æ"},                 // "en" lacks the placeholder: "en_GB" serves
      {"Fortryd ", std::nullopt},                      // nothing between prefix and suffix
      {"Find x", std::nullopt},                        // no English value holds the placeholder
  };
  for (const auto& c : cases) EXPECT_EQ(dictionary.translate(c.title), c.english) << c.title;
}

TEST(MenuDictionary, SourcesAreOrdered) {
  EXPECT_LT(Source::app, Source::frameworks);
  EXPECT_LT(Source::frameworks, Source::appKit);
  // Both formats are equal in source and text, so the key breaks the tie. bestFormat() finds one
  // even though there is no English at all.
  auto dictionary = MenuDictionary::build({table(Source::appKit, {{"b", "Gem %@"}, {"a", "Gem %@"}}, {})}, "da");
  EXPECT_EQ(dictionary.bestFormat("Gem alt")->entry.key, "a");
  // A language that no table holds gives an empty dictionary, not a failure.
  EXPECT_TRUE(MenuDictionary::build({table(Source::app, {{"a", "A"}}, {})}, "sv").exact.empty());
}

}  // namespace
