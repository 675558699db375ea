/*
 * Pins what an app entry opens, when two entries count as the same, which entries get a ranking
 * key, and how file paths become names. Most tests pass literal paths. The symbolic link test
 * instead builds its own temporary folder and removes it at the end.
 */
#include "core/search/AppEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace kivo;

TEST(AppEntry, WithoutAnOpeningOpensItsPath) {
  AppEntry entry("Safari", "/Applications/Safari.app", std::nullopt, {5}, {"Browser", productAlias.data()});
  EXPECT_EQ(entry.opens, Opening::path("/Applications/Safari.app"));
  EXPECT_EQ(entry.haystack, Haystack("Safari"));
  ASSERT_EQ(entry.aliases.size(), 2u);
  // Aliases are held as haystacks in the order given, so the second one is the product alias.
  EXPECT_EQ(entry.aliases[1], Haystack("Kivo"));
  EXPECT_TRUE(AppEntry("Notes", "/n").aliases.empty());
  EXPECT_EQ(AppEntry("Notes", "/n").modified, platform::Dates::distantPast);
}

TEST(AppEntry, IdentityIsPathOpeningAndDate) {
  AppEntry english("Calendar", "/System/Applications/Calendar.app", std::nullopt, {1});
  // Name and aliases differ while path, opening and date match, so this must equal the English
  // entry. Equal entries also need equal hashes, or a hashed container would hold both.
  AppEntry danish("Kalender", "/System/Applications/Calendar.app", std::nullopt, {1}, {"alias"});
  AppEntry newer("Calendar", "/System/Applications/Calendar.app", std::nullopt, {2});
  AppEntry other("Calendar", "/System/Applications/Calendar.app", Opening::web("x"), {1});
  EXPECT_EQ(english, danish);
  EXPECT_EQ(english.hash(), danish.hash());
  EXPECT_NE(english, newer);
  EXPECT_NE(english, other);
}

TEST(AppEntry, RankingKeyFollowsTheOpening) {
  EXPECT_EQ(AppEntry("General", "kivo:general", Opening::settings(SettingsDestination::general)).rankingKey(),
            "kivo:general");
  // Being a settings opening is not enough for a key: the general page has one, the emoji page has
  // none.
  EXPECT_FALSE(AppEntry("Emoji", "kivo:emoji", Opening::settings(SettingsDestination::emoji)).rankingKey());
  EXPECT_FALSE(AppEntry("Hour", "kivo:hour", Opening::Caffeine{{"Hour", {}, 3600}, false}).rankingKey());
  EXPECT_FALSE(AppEntry("Clip", "kivo:clip", Opening::Clip{1, "x"}).rankingKey());
  EXPECT_FALSE(AppEntry("4", "calc", Opening::Calculation{"4", "2+2"}).rankingKey());
  EXPECT_EQ(AppEntry("Safari", "/Applications/Safari.app").rankingKey(), "/Applications/Safari.app");
}

TEST(AppEntry, BundleNames) {
  EXPECT_EQ(AppEntry::appBundleName("Safari.app"), "Safari");
  // The suffix is matched with case and must end the name, so neither ".APP" nor ".apps" counts.
  EXPECT_FALSE(AppEntry::appBundleName("Safari.APP"));
  EXPECT_FALSE(AppEntry::appBundleName("Safari.apps"));
  EXPECT_TRUE(AppEntry::isAppBundle("/Applications/Safari.app"));
  EXPECT_FALSE(AppEntry::isAppBundle("/Applications/Safari.app/Contents"));
  EXPECT_EQ(AppEntry::forFile("/Applications/Safari.app", {3}).name, "Safari");
  EXPECT_EQ(AppEntry::forFile("/Users/me/notes.txt", {3}).name, "notes.txt");
  EXPECT_EQ(AppEntry::forFile("/Users/me/notes.txt", {3}).modified, platform::PlistDate{3});
}

TEST(AppEntry, ResolvedPathFollowsSymbolicLinks) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/kivo-entry-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // The temporary folder may itself sit behind a link, as /tmp does on macOS. Without this step
  // the expected paths would differ from the resolved ones.
  std::filesystem::path folder = std::filesystem::canonical(pattern);
  std::filesystem::create_directory(folder / "Real.app");
  std::filesystem::create_directory_symlink(folder / "Real.app", folder / "Link.app");
  EXPECT_EQ(AppEntry::resolvedPath((folder / "Link.app").string()), (folder / "Real.app").string());
  // A path that does not exist comes back as it was given.
  EXPECT_EQ(AppEntry::resolvedPath((folder / "Missing.app").string()), (folder / "Missing.app").string());
  std::filesystem::remove_all(folder);
}

}  // namespace
