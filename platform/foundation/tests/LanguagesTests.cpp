/*
 * Checks the two steps of choosing a language: reading the user's preferred languages from
 * environment variables, then matching such a list against the localizations available. Both tests
 * walk a table of cases, and the variables come from a map, so the machine's real environment
 * plays no part.
 */
#include "platform/foundation/Languages.h"

#include <gtest/gtest.h>

#include <map>

namespace Languages = platform::Languages;

namespace {

// The map is captured by value, so the returned function outlives the argument. A name outside the
// map reads as unset, which is distinct from a variable set to an empty string.
Languages::Environment environment(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

using List = std::vector<std::string>;

TEST(Languages, PreferredLanguagesFollowGettext) {
  struct Case {
    std::map<std::string, std::string> variables;
    List expected;
  };
  // In "da:sv_SE:da:C::en" the second da, the C and the empty entry drop out, leaving da, sv-SE,
  // en; LANG adds nothing. A LANGUAGE of only C, or an empty one, lets LANG decide.
  const Case cases[] = {
      {{}, {"en"}},
      {{{"LANG", "da_DK.UTF-8"}}, {"da-DK"}},
      {{{"LANG", "de_DE.ISO-8859-1@euro"}}, {"de-DE"}},
      {{{"LANG", "C"}}, {"en"}},
      {{{"LANG", "POSIX"}}, {"en"}},
      {{{"LANG", "C.UTF-8"}}, {"en"}},
      {{{"LC_ALL", "sv_SE.UTF-8"}, {"LC_MESSAGES", "nb_NO"}, {"LANG", "da_DK"}}, {"sv-SE"}},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "nb_NO"}, {"LANG", "da_DK"}}, {"nb-NO"}},
      {{{"LANGUAGE", "da:sv_SE:da:C::en"}, {"LANG", "de_DE"}}, {"da", "sv-SE", "en"}},
      {{{"LANGUAGE", "C"}, {"LANG", "fi_FI.UTF-8"}}, {"fi-FI"}},
      {{{"LANGUAGE", ""}, {"LANG", "fi_FI"}}, {"fi-FI"}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Languages::preferred(environment(test.variables)), test.expected)
        << "LANG=" << (test.variables.contains("LANG") ? test.variables.at("LANG") : "");
  }
}

TEST(Languages, PreferredLocalizationChoosesAsThePlatformDoes) {
  struct Case {
    List available;
    List preferred;
    std::optional<std::string> developmentRegion;
    std::optional<std::string> expected;
  };
  // The order of preferred wins over that of available: with fi, sv-SE, de the answer is sv,
  // although de is listed first. A development region that is not available gives no result.
  const Case cases[] = {
      {{"da", "en"}, {"da-DK"}, {}, "da"},                      // language code alone
      {{"da", "da_DK", "en"}, {"da-DK"}, {}, "da_DK"},          // exact, "-"/"_" ignored
      {{"DA-dk", "en"}, {"da-dk"}, {}, "DA-dk"},                // exact, case ignored
      {{"da-DK", "en"}, {"da"}, {}, "da-DK"},                   // a folder whose code is the language
      {{"de", "sv", "en"}, {"fi", "sv-SE", "de"}, {}, "sv"},    // first language that finds one
      {{"de", "English"}, {"fi"}, {}, "English"},
      {{"Base", "de"}, {"fi"}, {}, "Base"},
      {{"en", "Base"}, {"fi"}, {}, "en"},
      {{"de", "fr"}, {"fi"}, std::string("fr"), "fr"},          // development region
      {{"de", "fr"}, {"fi"}, std::string("it"), std::nullopt},
      {{}, {"da"}, std::string("en"), std::nullopt},
  };
  // The failure message calls front(), so a case needs at least one preferred language.
  for (const auto& test : cases) {
    EXPECT_EQ(Languages::preferredLocalization(test.available, test.preferred, test.developmentRegion), test.expected)
        << "first preferred " << test.preferred.front();
  }
}

}  // namespace
