#include <gtest/gtest.h>

#include "Kivo/app/AppEnvironment.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/search/PanelLayout.h"
#include "core/sources/WebSearch.h"

namespace kivo {
namespace {

using testing::ModesLauncher;
using Mode = LauncherController::Mode;

// The shortcuts look at what the panel shows: an action panel over the apps rows or the emoji
// grid is still the launcher, and its shortcut closes it; another mode is switched to apps.
TEST(LauncherShowingTests, TheLauncherShortcutAnswersToTheModeUnderAnActionPanel) {
  for (const std::string query : {"mail", ":"}) {
    SCOPED_TRACE(query);
    ModesLauncher l;
    l.controller->toggleLauncher();
    l.type(query);
    if (query == ":") {
      ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == Mode::emoji; }));
    }
    ASSERT_TRUE(l.controller->showActions());
    ASSERT_EQ(l.controller->mode(), Mode::actions);
    l.controller->toggleLauncher();
    EXPECT_TRUE(l.controller->isClosing()) << "the panel stayed up over its action panel";
  }
}

// The launcher shortcut during a layout preview shows the panel for real and counts it; the
// preview itself never counts.
TEST(LauncherShowingTests, TheShortcutDuringALayoutPreviewCountsAnOpening) {
  ModesLauncher l;
  l.controller->previewLayout(l.controller->savedLayout());
  ASSERT_TRUE(l.controller->isPreviewingLayout());
  EXPECT_FALSE(l.controller->usage().isUnsaved);
  l.controller->toggleLauncher();
  EXPECT_FALSE(l.controller->isPreviewingLayout());
  EXPECT_TRUE(l.controller->isPanelShown());
  EXPECT_TRUE(l.controller->usage().isUnsaved);
}

// Showing the launcher (from the tray, the settings program) over an action panel leaves it:
// the idle rows under an empty field, and the card shows their first row, not the old subject.
// Only a panel that was not up counts as presented.
TEST(LauncherShowingTests, AShowLeavesTheActionPanelAndPresentsOnlyAPanelThatWasNotUp) {
  ModesLauncher l;
  int presented = 0;
  l.controller->onPresented = [&] { ++presented; };
  l.controller->toggleLauncher();
  EXPECT_EQ(presented, 1);
  l.type("mail");
  ASSERT_TRUE(l.controller->showActions());
  l.controller->showLauncher(false);
  EXPECT_EQ(l.controller->mode(), Mode::apps);
  EXPECT_FALSE(l.controller->actionPanel());
  EXPECT_EQ(l.controller->field().stringValue(), "");
  EXPECT_EQ(l.controller->content().results().rows(), l.controller->idleResults());
  EXPECT_EQ(l.controller->paneSubject(), l.controller->content().results().selectedResult());
  EXPECT_EQ(l.controller->content().results().footer(), ResultsView::Footer::actions);
  EXPECT_EQ(presented, 1) << "the panel was up already";
  l.controller->close(LauncherController::ClosingStyle::cancel);
  l.ui.advance(1);
  l.ui.loop.drain();
  l.controller->showLauncher(false);
  EXPECT_EQ(presented, 2);
}

// The settings program stores the layout: the one previewed closes with its animation; another
// one removes the preview at once and is applied to the hidden panel; an unchanged one on a
// hidden panel changes nothing.
TEST(LauncherShowingTests, ApplyingTheSavedLayoutByWhatChanged) {
  {
    ModesLauncher l;
    l.controller->previewLayout(l.controller->savedLayout());
    l.controller->applySavedLayout();
    EXPECT_TRUE(l.controller->isClosing()) << "the same layout closes with the cancel animation";
    EXPECT_TRUE(l.controller->panel().isVisible());
  }
  {
    ModesLauncher l;
    PanelLayout tall;
    tall.rowHeight.points = 48;
    l.controller->previewLayout(tall);
    l.controller->applySavedLayout();
    EXPECT_FALSE(l.controller->panel().isVisible()) << "another layout ends the preview at once";
    EXPECT_FALSE(l.controller->isClosing());
    EXPECT_EQ(l.controller->content().shape().layout, l.controller->savedLayout());
  }
  {
    ModesLauncher l;
    int closings = 0;
    l.controller->onPanelClosing = [&] { ++closings; };
    l.controller->applySavedLayout();
    EXPECT_EQ(closings, 0);
    // A new layout stored while hidden: the panel stays hidden and takes it.
    PanelLayout tall;
    tall.rowHeight.points = 48;
    PanelLayout::save(tall, *l.defaults);
    l.controller->applySavedLayout();
    EXPECT_FALSE(l.controller->panel().isVisible());
    EXPECT_EQ(l.controller->content().shape().layout, tall);
  }
}

// A web row opens in the browser the web-search settings name while it is installed, and in
// the desktop's default browser otherwise.
TEST(LauncherShowingTests, AWebRowOpensInTheChosenBrowser) {
  ModesLauncher l;
  std::string chosen = l.app("Chosen");
  std::string standard = l.app("Standard");
  l.workspace.addApplication({.identifier = "org.example.chosen", .path = chosen, .name = "Chosen"});
  l.workspace.setDefaultApplication("https", standard);
  WebSearchSettings settings = WebSearchSettings::load(*l.defaults);
  settings.browser = "org.example.chosen";
  settings.save(*l.defaults);
  WebSearch::setEnabled(*l.defaults, true);
  l.controller->reloadWebSearchSettings();
  auto runWeb = [&] {
    l.controller->toggleLauncher();
    l.type("kivo launcher");
    auto& rows = l.controller->content().results().rows();
    auto web = std::find_if(rows.begin(), rows.end(), [](const SearchResult& r) { return r.entry.opens.is<Opening::Web>(); });
    ASSERT_NE(web, rows.end());
    l.controller->run(*web, std::nullopt);
    l.ui.advance(1);
    l.ui.loop.drain();
  };
  runWeb();
  ASSERT_FALSE(l.workspace.openRequests().empty());
  EXPECT_EQ(l.workspace.openRequests().back().application, std::filesystem::path(chosen));
  // Uninstalled, it gives way to the default browser.
  l.workspace.removeApplication("org.example.chosen");
  l.controller->reloadWebSearchSettings();
  runWeb();
  EXPECT_FALSE(l.workspace.openRequests().back().application);
}

// A copied path carries Kivo as its source, as every copy Kivo makes does, so a clipboard
// history names where it came from.
TEST(LauncherShowingTests, ACopiedPathIsMarkedWithKivoAsItsSource) {
  ModesLauncher l;
  std::string report = l.file("Documents/report.txt");
  l.controller->toggleLauncher();
  l.controller->openActions(testing::fileRow(report));
  ASSERT_EQ(l.controller->mode(), Mode::actions);
  testing::choose(l, "Copy Path");
  auto text = l.pasteboard.data(0, "public.utf8-plain-text");
  auto source = l.pasteboard.data(0, "org.nspasteboard.source");
  ASSERT_TRUE(text && source);
  EXPECT_EQ(std::string(text->begin(), text->end()), report);
  EXPECT_EQ(std::string(source->begin(), source->end()), "dk.brenvald.kivo");
}

// App Search's preferences are read for every build: an app switched off there leaves the list
// at the next rebuild, and comes back when it is switched on again.
TEST(LauncherShowingTests, AnAppSwitchedOffLeavesTheCatalogAtTheNextRebuild) {
  ModesLauncher l{ModesLauncher::Deferred{}};
  std::vector<platform::DesktopApplication> desktop;
  for (const auto& entry : l.apps) desktop.push_back({.path = entry.path, .name = entry.name});
  l.begin([&](LauncherController::Environment& env) {
    // The program's own reading of the desktop's entries, with the preferences handed in.
    env.loadApps = [desktop](const AppPreferences& preferences) { return desktopAppEntries(desktop, preferences); };
  });
  auto names = [&] {
    std::vector<std::string> all;
    for (const auto& entry : l.controller->apps()) all.push_back(entry.name);
    return all;
  };
  // Listed by name, Kivo's own entry in its place among them.
  ASSERT_EQ(names(), (std::vector<std::string>{"Kivo Settings", "Mail", "Notes", "Safari"}));
  AppPreferences preferences;
  preferences.set({false, ""}, l.apps[1].path);
  AppPreferences::save(preferences, *l.defaults);
  l.controller->rescanCatalog(true);
  l.settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"Kivo Settings", "Notes", "Safari"}));
  AppPreferences::save(AppPreferences{}, *l.defaults);
  l.controller->rescanCatalog(true);
  l.settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"Kivo Settings", "Mail", "Notes", "Safari"}));
}

// With the locale's currency handed over, an amount in another currency alone converts to it.
TEST(LauncherShowingTests, AnAmountInAForeignCurrencyConvertsToTheLocalOne) {
  ModesLauncher l{ModesLauncher::Deferred{}};
  l.begin([](LauncherController::Environment& env) {
    env.currencyCode = "DKK";
    env.currencyCheck = [](platform::PlistDate) {
      return LauncherController::CurrencyCheck{CurrencyRates::validated("2026-12-24", {{"EUR", 1}, {"USD", 1.25}, {"DKK", 7.5}}),
                                               platform::Dates::distantFuture};
    };
  });
  l.controller->toggleLauncher();
  ASSERT_TRUE(l.waitFor([&] { return l.controller->currencyRates().has_value(); }));
  l.type("100 usd");
  ASSERT_FALSE(l.rowNames().empty());
  EXPECT_EQ(l.rowNames().front(), "600 DKK");
}

}  // namespace
}  // namespace kivo
