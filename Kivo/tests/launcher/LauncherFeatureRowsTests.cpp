/*
 * Drives the launcher together with the real feature services on simulated system areas, and
 * checks that launcher rows, service state and status items agree. A test writes its settings to
 * the defaults store, calls `begin` to start the services and the launcher over them, then types
 * queries and runs rows. Effects are read back from the services, the entry lists, the simulated
 * areas and the status bar. That status bar is shared by the whole process, so the fixture resets
 * it on both sides of a test. After `begin`, a changed setting is followed by an explicit reload,
 * refresh or rebuild before the rows are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Kivo/services/CaffeineIndicator.h"
#include "Kivo/services/CaffeineService.h"
#include "Kivo/services/FocusTimerService.h"
#include "Kivo/services/KivoServices.h"
#include "Kivo/services/NightLightService.h"
#include "Kivo/services/SnippetService.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "Kivo/tests/support/SimulatedServiceAreas.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/Snippets.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "core/models/NightLight.h"
#include "core/models/NightLightSettings.h"
#include "core/sources/MenuSearch.h"
#include "platform/ui/StatusBar.h"

namespace kivo {
namespace {

using testing::ModesLauncher;

// The launcher over every feature service of Kivo on the simulated system areas, with the stored
// settings the test writes before `begin`.
struct Features : testing::SimulatedServiceAreas, ModesLauncher {
  // Owned here, while the launcher gets only a raw pointer through `featureServices`, so it must
  // outlive the controller.
  std::unique_ptr<KivoServices> services;

  Features() : ModesLauncher(Deferred{}) {
    // Items left by an earlier test would otherwise turn up in `statusTitles` and in the item
    // counts.
    platform::StatusBar::resetForTesting();
    Caffeine::setEnabled(*defaults, true);
    Caffeine::setPresets(*defaults, {{"Meeting", {CaffeineTarget::display}, std::nullopt},
                                     {"  ", {CaffeineTarget::system}, std::nullopt}});
  }
  // Settings must be stored before this call if the start is to see them. The order inside matters
  // too: the services exist, run and are assigned to `featureServices` before the launcher is
  // begun.
  void begin() {
    auto areas = SimulatedServiceAreas::areas(*defaults, workspace, pasteboard, ui.loop, ui.clock, folder);
    // Services and launcher have to work on the same home folder.
    areas.home = home.string();
    services = std::make_unique<KivoServices>(areas);
    services->start();
    featureServices = services.get();
    // Qualified because this struct's own `begin` hides the base's, which takes an argument.
    ModesLauncher::begin({});
  }
  // Spelled out because a derived struct's members are destroyed before its bases: left to the
  // default order, `services` would go while the base's controller still pointed at it.
  ~Features() {
    // The launcher goes first: it unhooks itself from the services.
    controller.reset();
    services.reset();
    platform::StatusBar::resetForTesting();
  }
  // Keeps the order of the entries, so comparing with a list also checks their order.
  static std::vector<std::string> names(const std::vector<AppEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.name);
    return out;
  }
  // The titles of the status items shown, else their tool tips (keep-awake's item is a picture).
  static std::vector<std::string> statusTitles() {
    std::vector<std::string> titles;
    for (const auto& item : platform::StatusBar::system().items()) {
      // A hidden item counts as absent, just as one without a button does.
      if (!item->button() || !item->isVisible()) continue;
      const auto& title = item->button()->title();
      // An item with neither title nor tool tip still adds an empty string, so a check for no
      // items cannot overlook it.
      titles.push_back(title.empty() ? item->button()->toolTip().value_or("") : title);
    }
    return titles;
  }
  // Compares whole names: "Meeting" does not match a row called "Meeting - Activate".
  bool rowShown(const std::string& name) const {
    auto rows = rowNames();
    return std::find(rows.begin(), rows.end(), name) != rows.end();
  }
  // A failed ASSERT leaves only this helper, not the calling test: the row is not run, and the
  // test goes on to its next check.
  void choose(const std::string& query, const std::string& row) {
    controller->showLauncher();
    type(query);
    ASSERT_GE(selectRow(row), 0);
    controller->runSelection();
    settle();
  }
};

TEST(LauncherFeatureRowsTests, KeepAwakeRowsHoldAPresetAndShowItsStatusItem) {
  Features f;
  f.begin();
  // The blank preset is not usable and offers no row.
  EXPECT_EQ(Features::names(f.controller->caffeineEntries()), std::vector<std::string>{"Meeting - Activate"});

  f.choose("Meeting", "Meeting - Activate");
  ASSERT_TRUE(f.services->caffeine().heldPreset());
  EXPECT_EQ(f.services->caffeine().heldPreset()->name, "Meeting");
  // The preset names one target, the display, and one assertion is held for it.
  EXPECT_EQ(f.assertions.held().size(), 1u);
  EXPECT_EQ(Features::names(f.controller->caffeineEntries()),
            (std::vector<std::string>{"Meeting - Deactivate", std::string(Caffeine::stopTitle)}));
  EXPECT_EQ(Features::statusTitles(), std::vector<std::string>{CaffeineIndicator::toolTip("Meeting")});

  // Clicking the status item ends the hold; the rows follow.
  platform::StatusBar::system().items().front()->click();
  EXPECT_FALSE(f.services->caffeine().heldPreset());
  EXPECT_TRUE(f.assertions.held().empty());
  EXPECT_TRUE(Features::statusTitles().empty());
  EXPECT_EQ(Features::names(f.controller->caffeineEntries()), std::vector<std::string>{"Meeting - Activate"});

  // The stop row ends a hold the same way.
  f.choose("Meeting", "Meeting - Activate");
  f.choose("Stop", std::string(Caffeine::stopTitle));
  EXPECT_FALSE(f.services->caffeine().heldPreset());
}

TEST(LauncherFeatureRowsTests, KeepAwakeSettingsDecideRowsAndStatusItem) {
  Features f;
  Caffeine::setShowsMenuBarItem(*f.defaults, false);
  f.begin();
  f.choose("Meeting", "Meeting - Activate");
  EXPECT_TRUE(f.services->caffeine().heldPreset());
  EXPECT_TRUE(Features::statusTitles().empty()) << "the menu-bar setting is off";

  // Turned on, the refresh that follows the change shows it.
  Caffeine::setShowsMenuBarItem(*f.defaults, true);
  // The test writes straight to the store, so it asks for the refresh itself.
  f.services->refreshCaffeineIndicator();
  EXPECT_EQ(Features::statusTitles(), std::vector<std::string>{CaffeineIndicator::toolTip("Meeting")});

  // Switched off, keep-awake offers no rows, even for a hold the service kept.
  Caffeine::setEnabled(*f.defaults, false);
  f.controller->rebuildCaffeineEntries();
  EXPECT_TRUE(f.controller->caffeineEntries().empty());
  f.controller->showLauncher();
  f.type("Meeting");
  // A held preset's row reads "Deactivate", so that is the name that would show if the hold still
  // brought rows.
  EXPECT_FALSE(f.rowShown("Meeting - Deactivate"));
}

TEST(LauncherFeatureRowsTests, AStoredFocusTimerOffersNoRowsInAnEditionWithoutIt) {
  // A store written by an edition that had the focus timer: on, with presets and a session.
  Features f;
  FocusTimer::setEnabled(*f.defaults, true);
  FocusTimer::setPresets(*f.defaults, {{"Deep work", 1500, 300, std::nullopt, 1}, {"Short", 600, std::nullopt, std::nullopt, 1}});
  f.begin();
  f.services->focusTimer().start({"Deep work", 1500, 300, std::nullopt, 1}, "the report");
  f.ui.clock.advance(std::chrono::seconds(90));
  f.services->focusTimer().stop();
  // Proves that a session really was recorded, so the missing rows below are not due to an empty
  // store.
  ASSERT_EQ(FocusTimer::history(*f.defaults).size(), 1u);
  f.controller->focusTimerDidChange();
  EXPECT_TRUE(f.controller->focusEntries().empty());
  f.controller->showLauncher();
  for (const char* typed : {"Deep work", "Short", "the report", "Stop focus"}) {
    SCOPED_TRACE(typed);
    f.type(typed);
    EXPECT_FALSE(f.rowShown("Deep work"));
    EXPECT_FALSE(f.rowShown("Short"));
    EXPECT_FALSE(f.rowShown(std::string(FocusTimer::stopTitle)));
  }
}

TEST(LauncherFeatureRowsTests, TheFocusStatusItemCountsDownTheRun) {
  Features f;
  FocusTimer::setEnabled(*f.defaults, true);
  f.begin();
  struct Step {
    std::int64_t after;  // seconds since the start
    const char* title;
  };
  // Each run lasts 3725 s, or 1 h 2 min 5 s, shown as 1:02:05. After 3660 s, 65 s remain and the
  // hour is dropped: 1:05. After 3724 s one second is left: 0:01.
  for (Step step : {Step{0, "1:02:05"}, Step{3660, "1:05"}, Step{3724, "0:01"}}) {
    SCOPED_TRACE(step.title);
    // Ends the previous round's run so that `after` counts from a new start; in the first round
    // there is nothing to stop.
    f.services->focusTimer().stop();
    f.services->focusTimer().start({"Long", 3725, std::nullopt, std::nullopt, 1}, "");
    f.ui.clock.advance(std::chrono::seconds(step.after));
    // Lets work that came due with the clock run before the title is read.
    f.ui.loop.drain();
    EXPECT_EQ(Features::statusTitles(), std::vector<std::string>{step.title});
  }
}

TEST(LauncherFeatureRowsTests, TheFocusStatusItemOpensTheLauncherWithoutCountingIt) {
  Features f;
  FocusTimer::setEnabled(*f.defaults, true);
  f.begin();
  f.services->focusTimer().start({"Deep work", 1500, 300, std::nullopt, 1}, "");
  ASSERT_EQ(platform::StatusBar::system().items().size(), 1u);
  // Taken before the click, so the last check compares against whatever was counted so far.
  auto opened = f.controller->usage().log.totalShown;
  platform::StatusBar::system().items().front()->click();
  EXPECT_TRUE(f.controller->isPanelShown());
  EXPECT_EQ(f.controller->mode(), LauncherController::Mode::apps);
  EXPECT_EQ(f.controller->usage().log.totalShown, opened);
}

TEST(LauncherFeatureRowsTests, SnippetRowsFollowTheirSwitchAndTypeIntoTheAppBefore) {
  Features f;
  Snippets::save({{"Signature", "sig", "Med venlig hilsen"}, {"Address", "adr", "Vestergade 1"}}, *f.defaults);
  f.begin();
  EXPECT_TRUE(f.controller->snippetEntries().empty()) << "snippets are off";

  Snippets::setEnabled(true, *f.defaults);
  // The service rereads the store first, then the controller rebuilds its rows.
  f.services->reloadSnippets();
  f.controller->rebuildSnippetEntries();
  EXPECT_EQ(Features::names(f.controller->snippetEntries()), (std::vector<std::string>{"Signature", "Address"}));

  f.desktop.setTrusted(true);
  f.choose("Signature", "Signature");
  // The key presses may come after the row has run, so the test waits for them.
  EXPECT_TRUE(f.waitFor([&] { return !f.input.keyDowns().empty(); }));
  // The expansion goes in through a pasteboard loan and the paste chord.
  ASSERT_FALSE(f.input.keyDowns().empty());
  // `back()` needs a non-empty list, hence the ASSERT after an EXPECT on the same condition.
  EXPECT_EQ(f.input.keyDowns().back().first, TextInsertion::vKey);
}

TEST(LauncherFeatureRowsTests, NightLightRowsPauseAndResumeTheTint) {
  Features f;
  NightLight::setEnabled(true, *f.defaults);
  NightLightSettings settings;
  settings.mode = NightLightSettings::Mode::times;
  settings.save(*f.defaults);
  // Set before `begin`, so the services start at half past eleven in the evening, an hour at which
  // the scheduled mode tints.
  f.ui.clock.setNow(*platform::Calendar().date(2026, 6, 10, 23, 30));
  f.begin();
  // A test run does not start night light; the evaluation a wake would bring tints now.
  f.services->nightLight().refresh();
  ASSERT_TRUE(f.services->nightLight().kelvin());
  // A lower colour temperature is warmer, so anything below the maximum means the screen is
  // tinted.
  ASSERT_LT(*f.services->nightLight().kelvin(), NightLightSettings::maximumKelvin);
  EXPECT_EQ(Features::names(f.controller->nightLightEntries()), std::vector<std::string>{std::string(NightLight::pauseTitle)});

  f.choose("Disable for", std::string(NightLight::pauseTitle));
  EXPECT_TRUE(f.services->nightLight().pausedUntil());
  // Pause and resume replace each other: one row is offered at a time.
  EXPECT_EQ(Features::names(f.controller->nightLightEntries()),
            std::vector<std::string>{std::string(NightLight::resumeTitle)});
  f.choose("Resume Night", std::string(NightLight::resumeTitle));
  EXPECT_FALSE(f.services->nightLight().pausedUntil());
  EXPECT_EQ(Features::names(f.controller->nightLightEntries()), std::vector<std::string>{std::string(NightLight::pauseTitle)});
}

TEST(LauncherFeatureRowsTests, TheDoorsIntoClipboardHistoryAndMenuSearchFollowTheirSwitches) {
  Features f;
  f.begin();
  EXPECT_FALSE(f.controller->clipboardDoor());
  EXPECT_TRUE(f.controller->menuDoor().empty());

  ClipboardHistory::setEnabled(*f.defaults, true);
  MenuSearch::setEnabled(true, *f.defaults);
  f.controller->reloadClipboardDoor();
  f.controller->reloadMenuDoor();
  ASSERT_TRUE(f.controller->clipboardDoor());
  f.controller->showLauncher();
  f.type("Clipboard");
  EXPECT_TRUE(f.rowShown(f.controller->clipboardDoor()->entry.name));
  f.type("Menu Sea");
  ASSERT_EQ(f.controller->menuDoor().size(), 1u);
  EXPECT_TRUE(f.rowShown(f.controller->menuDoor().front().name));

  MenuSearch::setEnabled(false, *f.defaults);
  f.controller->reloadMenuDoor();
  f.type("Menu Sear");
  // Spelled out because the door list is now empty and has no entry to take the name from.
  EXPECT_FALSE(f.rowShown("Menu Search"));
}

TEST(LauncherFeatureRowsTests, FeatureRowsRenderInLightAndDark) {
  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    std::string suffix = appearance == platform::Appearance::aqua ? "light" : "dark";
    // A new fixture for each appearance, so the toggle below starts from no hold both times.
    Features f;
    f.begin();
    (void)f.services->caffeine().toggle({"Meeting", {CaffeineTarget::display}, std::nullopt});
    f.controller->showLauncher();
    f.type("Stop");
    EXPECT_TRUE(f.rowShown(std::string(Caffeine::stopTitle)));
    f.render("launcher-feature-rows-stop-" + suffix, appearance);
    f.type("Meeting");
    f.render("launcher-feature-rows-keep-awake-" + suffix, appearance);
  }
}

}  // namespace
}  // namespace kivo
