/*
 * Exercises the per-app preferences and the alias lookup built from them. Preferences are held by
 * app path as departures from the default, which is enabled with an empty alias, and travel
 * through save and load on an in-memory store. The lookup keeps the aliases of enabled apps under
 * a trimmed, lowercased key and treats the query the same way, so the two may differ in case and
 * outer spaces but not in length.
 */
#include "core/settings/UserAliases.h"

#include <gtest/gtest.h>

#include "core/search/AppPreferences.h"

namespace kivo {
namespace {

TEST(UserAliases, FindsEnabledAppsByTrimmedLowercasedAlias) {
  UserAliases aliases({
      {"/A.app", {true, "  Browser\t"}},
      {"/B.app", {true, "browser"}},
      {"/C.app", {false, "browser"}},
      {"/D.app", {true, "   "}},
      {"/E.app", {true, "Mail"}},
  });
  std::vector<std::string> both{"/A.app", "/B.app"};
  EXPECT_EQ(aliases.lookup("browser"), both);
  EXPECT_EQ(aliases.lookup("BROWSER"), both);
  EXPECT_EQ(aliases.lookup("  Browser "), both);
  EXPECT_FALSE(aliases.lookup("brow"));  // exact only
  EXPECT_FALSE(aliases.lookup(""));
  // Five apps leave two keys: browser, shared by A and B, and mail. C is disabled and D is blank
  // once trimmed, so neither adds one.
  EXPECT_EQ(aliases.paths.size(), 2u);
  EXPECT_FALSE(UserAliases().lookup("mail"));
}

TEST(AppPreferences, NeverStoresDefaults) {
  auto defaults = platform::makeMemoryDefaults();
  AppPreferences preferences;
  preferences.set({false, ""}, "/A.app");
  preferences.set({true, "x"}, "/B.app");
  AppPreferences::save(preferences, *defaults);
  EXPECT_EQ(AppPreferences::load(*defaults), preferences);
  EXPECT_EQ(defaults->dictionary("appSearchPreferences"),
            (platform::PlistDictionary{{"/A.app", platform::PlistDictionary{{"enabled", false}, {"alias", ""}}},
                                       {"/B.app", platform::PlistDictionary{{"enabled", true}, {"alias", "x"}}}}));

  // A value equal to the default erases its entry, and saving the set once it is empty removes the
  // stored key instead of writing an empty dictionary.
  preferences.set({}, "/A.app");
  preferences.set({true, ""}, "/B.app");
  EXPECT_TRUE(preferences.isEmpty());
  AppPreferences::save(preferences, *defaults);
  EXPECT_FALSE(defaults->hasObject("appSearchPreferences"));
  EXPECT_EQ(preferences.preference("/Unknown.app"), AppPreference{});
}

TEST(AppPreferences, ReadsMalformedStoredValuesLeniently) {
  platform::PlistValue stored = platform::PlistDictionary{
      {"/Default.app", platform::PlistDictionary{{"enabled", true}, {"alias", ""}}},
      {"/TextEnabled.app", platform::PlistDictionary{{"enabled", "no"}, {"alias", "t"}}},
      {"/NumberAlias.app", platform::PlistDictionary{{"enabled", 0}, {"alias", 5}}},
      {"/NotADictionary.app", "off"},
  };
  // Fields fall back one by one: the text "no" is not a Boolean, so enabled stays true beside the
  // alias t, while the number 0 reads as false beside an alias that is not text. An entry that
  // comes to the default, or is no dictionary, is dropped.
  auto preferences = AppPreferences::fromPropertyList(&stored);
  EXPECT_EQ(preferences.stored(), (std::map<std::string, AppPreference, std::less<>>{
                                      {"/NumberAlias.app", {false, ""}}, {"/TextEnabled.app", {true, "t"}}}));
  platform::PlistValue wrong = platform::PlistArray{};
  EXPECT_TRUE(AppPreferences::fromPropertyList(&wrong).isEmpty());
  EXPECT_TRUE(AppPreferences::fromPropertyList(nullptr).isEmpty());

  auto defaults = platform::makeMemoryDefaults({{"appSearchEnabled", "no"}});
  EXPECT_TRUE(AppSearch::isEnabled(*defaults));
  AppSearch::setEnabled(false, *defaults);
  EXPECT_FALSE(AppSearch::isEnabled(*defaults));
  EXPECT_TRUE(AppSearch::isEnabled(*platform::makeMemoryDefaults()));
}

}  // namespace
}  // namespace kivo
