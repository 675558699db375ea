#include <gtest/gtest.h>

#include <algorithm>

#include "Kivo/app/AppEnvironment.h"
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

// A Danish desktop, read through the program's own assembly: its apps and settings panels are
// shown by their Danish names and found by their English ones, the panels by their keywords too,
// whether the app list shows them or they keep out of it. Nothing of the machine's own desktop
// takes part.
TEST(LauncherEntriesTests, ATranslatedDesktopsAppsAndPanelsAnswerToTheirEnglishNamesAndKeywords) {
  ModesLauncher l(ModesLauncher::Deferred{});
  const std::string applications = (l.folder / "apps").string();
  l.workspace.addApplication({.identifier = "org.example.Calculator.desktop",
                              .path = applications + "/org.example.Calculator.desktop",
                              .name = "Lommeregner",
                              .localizedNames = {{"da", "Lommeregner"}},
                              .untranslatedName = "Calculator"});
  l.workspace.addApplication({.identifier = "editor-settings.desktop",
                              .path = applications + "/editor-settings.desktop",
                              .name = "Indstillinger for tekstredigering",
                              .localizedNames = {{"da", "Indstillinger for tekstredigering"}},
                              .categories = {"Settings"},
                              .untranslatedName = "Text Editor Settings",
                              .keywords = {"skrifttype", "font"}});
  l.workspace.addApplication({.identifier = "network-lab.desktop",
                              .path = applications + "/network-lab.desktop",
                              .name = "Netværkslab",
                              .localizedNames = {{"da", "Netværkslab"}, {"en", "Network Lab"}},
                              .categories = {"GTK", "Settings"},
                              .untranslatedName = "Network Laboratory",
                              .keywords = {"wifi", "ethernet"},
                              .isHidden = true});
  l.workspace.addApplication({.identifier = "scribbler.desktop",
                              .path = applications + "/scribbler.desktop",
                              .name = "Tekstkladde",
                              .localizedNames = {{"da", "Tekstkladde"}, {"en", "Text Scribbler"}},
                              .untranslatedName = "notepad"});
  for (const char* number : {"10", "2"}) {
    l.workspace.addApplication({.identifier = std::string("app") + number + ".desktop",
                                .path = applications + "/app" + number + ".desktop",
                                .name = std::string("App ") + number,
                                .untranslatedName = std::string("App ") + number});
  }
  l.begin([&](LauncherController::Environment& env) {
    // The program's reading of the desktop, with no app bundles of the machine's folders.
    LauncherEnds ends = l.ends();
    ends.appFolders = std::vector<std::string>{};
    env.loadApps = makeLauncherEnvironment(ends).loadApps;
  });
  std::vector<std::string> names;
  for (const auto& app : l.controller->apps()) names.push_back(app.name);
  // One order for all, the user's locale's, numbers by value; Kivo's own entry and the panels
  // take their places in it.
  EXPECT_EQ(names, (std::vector<std::string>{"App 2", "App 10", "Indstillinger for tekstredigering", "Kivo Settings",
                                             "Lommeregner", "Netværkslab", "Tekstkladde"}));
  l.controller->toggleLauncher();
  struct Case {
    std::string query, found;
  };
  for (const Case& c : std::vector<Case>{{"Calculator", "Lommeregner"},
                                         {"Text Editor Settings", "Indstillinger for tekstredigering"},
                                         {"font", "Indstillinger for tekstredigering"},
                                         {"Network Lab", "Netværkslab"},
                                         {"Network Laboratory", "Netværkslab"},
                                         {"wifi", "Netværkslab"},
                                         {"Text Scribbler", "Tekstkladde"}}) {
    l.type(c.query);
    auto rows = l.rowNames();
    EXPECT_NE(std::ranges::find(rows, c.found), rows.end()) << c.query << ": " << ::testing::PrintToString(rows);
  }
  // An app has one English name: Name[en] where it has one, so its untranslated Name is none.
  l.type("notepad");
  auto notepad = l.rowNames();
  EXPECT_EQ(std::ranges::find(notepad, "Tekstkladde"), notepad.end()) << ::testing::PrintToString(notepad);
  // Keywords are a panel's, not an app's: the calculator's entry lists none, and the settings
  // panels' words find no other app.
  l.type("ethernet");
  EXPECT_EQ(l.rowNames(), std::vector<std::string>{"Netværkslab"});
}

}  // namespace
}  // namespace kivo
