/*
 * Runs LauncherController over a simulated desktop and checks what it gathers and what it does
 * with changed settings. The Catalog fixture supplies the apps, bookmarks and settings panels; a
 * build fetches them away from the test's thread, and its answer takes effect when the manual loop
 * is drained, so tests call settle() or waitFor() between an action and its checks. Settings live
 * in the fixture's in-memory defaults, and a stored change reaches the controller through a reload
 * call or a build. The tests at the end take LauncherLookups to real files in a temporary folder,
 * with the simulated workspace saying what runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "Kivo/app/AppEnvironment.h"
#include "Kivo/launcher/LauncherController.h"
#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/launcher/LauncherLookups.h"
#include "core/sources/Emoji.h"
#include "Kivo/services/EmojiLibrary.h"
#include "core/search/AppPreferences.h"
#include "core/sources/Bookmarks.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/SystemSettings.h"
#include "core/sources/WebSearch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// A launcher whose app scan the test can hold up, so that requests arrive while a build runs.
struct Catalog {
  // Declared first and so destroyed last: the loop outlives the controller that posts to it.
  platform::testing::UIEnvironment ui;
  // Process id and test name keep parallel runs apart. Two fixtures alive in one test would share
  // the folder, and the second would wipe the first one's data.
  fs::path folder = fs::temp_directory_path() / ("kivo-catalog-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  platform::SimulatedWorkspace workspace;
  platform::SimulatedPasteboard pasteboard;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();

  // Guards held, scans and apps, which the scan uses on its own thread while the test changes or
  // reads them.
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  int scans = 0;
  std::vector<AppEntry> apps;
  // Handed out without the mutex, as the panes are, so a test changes these lists only while no
  // build runs.
  std::vector<AppEntry> bookmarks{AppEntry("Kivo handbook", "bookmark:https://example.org/kivo")};
  // Atomic because the build counts and the test reads, with no lock between them.
  std::atomic<int> bookmarkReads = 0;
  // The desktop's settings panels, where a test gives some.
  std::vector<AppEntry> panes;
  std::atomic<int> paneReads = 0;
  std::unique_ptr<LauncherController> controller;

  explicit Catalog(bool emoji = false) {
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(folder);
    if (emoji) Emoji::setEnabled(true, *defaults);
    // Bookmarks only where a test asks for them.
    Bookmarks::setEnabled(false, *defaults);
    fs::create_directories(folder / "data");
    // The sink is one for the whole process, so the destructor has to take it out again.
    platform::setLogSink(log);
    for (auto name : {"Firefox", "Thunderbird", "Files"}) apps.emplace_back(name, "/usr/share/applications/" + std::string(name) + ".desktop");
    // The program's assembly over the simulated desktop; the app scan is the fixture's.
    LauncherEnds ends;
    ends.workspace = &workspace;
    ends.pasteboard = &pasteboard;
    ends.defaults = defaults.get();
    ends.dataFolder = folder / "data";
    ends.isTestRun = true;
    ends.screenWithMouse = [] { return platform::Screen::main(); };
    LauncherController::Environment env = makeLauncherEnvironment(ends);
    env.loadApps = [this](const AppPreferences&) {
      std::unique_lock lock(mutex);
      // The wait gives up the mutex while it sleeps, so hold(), release() and the test can still
      // take it. The count goes up only after the wait: a scan held up is not yet counted.
      changed.wait(lock, [this] { return !held; });
      ++scans;
      return apps;
    };
    // Counts its calls, so that a test can tell "read and found nothing" from "not read at all".
    env.loadBookmarks = [this](const std::vector<AppEntry>&, const std::set<std::string>&) {
      ++bookmarkReads;
      return bookmarks;
    };
    env.loadSettingsPanes = [this](const std::vector<std::string>&) {
      ++paneReads;
      return panes;
    };
    controller = std::make_unique<LauncherController>(env);
  }
  ~Catalog() {
    // First of all, since a scan still held up would wait for ever on members about to go. The
    // controller follows, before the log sink and the folder it works with.
    release();
    controller.reset();
    platform::setLogSink(nullptr);
    fs::remove_all(folder);
  }
  void hold() {
    std::lock_guard lock(mutex);
    held = true;
  }
  void release() {
    {
      // The inner block ends the lock before the notification, so a woken scan does not run
      // straight into a mutex still taken.
      std::lock_guard lock(mutex);
      held = false;
    }
    changed.notify_all();
  }
  // Runs every build and every answer, including the rebuilds that answers start.
  void settle() {
    // One round finishes the work under way and delivers its answer, and that answer may start
    // another build for the next round. Start-up with a forced request waiting takes two; four
    // leave room. A scan on hold must be released first.
    for (int round = 0; round < 4; ++round) {
      controller->finishSaves();
      ui.loop.drain();
    }
  }
  // Waits in real time for work of another thread (the emoji load, a folder lookup) to answer
  // on the manual loop.
  bool waitFor(const std::function<bool()>& done) {
    // Measured on the real clock, as the simulated one stands still while another thread works.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Sleeps only when the loop had nothing to do, so a chain of answers runs through without
      // pauses.
      if (ui.loop.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  int scanCount() {
    std::lock_guard lock(mutex);
    return scans;
  }
  int logged(std::string_view prefix) const {
    int count = 0;
    // Each comparison adds 1 or 0, which makes the sum the number of messages with the prefix.
    for (const auto& entry : log->entries()) count += entry.message.starts_with(prefix);
    return count;
  }
};

TEST(LauncherCatalogTests, StartUpLoadShutsTheGateAndForcedRequestsDuringItGiveOneRebuild) {
  Catalog c;
  // Held before start(), so the first build cannot finish while the requests below come in.
  c.hold();
  c.controller->start();
  EXPECT_TRUE(c.controller->rescanGate().isRunning);
  // Shows and plain requests during the load start nothing; three forced ones wait as one.
  for (int i = 0; i < 5; ++i) {
    // Five toggles show the panel three times and close it twice, and a show asks for a plain
    // rebuild of its own.
    c.controller->toggleLauncher();
    c.controller->rescanCatalog(false);
  }
  for (int i = 0; i < 3; ++i) c.controller->rescanCatalog(true);
  EXPECT_TRUE(c.controller->rescanGate().forceIsWaiting);
  // Builds are counted when they start: the first one is still waiting in its scan.
  EXPECT_EQ(c.controller->catalogBuilds(), 1);
  c.release();
  c.settle();
  // The start-up build and one more for the three forced requests together; the plain ones are
  // dropped, not saved up.
  EXPECT_EQ(c.controller->catalogBuilds(), 2);
  EXPECT_EQ(c.scanCount(), 2);
  EXPECT_EQ(c.controller->rescanGate(), RescanGate{});
  // The three apps and Kivo's own settings entry.
  EXPECT_EQ(c.controller->apps().size(), 4u);
  // Only the first build reports the catalog as ready, though two have run by now.
  EXPECT_EQ(c.logged("Katalog klart: 4 programmer"), 1);
}

TEST(LauncherCatalogTests, ShowingRebuildsAndOnlyAChangedCatalogIsApplied) {
  Catalog c;
  c.controller->start();
  c.settle();
  auto idle = c.controller->idleResults();

  // A plain rebuild that finds the same apps leaves everything as it was, even a new alias.
  AppPreferences preferences;
  // The first value keeps the app shown, the second is its alias.
  preferences.set({true, "ff"}, c.apps[0].path);
  // Saving alone tells the controller nothing; the alias waits in the defaults for a build that
  // takes it.
  AppPreferences::save(preferences, *c.defaults);
  c.controller->toggleLauncher();
  c.settle();
  // The show did scan again, the second time after start-up, but the same apps came back and the
  // result was let go.
  EXPECT_EQ(c.scanCount(), 2);
  EXPECT_EQ(c.logged("Katalog opdateret"), 0);
  EXPECT_TRUE(c.controller->userAliases().paths.empty());
  EXPECT_EQ(c.controller->idleResults(), idle);

  // A forced one takes the alias; a show after a new app was installed takes the app.
  c.controller->rescanCatalog(true);
  // The alias arrives although the apps are the same: a forced build is applied without an app
  // having to change.
  c.settle();
  ASSERT_TRUE(c.controller->userAliases().lookup("ff"));
  EXPECT_EQ(*c.controller->userAliases().lookup("ff"), std::vector<std::string>{c.apps[0].path});
  {
    // The scan copies the list under this mutex.
    std::lock_guard lock(c.mutex);
    c.apps.emplace_back("Gimp", "/usr/share/applications/gimp.desktop");
  }
  // The panel has been open since the first toggle of this test, so it takes two to show it anew.
  c.controller->toggleLauncher();  // closes
  c.controller->toggleLauncher();  // shows again: a plain rebuild
  c.settle();
  EXPECT_EQ(c.controller->apps().size(), 5u);
  EXPECT_EQ(c.logged("Katalog opdateret: 5 programmer"), 1);
}

TEST(LauncherCatalogTests, AppSearchOffLeavesNoAppsAndNoAliases) {
  Catalog c;
  // Switched off before start(), so that the very first build already goes without a scan.
  AppSearch::setEnabled(false, *c.defaults);
  AppPreferences preferences;
  preferences.set({true, "ff"}, c.apps[0].path);
  AppPreferences::save(preferences, *c.defaults);
  c.controller->start();
  c.settle();
  EXPECT_EQ(c.scanCount(), 0);
  // Only Kivo's own settings entry stays findable.
  ASSERT_EQ(c.controller->apps().size(), 1u);
  EXPECT_EQ(c.controller->apps()[0].path, LauncherEntries::settingsAppEntry().path);
  EXPECT_TRUE(c.controller->userAliases().paths.empty());
}

TEST(LauncherCatalogTests, SettingsPanelsJoinTheAppsWhileTheirSwitchIsOn) {
  Catalog c;
  // A hidden panel, and one the app list already shows.
  c.panes = {SystemSettingsPane{"gnome-network-panel.desktop", "/usr/share/applications/gnome-network-panel.desktop",
                                "Netværk", {"Network"}, std::nullopt,
                                "file:///usr/share/applications/gnome-network-panel.desktop"}
                 .entry(),
             AppEntry("Files", "/usr/share/applications/Files.desktop")};
  // Asked anew for each check, because every applied build replaces the list.
  auto paths = [&] {
    std::vector<std::string> out;
    for (const auto& app : c.controller->apps()) out.push_back(app.path);
    return out;
  };
  c.controller->start();
  c.settle();
  // Absent means on: the hidden panel is searchable, the listed one keeps its one row.
  auto withPanes = paths();
  EXPECT_EQ(std::ranges::count(withPanes, "/usr/share/applications/gnome-network-panel.desktop"), 1);
  // Both the app scan and the panels give this path, and it must come out as one row.
  EXPECT_EQ(std::ranges::count(withPanes, "/usr/share/applications/Files.desktop"), 1);
  auto network = std::ranges::find(c.controller->apps(), std::string("Netværk"), &AppEntry::name);
  // The iterator points into the controller's own list, so it is used up before the next rebuild.
  ASSERT_NE(network, c.controller->apps().end());
  EXPECT_TRUE(network->opens.is<Opening::SystemSettings>());

  // Switched off (as the settings program does over the bridge): gone at the next build, and
  // the panels are not even read.
  SystemSettings::setEnabled(false, *c.defaults);
  // Remembered rather than assumed, so that the check rests on no fixed number of earlier reads.
  int reads = c.paneReads;
  c.controller->rescanCatalog(true);
  c.settle();
  EXPECT_EQ(std::ranges::count(paths(), "/usr/share/applications/gnome-network-panel.desktop"), 0);
  EXPECT_EQ(c.paneReads, reads);
  // App search off leaves the panels, a source of their own.
  SystemSettings::setEnabled(true, *c.defaults);
  AppSearch::setEnabled(false, *c.defaults);
  c.controller->rescanCatalog(true);
  c.settle();
  // (Kivo's own settings entry stays in the catalog whatever the switches.)
  auto left = paths();
  // Kivo's own entry lies outside this folder and is taken out, which leaves just the panels to
  // compare.
  std::erase_if(left, [](const std::string& path) { return !path.starts_with("/usr/share/applications/"); });
  // Files now comes from the panels alone. The order is not the one they were given in: Files
  // stands before Netværk.
  EXPECT_EQ(left, (std::vector<std::string>{"/usr/share/applications/Files.desktop",
                                            "/usr/share/applications/gnome-network-panel.desktop"}));
  // A panel the person hid in App search stays hidden, though it is no app of the list.
  AppPreferences preferences;
  // False hides the entry, and the empty text gives it no alias.
  preferences.set({false, ""}, "/usr/share/applications/gnome-network-panel.desktop");
  AppPreferences::save(preferences, *c.defaults);
  c.controller->rescanCatalog(true);
  c.settle();
  EXPECT_EQ(std::ranges::count(paths(), "/usr/share/applications/gnome-network-panel.desktop"), 0);
  EXPECT_EQ(std::ranges::count(paths(), "/usr/share/applications/Files.desktop"), 1);
}

TEST(LauncherEmojiTests, ThePrefixShowsTheLoadingRowThenTheGridAndLeavesWithIt) {
  Catalog c(true);
  c.controller->start();
  c.settle();
  c.controller->toggleLauncher();
  // Setting the text does not start a query by itself; keystroke() makes the controller read the
  // field.
  auto type = [&](const std::string& text) {
    c.controller->field().setStringValue(text);
    c.controller->keystroke();
  };
  type("  :grinning");
  // The first emoji query shows the loading row until the catalog arrives.
  EXPECT_EQ(c.controller->mode(), LauncherController::Mode::apps);
  ASSERT_EQ(c.controller->content().results().rows().size(), 1u);
  EXPECT_TRUE(c.controller->isLoadingEmoji());
  // The names are loaded on another thread, so this needs real time and not just a drained loop.
  ASSERT_TRUE(c.waitFor([&] { return c.controller->emojiCatalog() != nullptr; }));
  EXPECT_EQ(c.controller->mode(), LauncherController::Mode::emoji);
  // In emoji mode the hits are in the sections and the row list stays empty.
  EXPECT_TRUE(c.controller->content().results().rows().empty());
  ASSERT_EQ(c.controller->emojiSections().size(), 1u);
  const auto& hits = c.controller->emojiSections().front().positions;
  // A section holds positions in the catalog, not the emoji themselves, so each is looked up
  // there.
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](int p) { return c.controller->emojiCatalog()->emojiAt(p) == "😀"; }));

  // Deleting the prefix returns to apps mode on the same keystroke; the prefix alone browses.
  type("grinning");
  EXPECT_EQ(c.controller->mode(), LauncherController::Mode::apps);
  EXPECT_TRUE(c.controller->emojiSections().empty());
  type(":");
  EXPECT_EQ(c.controller->mode(), LauncherController::Mode::emoji);
  ASSERT_FALSE(c.controller->emojiSections().empty());
  EXPECT_EQ(c.controller->emojiSections().front().title, "Smileys & Emotion");

  // Return copies the first cell, learns it (it leads "Recently Used" next time) and closes.
  type(":+1");
  c.controller->runSelection();
  c.settle();
  EXPECT_FALSE(c.controller->isPanelShown());
  auto copied = c.pasteboard.string();
  EXPECT_EQ(copied, "👍");
  // Simulated time moves only when the test moves it: the closing gets two seconds before the
  // panel is toggled again.
  c.ui.clock.advance(std::chrono::seconds(2));
  c.ui.loop.drain();
  c.controller->toggleLauncher();
  type(":");
  ASSERT_FALSE(c.controller->emojiSections().empty());
  EXPECT_EQ(c.controller->emojiSections().front().title, "Recently Used");
  EXPECT_EQ(c.controller->emojiCatalog()->emojiAt(c.controller->emojiSections().front().positions.front()), "👍");
}

TEST(LauncherEmojiTests, UnreadableNamesGiveAnEmptyGrid) {
  Catalog c(true);
  // The fixture's controller goes before the new one is made, as both work on the same data folder
  // and defaults.
  c.controller.reset();
  LauncherController::Environment env;
  env.dataFolder = c.folder / "data";
  env.isTestRun = true;
  env.workspace = &c.workspace;
  env.pasteboard = &c.pasteboard;
  env.defaults = c.defaults.get();
  // No value stands for names that could not be read.
  env.loadEmoji = [](const std::vector<std::string>&) { return std::optional<EmojiCatalog>(); };
  c.controller = std::make_unique<LauncherController>(env);
  c.controller->start();
  c.settle();
  c.controller->toggleLauncher();
  c.controller->field().setStringValue(":smile");
  c.controller->keystroke();
  // A failed load still puts a catalog in place, an empty one, so the loading row gives way to the
  // grid.
  ASSERT_TRUE(c.waitFor([&] { return c.controller->emojiCatalog() != nullptr; }));
  EXPECT_EQ(c.controller->mode(), LauncherController::Mode::emoji);
  EXPECT_TRUE(c.controller->emojiSections().empty());
}

TEST(LauncherEmojiTests, EmojiSearchOffNeverLeavesAppsMode) {
  // The fixture without its flag leaves the emoji setting unset, and unset means off.
  Catalog off;
  off.controller->start();
  off.settle();
  off.controller->toggleLauncher();
  off.controller->field().setStringValue(":smile");
  off.controller->keystroke();
  EXPECT_FALSE(off.controller->isLoadingEmoji());
  EXPECT_EQ(off.controller->mode(), LauncherController::Mode::apps);
}

TEST(LauncherCatalogTests, BookmarksJoinTheListOrTheKeywordAsTheSettingsSay) {
  struct Case {
    const char* what;
    bool enabled;
    bool inList;
    std::string keyword;
    bool read;
    // The number of entries in apps(), where a listed bookmark counts: 3 + 1 + 1 = 5, otherwise 3
    // + 1 = 4.
    std::size_t catalog;
    bool hasKeyword;
  };
  // The catalog: the three apps, Kivo's own settings entry, and the bookmark when listed.
  for (const auto& item : std::vector<Case>{{"in the list and by keyword", true, true, "bm", true, 5, true},
                                            {"by keyword only", true, false, "bm", true, 4, true},
                                            {"neither: not read at all", true, false, "", false, 4, false},
                                            {"off", false, true, "bm", false, 4, false}}) {
    // A new fixture for each case: the last one is gone, folder and all, before this one is built.
    Catalog c;
    Bookmarks::setEnabled(item.enabled, *c.defaults);
    Bookmarks::setInList(item.inList, *c.defaults);
    ASSERT_TRUE(Bookmarks::setKeyword(item.keyword, *c.defaults));
    c.controller->start();
    c.settle();
    // Enabled is not enough: with neither the list nor a keyword to show them, the bookmarks are
    // not read.
    EXPECT_EQ(c.bookmarkReads.load() > 0, item.read) << item.what;
    EXPECT_EQ(c.controller->apps().size(), item.catalog) << item.what;
    ASSERT_EQ(c.controller->bookmarkKeyword().has_value(), item.hasKeyword) << item.what;
    if (item.hasKeyword) {
      EXPECT_EQ(c.controller->bookmarkKeyword()->entries, c.bookmarks) << item.what;
      // The keyword lists every bookmark.
      c.controller->toggleLauncher();
      // The keyword and a blank with nothing after it, so there is no search text to narrow the
      // list.
      c.controller->field().setStringValue("bm ");
      c.controller->keystroke();
      ASSERT_EQ(c.controller->content().results().rows().size(), 1u) << item.what;
      EXPECT_EQ(c.controller->content().results().rows().front().entry.name, "Kivo handbook");
    }
  }
}

TEST(LauncherCatalogTests, TheBrowserIsTheNamedOneWhenInstalledElseTheDefaultForHttps) {
  Catalog c;
  c.workspace.setDefaultApplication("https", c.apps[0].path);
  WebSearchSettings settings;
  // No application carries this identifier, so the lookup falls back to the default for https set
  // above.
  settings.browser = "org.example.not-installed";
  settings.save(*c.defaults);
  c.controller->reloadWebSearchSettings();
  c.controller->start();
  c.settle();
  ASSERT_TRUE(c.controller->browser());
  EXPECT_EQ(c.controller->browser()->path, c.apps[0].path);
  EXPECT_EQ(c.controller->browser()->name, "Firefox");  // the catalog's name for it
}

TEST(LauncherSettingsTests, ReactionsReadTheStoredValuesAgain) {
  Catalog c;
  c.controller->start();
  c.settle();
  auto& d = *c.defaults;
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool()> holds;
  };
  // One controller goes through the cases in order. The switches go off and then on, or on and
  // then off, so each step is a real change. The unchanged idle order must come before the new
  // one, since it expects that nothing has been stored yet.
  std::vector<Case> cases{
      {"calculator off", [&] { Calculator::setEnabled(d, false); c.controller->reloadCalculatorSettings(); },
       [&] { return !c.controller->calculatorSettings(); }},
      {"calculator on", [&] { Calculator::setEnabled(d, true); c.controller->reloadCalculatorSettings(); },
       [&] { return c.controller->calculatorSettings().has_value(); }},
      {"web search off", [&] { WebSearch::setEnabled(d, false); c.controller->reloadWebSearchSettings(); },
       [&] { return !c.controller->webSearchSettings(); }},
      {"web search on", [&] { WebSearch::setEnabled(d, true); c.controller->reloadWebSearchSettings(); },
       [&] { return c.controller->webSearchSettings().has_value(); }},
      {"emoji on", [&] { Emoji::setEnabled(true, d); c.controller->reloadEmojiSettings(); },
       [&] { return c.controller->emojiPrefix() == std::optional<std::string>(":"); }},
      {"emoji off", [&] { Emoji::setEnabled(false, d); c.controller->reloadEmojiSettings(); },
       [&] { return !c.controller->emojiPrefix(); }},
      {"the same idle order stores nothing", [&] { c.controller->setIdleOrder(IdleListOrder::mostUsed); },
       [&] { return !d.hasObject("idleListOrder"); }},
      {"a new idle order is stored and kept", [&] { c.controller->setIdleOrder(IdleListOrder::latestUsed); },
       [&] {
         return d.string("idleListOrder") == std::optional<std::string>("latestUsed") &&
                c.controller->idleOrder() == IdleListOrder::latestUsed;
       }},
  };
  for (const auto& item : cases) {
    item.change();
    EXPECT_TRUE(item.holds()) << item.what;
  }
  // Without web search a query offers no web row.
  WebSearch::setEnabled(d, false);
  c.controller->reloadWebSearchSettings();
  c.controller->toggleLauncher();
  // A text that matches no app, so a web row would be the only thing to show.
  c.controller->field().setStringValue("zzzzqqq");
  c.controller->keystroke();
  EXPECT_TRUE(c.controller->content().results().rows().empty());
}

TEST(LauncherSettingsTests, EmojiOffDuringALoadDropsItAndOnLoadsNothingUntilTyped) {
  Catalog c(true);
  // Both are written on the loading thread. The loader holds them by reference, so a load must be
  // over before the test returns.
  std::atomic<int> loads = 0;
  std::atomic<bool> finished = false;
  c.controller.reset();
  LauncherController::Environment env;
  env.dataFolder = c.folder / "data";
  env.isTestRun = true;
  env.workspace = &c.workspace;
  env.pasteboard = &c.pasteboard;
  env.defaults = c.defaults.get();
  env.loadEmoji = [&](const std::vector<std::string>& languages) {
    ++loads;
    auto catalog = EmojiLibrary::load(languages);
    // Set after the real load is done, so the test can wait for exactly the answer that has to be
    // dropped.
    finished = true;
    return catalog;
  };
  c.controller = std::make_unique<LauncherController>(env);
  c.controller->start();
  c.settle();
  c.controller->toggleLauncher();
  c.controller->field().setStringValue(":cat");
  c.controller->keystroke();
  ASSERT_TRUE(c.controller->isLoadingEmoji());
  Emoji::setEnabled(false, *c.defaults);
  // The load itself cannot be called back. The controller stops waiting for it at once, and the
  // thread runs on to its end.
  c.controller->reloadEmojiSettings();
  EXPECT_FALSE(c.controller->isLoadingEmoji());
  ASSERT_TRUE(c.waitFor([&] { return finished.load(); }));
  // Delivers the late answer, if it was posted; the catalog must stay empty all the same.
  c.settle();
  EXPECT_EQ(c.controller->emojiCatalog(), nullptr);
  EXPECT_EQ(c.controller->mode(), LauncherController::Mode::apps);

  Emoji::setEnabled(true, *c.defaults);
  c.controller->reloadEmojiSettings();
  EXPECT_FALSE(c.controller->isLoadingEmoji());
  // The field still holds ":cat", yet switching on loads nothing by itself.
  EXPECT_EQ(loads.load(), 1);
  // The same text again, and only this keystroke starts the second load.
  c.controller->keystroke();
  EXPECT_TRUE(c.controller->isLoadingEmoji());
  EXPECT_TRUE(c.waitFor([&] { return c.controller->mode() == LauncherController::Mode::emoji; }));
  // Two loads, because the first one's result was dropped and not kept for later.
  EXPECT_EQ(loads.load(), 2);
}

TEST(LauncherSettingsTests, UsageReplyCarriesOnlyTheSummaryAndTheMostUsed) {
  Catalog c;
  c.controller->start();
  c.settle();
  c.controller->toggleLauncher();
  // A typed query, so that something typed is at hand that the reply must not carry.
  c.controller->field().setStringValue("fire");
  c.controller->keystroke();
  auto reply = c.controller->usageReply();
  ASSERT_TRUE(reply.usage);
  ASSERT_TRUE(reply.mostUsed);
  // With its two parts taken out the reply must equal an empty one. That catches any other part
  // being filled in, without naming them one by one.
  reply.usage.reset();
  reply.mostUsed.reset();
  EXPECT_EQ(reply, SettingsReply{});
}

// A folder on the real disk for as long as the object lives. Its name holds only the process id,
// so a process can have one at a time.
struct Files {
  fs::path folder = fs::temp_directory_path() / ("kivo-lookups-" + std::to_string(::getpid()));
  Files() {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~Files() { fs::remove_all(folder); }
  // An application bundle whose Info.plist holds `plist` (none: no Info.plist).
  std::string bundle(const std::string& name, std::optional<std::string> plist) {
    fs::path path = folder / name;
    // The name may hold folders, as "a/Editor.app" does; they are made along the way.
    fs::create_directories(path / "Contents");
    if (plist) std::ofstream(path / "Contents" / "Info.plist") << *plist;
    return path.string();
  }
};

// Takes the value as a whole plist element, so a test can also give an identifier of the wrong
// type.
std::string infoPlist(const std::string& identifierValue) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>" +
         identifierValue + "</dict></plist>\n";
}

TEST(LauncherLookupsTests, RunningApplicationIsTheCopyAtTheSamePath) {
  Files f;
  platform::SimulatedWorkspace workspace;
  std::string first = f.bundle("a/Editor.app", infoPlist("<string>org.example.editor</string>"));
  std::string second = f.bundle("b/Editor.app", infoPlist("<string>org.example.editor</string>"));
  std::string bare = f.bundle("Bare.app", std::nullopt);
  std::string numbered = f.bundle("Numbered.app", infoPlist("<integer>4</integer>"));
  // A second way to the bundle in "b", for the running copy to be started by.
  fs::create_directory_symlink(f.folder / "b", f.folder / "link");

  auto running = workspace.launch({.processIdentifier = 4001, .bundleIdentifier = "org.example.editor",
                                   .bundleURL = f.folder / "link" / "Editor.app"});
  workspace.launch({.processIdentifier = 4002, .bundleIdentifier = "Bare", .bundleURL = bare});
  workspace.launch({.processIdentifier = 4003, .bundleIdentifier = "4", .bundleURL = numbered});

  // The running copy was started through the link, which leads to this very bundle, so the paths
  // are compared after links are followed.
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, second, false), running);
  // The same identifier as the running copy, but another bundle on disk.
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, first, true), nullptr);
  // Without an Info.plist there is no identifier to look for, even though a program runs from this
  // exact path.
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, bare, true), nullptr);
  // The identifier is an integer in the plist and is not taken for the text "4".
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, numbered, true), nullptr);
}

// The desktop's apps are its entries: a running copy is the one carrying the entry's desktop
// file id and the entry file itself; a copy of another entry, or of the same id from another
// file, is not it, and an entry the desktop does not list is never found running.
TEST(LauncherLookupsTests, ADesktopEntryIsFoundRunningByItsIdAndItsFile) {
  Files f;
  platform::SimulatedWorkspace workspace;
  fs::create_directories(f.folder / "applications" / "old");
  // All entries have the same content, so only the id and the file can tell them apart.
  auto entry = [&](const std::string& relative) {
    fs::path path = f.folder / "applications" / relative;
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Fyrlogo\nExec=xlogo\n";
    return path;
  };
  fs::path listed = entry("fyrlogo.desktop");
  fs::path copy = entry("old/fyrlogo.desktop");
  fs::path unlisted = entry("unlisted.desktop");
  fs::create_symlink(listed, f.folder / "linked.desktop");
  // Only this entry is made known to the desktop.
  workspace.addApplication({.identifier = "fyrlogo.desktop", .path = listed, .name = "Fyrlogo"});

  // Started before the right copy, so the lookup first has a candidate with the right id and the
  // wrong file, and later has to pass it over.
  auto other = workspace.launch({.processIdentifier = 5001, .bundleIdentifier = "fyrlogo.desktop", .bundleURL = copy});
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, listed.string(), true), nullptr) << "another file";
  auto running = workspace.launch({.processIdentifier = 5002, .bundleIdentifier = "fyrlogo.desktop", .bundleURL = listed});
  workspace.launch({.processIdentifier = 5003, .bundleIdentifier = "unlisted.desktop", .bundleURL = unlisted});
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, listed.string(), false), running);
  // The link's own name is not the id; the lookup gets to the listed entry by following it.
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, (f.folder / "linked.desktop").string(), false), running);
  // Id and file both match the running program here. What is missing is the entry in the desktop's
  // list.
  EXPECT_EQ(LauncherLookups::runningApplication(workspace, unlisted.string(), true), nullptr);
  EXPECT_NE(other, running);
}

TEST(LauncherLookupsTests, SameFileAndContainingFolder) {
  Files f;
  std::string file = (f.folder / "notes.txt").string();
  std::ofstream(file) << "x";
  // A second name for the same file on disk, unlike the symbolic link, which is a file of its own.
  fs::create_hard_link(file, f.folder / "hard.txt");
  fs::create_symlink(file, f.folder / "soft.txt");
  std::string app = f.bundle("Editor.app", infoPlist("<string>org.example.editor</string>"));
  EXPECT_TRUE(LauncherLookups::isSameFile(file, (f.folder / "hard.txt").string()));
  EXPECT_FALSE(LauncherLookups::isSameFile(file, (f.folder / "soft.txt").string()));  // the link itself
  // A path that does not exist gives false, not an error.
  EXPECT_FALSE(LauncherLookups::isSameFile(file, (f.folder / "gone.txt").string()));

  // Needed for its controller and loop only: containingFolder() answers through a callback.
  Catalog c;
  std::vector<std::string> answers;
  // Three routes to one answer: a folder stands for itself, a file gives its parent, and a bundle
  // counts as a file although it is a directory.
  for (const auto& path : {f.folder.string(), file, app}) {
    c.controller->containingFolder(path, [&](std::string folder) { answers.push_back(std::move(folder)); });
  }
  EXPECT_TRUE(c.waitFor([&] { return answers.size() == 3; }));
  // The answers also come in the order of the questions, but all three are alike, so only their
  // number and value are checked.
  EXPECT_EQ(answers, (std::vector<std::string>{f.folder.string(), f.folder.string(), f.folder.string()}));
}

}  // namespace
}  // namespace kivo
