#include <gtest/gtest.h>

#include <algorithm>

#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/search/AppPreferences.h"

namespace kivo {
namespace {

using testing::ModesLauncher;

const std::string bundle = "/opt/Kivo.app";

void withOwnEntries(LauncherController::Environment& env) {
  env.extraApps = {LauncherEntries::settingsAppEntry(bundle)};
  env.ownEntries = LauncherEntries::settingsPageEntries(bundle);
  auto intro = LauncherEntries::introEntries(bundle);
  env.ownEntries.insert(env.ownEntries.end(), intro.begin(), intro.end());
}

std::size_t count(const std::vector<std::string>& names, const std::vector<AppEntry>& entries) {
  return std::ranges::count_if(names, [&](const std::string& name) {
    return std::ranges::any_of(entries, [&](const AppEntry& e) { return e.name == name; });
  });
}

TEST(LauncherEntriesTests, TheSettingsPagesAndTheIntroAreFoundByName) {
  auto pages = LauncherEntries::settingsPageEntries(bundle);
  ASSERT_EQ(pages.size(), 18u);
  EXPECT_EQ(pages.front().name, "Kivo Features");
  EXPECT_EQ(pages.back().name, "Copy Screenshots Settings");
  for (const auto& page : pages) {
    const auto* settings = page.opens.as<Opening::Settings>();
    ASSERT_TRUE(settings);
    EXPECT_NE(settings->destination, SettingsDestination::general);
    EXPECT_NE(settings->destination, SettingsDestination::focusTimer);
    EXPECT_NE(settings->destination, SettingsDestination::instantSend);
    EXPECT_EQ(page.path, bundle);
  }

  ModesLauncher l(withOwnEntries);
  l.controller->toggleLauncher();
  // Typing the alias finds every page; the start of "Preferences" finds the settings program.
  l.type("Kivo");
  EXPECT_EQ(count(l.rowNames(), pages), 18u) << ::testing::PrintToString(l.rowNames());
  l.type("Prefe");
  ASSERT_FALSE(l.rowNames().empty());
  EXPECT_EQ(l.rowNames().front(), "Kivo Settings");
  l.type("Take Intro");
  ASSERT_FALSE(l.rowNames().empty());
  EXPECT_EQ(l.rowNames().front(), "Take Intro Tour");
  // Neither the pages nor the intro are among the idle rows.
  l.type("");
  EXPECT_EQ(count(l.rowNames(), pages), 0u);
  EXPECT_EQ(count(l.rowNames(), LauncherEntries::introEntries(bundle)), 0u);
}

TEST(LauncherEntriesTests, TheSettingsProgramIsAnAppEvenWithAppSearchOff) {
  ModesLauncher l(ModesLauncher::Deferred{});
  AppSearch::setEnabled(false, *l.defaults);
  l.begin(withOwnEntries);
  ASSERT_EQ(l.controller->apps().size(), 1u);
  EXPECT_EQ(l.controller->apps().front().name, "Kivo Settings");
  l.controller->toggleLauncher();
  l.type("Kivo Settings");
  ASSERT_FALSE(l.rowNames().empty());
  EXPECT_EQ(l.rowNames().front(), "Kivo Settings");
}

}  // namespace
}  // namespace kivo
