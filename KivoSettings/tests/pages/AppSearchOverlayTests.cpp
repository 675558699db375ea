/*
 * Opens the app search settings page in a test window with a scripted Kivo behind it, and checks
 * what the page lists and what it sends. Installed apps come from a replaced scan and stored
 * choices from the scripted reply; the page merges the two into rows, and the search narrows them.
 * An edit travels back as one message holding the whole preference value, and the fixture stores
 * that value so that later replies agree with it. The scan hook is shared by the whole process, so
 * it has to be replaced before the window is made and put back after the window is gone.
 */
#include "KivoSettings/pages/AppSearchOverlay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "KivoSettings/tests/pages/SheetAnswers.h"
#include "platform/graphics/SymbolImage.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/Alert.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// Paths are the keys of the preferences and the tail of the row identifiers. Old Thing, Gone and
// zed are absent from typicalApps(), which is what makes them missing apps in the tests below.
const std::string calendar = "/usr/share/applications/org.gnome.Calendar.desktop";
const std::string mail = "/Applications/Mail.app";
const std::string notes = "/Applications/Notes.app";
const std::string safari = "/Applications/Safari.app";
const std::string terminal = "/usr/share/applications/org.gnome.Terminal.desktop";
const std::string oldThing = "/Applications/Old Thing.app";
const std::string gone = "/Applications/Gone.app";
const std::string zed = "/usr/share/applications/zed.desktop";

// The scan finds these apps instead of the machine's, for as long as the fixture lives.
struct CatalogStandIn {
  // The scan works on a copy taken in the constructor, so changing this list afterwards does not
  // change what the scan finds.
  std::vector<AppEntry> apps;
  // Atomic because the scan runs on another thread than the test, and shared so that the scan
  // function keeps the counter alive by itself.
  std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
  // A plain value that the scan writes before it raises the counter. Seeing the new count through
  // the atomic therefore makes the id readable too; reading it earlier would be a data race.
  std::shared_ptr<std::thread::id> scannedOn = std::make_shared<std::thread::id>();
  // Initialised before the constructor's body runs, so it holds the catalog as it was before the
  // replacement.
  AppScan::Catalog saved = AppScan::catalog();

  explicit CatalogStandIn(std::vector<AppEntry> list) : apps(std::move(list)) {
    // Everything is captured by value and nothing through this, because the function runs on the
    // scan's thread and must not reach into the fixture.
    AppScan::catalog() = [apps = apps, scans = scans, on = scannedOn](platform::Workspace&) {
      *on = std::this_thread::get_id();
      ++*scans;
      return apps;
    };
  }
  ~CatalogStandIn() { AppScan::catalog() = saved; }
};

// Listed in name order, which is also how the page shows them when no preference applies.
std::vector<AppEntry> typicalApps() {
  return {AppEntry("Calendar", calendar), AppEntry("Mail", mail), AppEntry("Notes", notes),
          AppEntry("Safari", safari), AppEntry("Terminal", terminal)};
}

// Each entry stands for one case: Mail is off without an alias, Notes and Terminal are on with
// one, Old Thing and zed are missing with an alias, Gone is missing without one. Calendar and
// Safari have no entry, which counts as on. Terminal's alias contains "Safe" so that a search for
// "saf" finds it beside Safari.
AppPreferences typicalPreferences() {
  AppPreferences preferences;
  preferences.set({false, ""}, mail);
  preferences.set({true, "jot"}, notes);
  preferences.set({true, "shell Safe"}, terminal);
  preferences.set({true, "old"}, oldThing);
  preferences.set({false, ""}, gone);
  preferences.set({true, "z"}, zed);
  return preferences;
}

// Kivo with app search on and the typical preferences, over the typical apps.
struct AppSearchFixture : CatalogStandIn, testing::PageWindowFixture {
  // The reply to each message while answers is true. Tests change it before opening the page to
  // set the first reply, or hand a changed copy straight to apply().
  SettingsReply status;
  // When false, each message gets no reply at all, which is different from a reply with app search
  // switched off.
  bool answers = true;

  // CatalogStandIn is the first base on purpose: the window makes the page, and the page starts
  // its scan, so the catalog must already be replaced by then. Destruction runs the other way
  // round, and the catalog returns only after the window's fixture is gone.
  explicit AppSearchFixture(std::vector<AppEntry> list = typicalApps()) : CatalogStandIn(std::move(list)) {
    status.isEnabled = true;
    status.appPreferences = typicalPreferences();
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      // Stores the edit before replying, so this reply and the later ones carry the value just
      // sent.
      if (message == Message::setAppSearchPreferences) status.appPreferences = request.appPreferences;
      return status;
    });
  }
  AppSearchOverlay* page() { return open<AppSearchOverlay>(KivoModule::appSearch); }
  std::vector<std::string> listedPaths(AppSearchOverlay& page) const {
    std::vector<std::string> out;
    for (const auto& app : page.order()) out.push_back(app.path);
    return out;
  }
  // Builds a new list at each call, so a reference into the result lasts for one statement; a test
  // that needs it longer keeps a copy. Each such request must carry preferences, as they are
  // dereferenced unchecked.
  std::vector<AppPreferences> sent() const {
    std::vector<AppPreferences> out;
    for (const auto& request : requestsOf(Message::setAppSearchPreferences)) out.push_back(*request.appPreferences);
    return out;
  }
  // Sets the text and reports the change directly, without key events. The list is rebuilt each
  // time, so searching for an empty text doubles as a plain reload.
  void search(AppSearchOverlay& page, const std::string& text) {
    page.searchField().setStringValue(text);
    page.searchChanged();
  }
  // Presses the button of that title on the sheet on show.
  void answerSheet(const std::string& title) { ASSERT_TRUE(testing::answerSheet(*window, title)) << title; }
  // Belongs to the sheet now on show, so it has to be fetched again for each new sheet. Null when
  // there is no sheet or when the element found is no text field.
  platform::TextField* sheetField() {
    auto* sheet = window->attachedSheet();
    if (!sheet) return nullptr;
    return dynamic_cast<platform::TextField*>(
        testing::findElement(*sheet->contentView(), std::string(AppSearchOverlay::baseIdentifier) + ".aliasField"));
  }
  // The table selects by index, so the path is turned into its place in the current order: with
  // the typical list Old Thing is row 5. The path must be listed when this is called, because
  // listedApp() is dereferenced.
  void selectRowOf(AppSearchOverlay& page, const std::string& path) {
    auto at = std::find(page.order().begin(), page.order().end(), *page.listedApp(path));
    ASSERT_NE(at, page.order().end());
    page.tableView().selectRowIndexes({static_cast<int>(at - page.order().begin())}, false);
  }
};

TEST(AppSearchOverlayTests, TheInstalledAppsAreTheDesktopsEntriesInNameOrder) {
  // No page fixture here, so the test starts the simulated platform itself and stops it at the
  // end.
  platform::SystemPlatform::startSimulated();
  auto& workspace = dynamic_cast<platform::SimulatedWorkspace&>(platform::SystemPlatform::get<platform::Workspace>());
  workspace.addApplication({"org.example.App10.desktop", "/usr/share/applications/org.example.App10.desktop", "App 10"});
  workspace.addApplication({"org.example.app2.desktop", "/usr/share/applications/org.example.app2.desktop", "app 2"});
  workspace.addApplication({"org.example.Zeta.desktop", "/usr/share/applications/org.example.Zeta.desktop", "Zeta"});
  workspace.addApplication({"org.example.Alpha.desktop", "/usr/share/applications/org.example.Alpha.desktop", "alpha"});
  // An entry without a name is no app Kivo offers.
  workspace.addApplication({"org.example.Nameless.desktop", "/usr/share/applications/org.example.Nameless.desktop", ""});
  // An app folder of the fixture's with one bundle: the scan reads the folders it is given,
  // never the machine's.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kivo-appscan-" + std::to_string(::getpid()));
  // An empty folder with the .app suffix is enough to count as an app, and its name comes from the
  // folder's. The process id in the parent's name keeps test runs at the same time apart.
  std::filesystem::create_directories(folder / "beta.app");
  std::vector<std::string> names, paths;
  // Both lists are filled in step, so paths[3] belongs to names[3].
  for (const auto& app : AppScan::installedApps(workspace, {folder.string()})) {
    names.push_back(app.name);
    paths.push_back(app.path);
  }
  // Case aside, and numbers by their value, as the file manager sorts.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "app 2", "App 10", "beta", "Zeta"}));
  // Beta lands between entries of the workspace, which shows that bundles from folders and desktop
  // entries are sorted together and not one group after the other.
  EXPECT_EQ(paths[3], (folder / "beta.app").string());
  std::filesystem::remove_all(folder);
  platform::SystemPlatform::stop();
}

TEST(AppSearchOverlayTests, ThePageAndItsScanAreMadeWithTheWindow) {
  AppSearchFixture f;
  // Fetched before anything opens the page, to show that opening later returns this same object.
  auto* made = dynamic_cast<AppSearchOverlay*>(f.window->featurePage(KivoModule::appSearch));
  ASSERT_NE(made, nullptr) << "made with the Features tab, before any opening";
  EXPECT_FALSE(f.shows(KivoModule::appSearch));
  auto* page = f.page();
  ASSERT_EQ(page, made);
  EXPECT_EQ(f.scans->load(), 1);
  EXPECT_NE(*f.scannedOn, std::this_thread::get_id()) << "the scan runs on its own queue";
  EXPECT_EQ(page->apps().size(), 5u);
  // The list is taken once; later applies do not scan again.
  page->apply(f.status, false);
  // Opening again asks Kivo for the status once more but keeps the app list, so the scan count
  // stays at 1.
  f.window->openFeaturePage(KivoModule::appSearch);
  EXPECT_EQ(f.scans->load(), 1);
  EXPECT_EQ(f.channel->messages().back(), Message::appSearchStatus);
}

TEST(AppSearchOverlayTests, AnEmptyFirstListIsLookedForAgainAtEachApply) {
  AppSearchFixture f(std::vector<AppEntry>{});
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->apps().empty());
  AppScan::catalog() = [](platform::Workspace&) { return std::vector<AppEntry>{AppEntry("Safari", safari)}; };
  page->apply(f.status, false);
  EXPECT_EQ(page->apps().size(), 1u);
  // Every other app with an alias is missing now.
  EXPECT_EQ(f.listedPaths(*page), (std::vector<std::string>{safari, notes, oldThing, terminal, zed}));
  EXPECT_EQ(page->order()[3].name, "org.gnome.Terminal");
}

TEST(AppSearchOverlayTests, RowsListEnabledThenSwitchedOffThenMissingAppsAndTheSearchFilters) {
  AppSearchFixture f;
  // Icons are looked up once per installed app, however often the rows are filled.
  std::map<std::string, int> lookups;
  auto* made = dynamic_cast<AppSearchOverlay*>(f.window->featurePage(KivoModule::appSearch));
  ASSERT_NE(made, nullptr);
  // Put in place before the page is opened, so that the rows shown from here on are filled through
  // the counting function.
  made->lookUpIcon = [&](const std::string& path) {
    ++lookups[path];
    platform::SymbolConfiguration look;
    look.pointSize = 20;
    look.color = platform::Color::sRGB(0.2, 0.45, 0.85, 1);
    return platform::SymbolImage::named("puzzlepiece.extension", look);
  };
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isAnswered());
  // Gone.app is only switched off: without an alias a missing app is not listed.
  EXPECT_EQ(f.listedPaths(*page), (std::vector<std::string>{calendar, notes, safari, terminal, mail, oldThing, zed}));
  // No scan entry names a missing app, so its name is taken from the file name: "Old Thing.app"
  // becomes "Old Thing".
  EXPECT_EQ(page->order()[5], (AppSearchOverlay::ListedApp{oldThing, "Old Thing", true}));
  EXPECT_EQ(page->order()[6].name, "zed") << "a missing desktop entry is named without its suffix";
  EXPECT_TRUE(page->restoreButton().isEnabled());
  EXPECT_TRUE(page->emptyLabel().isHidden());

  // How each row shows its app.
  struct Row {
    std::string path;
    std::string alias;
    bool switchShown;
    bool switchOn;
    bool badgeShown;
  };
  // Calendar has no stored entry and still shows as on. Old Thing's switch is hidden, not switched
  // off or disabled, and the badge is shown instead; the paler name colour goes with the badge.
  for (const Row& row : std::vector<Row>{{calendar, "", true, true, false},
                                         {notes, "jot", true, true, false},
                                         {mail, "", true, false, false},
                                         {oldThing, "old", false, true, true}}) {
    auto* view = page->visibleRowView(row.path);
    ASSERT_NE(view, nullptr) << row.path;
    EXPECT_EQ(view->alias().stringValue(), row.alias) << row.path;
    EXPECT_EQ(!view->toggle().isHidden(), row.switchShown) << row.path;
    EXPECT_EQ(view->toggle().isOn(), row.switchOn) << row.path;
    EXPECT_TRUE(view->toggle().isEnabled()) << row.path;
    EXPECT_EQ(!view->badge().isHidden(), row.badgeShown) << row.path;
    // The tests find a row's switch by this identifier, the fixed prefix followed by the app's
    // path.
    EXPECT_EQ(view->toggle().identifier(), "kivo.appSearchOverlay.switch." + row.path);
    EXPECT_EQ(view->name().textColor(), row.badgeShown ? platform::DynamicColor::secondaryLabel()
                                                       : platform::DynamicColor::label());
  }
  EXPECT_EQ(page->visibleRowView(oldThing)->badge().accessibilityLabel(), AppSearchOverlay::missingText);
  f.render("page-app-search-typical");
  {
    // The missing app's badge is the red triangle, centred across the switch's trailing edge.
    f.window->layoutIfNeeded();
    auto image = platform::HeadlessDisplay::snapshot(*f.window);
    ASSERT_TRUE(image);
    platform::Button& badge = page->visibleRowView(oldThing)->badge();
    platform::Rect drawn = badge.convertRectToView(badge.bounds(), nullptr);
    // View coordinates run upwards from the bottom and image rows downwards from the top, so the y
    // value is scaled and then flipped. With a scale of 2, an image 800 pixels high and a y of 97,
    // the row is 800 - 1 - 194 = 605. The sample lies three points left of and below the badge's
    // centre.
    auto pixel = image->pixel(static_cast<int>((drawn.midX() - 3) * image->scale()),
                              image->pixelHeight() - 1 - static_cast<int>((drawn.midY() - 3) * image->scale()));
    EXPECT_GT(pixel.red, 180);
    EXPECT_LT(pixel.green, 100);
  }

  // The search: trimmed, lowercased, a plain substring of the name or of the alias.
  struct Case {
    std::string text;
    std::vector<std::string> listed;
  };
  // "  SAF\t" becomes "saf" and matches Safari by name and Terminal by its alias "shell Safe".
  // "JOT" matches Notes by alias alone. The matches keep the order of the full list.
  for (const Case& c : std::vector<Case>{{"  SAF\t", {safari, terminal}},
                                         {"e", {calendar, notes, terminal, zed}},
                                         {"JOT", {notes}},
                                         {"z", {zed}},
                                         {"nothing like it", {}},
                                         {"", {calendar, notes, safari, terminal, mail, oldThing, zed}}}) {
    f.search(*page, c.text);
    EXPECT_EQ(f.listedPaths(*page), c.listed) << "search " << c.text;
    EXPECT_EQ(page->tableView().numberOfRows(), static_cast<int>(c.listed.size()));
    // The label and the list take turns: one of them is hidden exactly when the other shows.
    EXPECT_EQ(page->emptyLabel().isHidden(), !c.listed.empty()) << c.text;
    EXPECT_EQ(page->scrollView().isHidden(), c.listed.empty()) << c.text;
    for (const auto& [path, count] : lookups) EXPECT_EQ(count, 1) << path;
    if (c.listed.empty()) {
      EXPECT_EQ(page->emptyLabel().stringValue(), "No apps match your search.");
      f.render("page-app-search-no-match");
    }
  }
}

TEST(AppSearchOverlayTests, SwitchesSendTheWholeValueAndRowsStayUntilTheNextReload) {
  AppSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Looks the switch up afresh for each press and works it through accessibility, so the page's
  // own action runs. A failed ASSERT in here leaves the lambda alone, and the test goes on.
  auto press = [&](const std::string& path) {
    auto* element = f.element("kivo.appSearchOverlay.switch." + path);
    ASSERT_NE(element, nullptr) << path;
    EXPECT_TRUE(element->accessibilityPerformPress());
  };
  // Off: the alias stays in the value but leaves the row; the row keeps its place.
  press(notes);
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].preference(notes), (AppPreference{false, "jot"}));
  EXPECT_EQ(sent[0].preference(mail), (AppPreference{false, ""})) << "the whole value goes out";
  EXPECT_EQ(page->visibleRowView(notes)->alias().stringValue(), "");
  // Notes is off now but still stands among the enabled apps, since a press does not reorder the
  // rows.
  EXPECT_EQ(f.listedPaths(*page)[1], notes);
  // On again: the alias is back.
  press(notes);
  EXPECT_EQ(f.sent().back().preference(notes), (AppPreference{true, "jot"}));
  EXPECT_EQ(page->visibleRowView(notes)->alias().stringValue(), "jot");
  // An app without alias switched back on leaves the value altogether.
  press(mail);
  // On without an alias is the default, and defaults are not stored: Mail's entry disappears
  // instead of turning into an enabled one.
  EXPECT_FALSE(f.sent().back().stored().contains(mail));
  press(safari);
  EXPECT_EQ(f.sent().back().preference(safari), (AppPreference{false, ""}));
  EXPECT_EQ(f.listedPaths(*page)[2], safari) << "no reload yet";
  f.search(*page, "");
  // The reload sorts by the new state: Mail has moved up to the enabled apps and Safari has gone
  // down to the switched-off ones, ahead of the missing apps.
  EXPECT_EQ(f.listedPaths(*page), (std::vector<std::string>{calendar, mail, notes, terminal, safari, oldThing, zed}));
  // A sender that is no row switch changes nothing.
  SquareSwitch stray;
  stray.setIdentifier("kivo.somethingElse." + calendar);
  page->toggled(stray);
  // The four are the real presses above: Notes twice, Mail and Safari.
  EXPECT_EQ(f.sent().size(), 4u);
  // Kivo's reply is not shown: the page keeps the edit.
  EXPECT_EQ(page->preferences(), f.sent().back());
}

TEST(AppSearchOverlayTests, WithoutAnAnswerTheListShowsButNothingActs) {
  AppSearchFixture f;
  // Set before the page opens, so that the opening itself goes unanswered.
  f.answers = false;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::appSearch)) << "app search opens without an answer";
  EXPECT_FALSE(page->isAnswered());
  // Without preferences there are no aliases, hence no missing apps to list, and Mail counts as on
  // like the rest.
  EXPECT_EQ(f.listedPaths(*page), (std::vector<std::string>{calendar, mail, notes, safari, terminal}));
  for (const auto& path : f.listedPaths(*page)) {
    auto* row = page->visibleRowView(path);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->toggle().isEnabled());
    EXPECT_TRUE(row->toggle().isOn());
    EXPECT_FALSE(row->name().isEnabled());
    EXPECT_EQ(row->alias().stringValue(), "");
  }
  EXPECT_FALSE(page->restoreButton().isEnabled());
  // No row takes the selection, and Return and Delete do nothing.
  platform::displayOptions().fullKeyboardAccess = true;
  f.window->makeFirstResponder(&page->tableView());
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(page->tableView().selectedRow(), -1);
  // Called directly because no row can be selected. Row 0 exists, so it is the lack of an answer
  // and not the index that keeps the alias sheet away.
  page->openAliasSheet(0);
  page->deleteRow(0);
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  // The search still filters.
  f.search(*page, "mai");
  EXPECT_EQ(f.listedPaths(*page), (std::vector<std::string>{mail}));
  f.search(*page, "");
  f.render("page-app-search-unanswered");

  // App search off counts as no answer; nothing went out.
  f.answers = true;
  // The reply still carries preferences, but with app search off the page must not act on them.
  f.status.isEnabled = false;
  page->apply(f.status, true);
  EXPECT_FALSE(page->isAnswered());
  EXPECT_FALSE(f.channel->sentAny(Message::setAppSearchPreferences));
}

TEST(AppSearchOverlayTests, TheAliasSheetEditsAndRemoves) {
  AppSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Return goes to whatever has the keyboard, so the table has to be made first responder after
  // the row is selected.
  auto openSheetFor = [&](const std::string& path) {
    f.selectRowOf(*page, path);
    f.window->makeFirstResponder(&page->tableView());
    f.key(platform::KeyCode::returnKey, "\r");
  };
  // An installed app: the field holds the alias, trimmed on Done.
  openSheetFor(notes);
  auto* field = f.sheetField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->stringValue(), "jot");
  EXPECT_EQ(field->placeholderString(), "None");
  field->setStringValue("  Jot Down\t");
  f.answerSheet("Done");
  EXPECT_EQ(f.sent().back().preference(notes), (AppPreference{true, "Jot Down"}));
  // Taken after the last edit, so that the next step can show that no further message went out.
  std::size_t count = f.sent().size();

  // Unchanged sends nothing.
  openSheetFor(notes);
  ASSERT_NE(f.sheetField(), nullptr);
  f.answerSheet("Done");
  EXPECT_EQ(f.sent().size(), count);

  // Only spaces on an enabled app remove its entry.
  openSheetFor(notes);
  f.sheetField()->setStringValue("   ");
  f.answerSheet("Done");
  // An empty alias on an enabled app is the default again, so nothing is left to store. Notes
  // itself stays listed because it is installed.
  EXPECT_FALSE(f.sent().back().stored().contains(notes));

  // A missing app: a new alias is kept, "Delete" or an empty alias removes the app.
  openSheetFor(oldThing);
  f.sheetField()->setStringValue("older");
  f.answerSheet("Done");
  EXPECT_EQ(f.sent().back().preference(oldThing).alias, "older");
  openSheetFor(oldThing);
  f.answerSheet("Delete");
  EXPECT_FALSE(f.sent().back().stored().contains(oldThing));
  // For a missing app the stored alias is the reason for its row, so removing the entry removes
  // the row too.
  EXPECT_FALSE(page->listedApp(oldThing).has_value());
  openSheetFor(zed);
  f.sheetField()->setStringValue(" ");
  f.answerSheet("Done");
  EXPECT_FALSE(f.sent().back().stored().contains(zed));

  // A sheet whose app changed under it leaves everything as it is.
  count = f.sent().size();
  openSheetFor(safari);
  f.sheetField()->setStringValue("browser");
  // The fixture has stored the edits made so far, so Safari's new entry is the one difference
  // between this copy and what the page holds.
  auto changed = f.status;
  changed.appPreferences->set({false, ""}, safari);
  // Arrives while the sheet is still up. Done then finds another preference than the one the sheet
  // was opened on and drops "browser" instead of overwriting the newer choice.
  page->apply(changed, false);
  f.answerSheet("Done");
  EXPECT_EQ(f.sent().size(), count);
  EXPECT_EQ(page->preferences().preference(safari), (AppPreference{false, ""}));
}

TEST(AppSearchOverlayTests, DeleteRemovesOnlyMissingAppsAndTheSelectionStaysInPlace) {
  AppSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  f.window->makeFirstResponder(&page->tableView());
  // On an installed app the key does nothing.
  f.selectRowOf(*page, safari);
  f.key(platform::KeyCode::deleteKey, "\x7f");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);

  f.selectRowOf(*page, oldThing);
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.answerSheet("Cancel");
  EXPECT_TRUE(page->listedApp(oldThing).has_value());
  // No row is selected again here: after Cancel the selection and the keyboard are still on Old
  // Thing.
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.answerSheet("Delete");
  EXPECT_FALSE(f.sent().back().stored().contains(oldThing));
  // The selection moves to the app now in that place.
  EXPECT_EQ(page->selected(), zed);
  // Old Thing was row 5 and zed row 6; with one row gone, zed has moved up to 5.
  EXPECT_EQ(page->tableView().selectedRow(), 5);

  // The last row gone, the keyboard goes to the search field.
  f.search(*page, "zed");
  f.selectRowOf(*page, zed);
  f.window->makeFirstResponder(&page->tableView());
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.answerSheet("Delete");
  EXPECT_TRUE(page->order().empty());
  EXPECT_TRUE(f.tabTo("kivo.appSearchOverlay.search", 1)) << "the search field has the keyboard";
}

TEST(AppSearchOverlayTests, ASelectionHiddenByTheSearchComesBack) {
  AppSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  f.selectRowOf(*page, terminal);
  EXPECT_EQ(page->selected(), terminal);
  f.search(*page, "cal");
  EXPECT_EQ(page->tableView().selectedRow(), -1);
  // The page remembers the selected path apart from the table's row. That is why the table can
  // have no selection while the page still knows which app to select again.
  EXPECT_EQ(page->selected(), terminal);
  f.search(*page, "");
  EXPECT_EQ(page->tableView().selectedRow(), 3);

  // A selected missing app that Kivo then drops is no longer selected.
  f.selectRowOf(*page, zed);
  auto answered = f.status;
  // With the default preference in place of its alias, nothing is left to list zed for.
  answered.appPreferences->set({}, zed);
  page->apply(answered, false);
  EXPECT_EQ(page->selected(), std::nullopt);
  // An opening forgets the selection.
  f.selectRowOf(*page, safari);
  // True marks the apply as an opening of the page, false as an update of a page already open.
  // Safari is still listed here, so it is the opening that clears the selection.
  page->apply(f.status, true);
  EXPECT_EQ(page->selected(), std::nullopt);
}

TEST(AppSearchOverlayTests, RestoreDefaultsAsksAndClearsEveryChoice) {
  AppSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->restoreButton().sendAction());
  f.answerSheet("Cancel");
  // Cancel sends nothing; the message goes out when the sheet is confirmed.
  EXPECT_TRUE(f.sent().empty());
  EXPECT_TRUE(page->restoreButton().sendAction());
  auto* sheet = f.window->attachedSheet();
  ASSERT_NE(sheet, nullptr);
  f.answerSheet("Restore Defaults");
  ASSERT_EQ(f.sent().size(), 1u);
  // One empty value replaces the whole set, instead of one message for each app.
  EXPECT_TRUE(f.sent()[0].isEmpty());
  EXPECT_FALSE(page->restoreButton().isEnabled());
  // Back to plain name order: Mail is on again, and the missing apps went with their aliases.
  EXPECT_EQ(f.listedPaths(*page), (std::vector<std::string>{calendar, mail, notes, safari, terminal}));
}

TEST(AppSearchOverlayTests, TheBadgeExplainsInOnePopoverAtATime) {
  AppSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  auto* first = page->visibleRowView(oldThing);
  auto* second = page->visibleRowView(zed);
  ASSERT_TRUE(first && second);
  first->badge().performClick();
  // Kept so that the first popover can still be asked about, and told from its successor, once the
  // page has moved on to the second.
  auto shown = page->badgePopover();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isShown());
  second->badge().performClick();
  EXPECT_FALSE(shown->isShown()) << "the first popover closed";
  ASSERT_NE(page->badgePopover(), nullptr);
  EXPECT_NE(page->badgePopover(), shown);
  EXPECT_TRUE(page->badgePopover()->isShown());
  page->badgePopover()->close();
}

TEST(AppSearchOverlayTests, KeyboardAloneReachesEveryControl) {
  AppSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.tabTo("kivo.appSearchOverlay.search"));
  // Typed as a key event, so the field itself reports the change, unlike in search(). The letter
  // matches Notes and Old Thing by name.
  f.window->sendEvent(platform::Event::keyDown(0, "o"));
  EXPECT_EQ(f.listedPaths(*page), (std::vector<std::string>{notes, oldThing}));
  // Into the list: arrows select, Return opens the sheet, Return there is Done.
  ASSERT_TRUE(f.tabTo("kivo.appSearchOverlay.row"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(page->selected(), notes);
  f.key(platform::KeyCode::returnKey, "\r");
  auto* sheet = f.window->attachedSheet();
  ASSERT_NE(sheet, nullptr);
  auto* field = f.sheetField();
  ASSERT_NE(field, nullptr);
  // Selects the old alias so that typing replaces it; otherwise the letters would be added to
  // "jot".
  field->selectText();
  // The keys go to the sheet's window, as the sheet has the keyboard while it is up.
  for (const char* c : {"p", "a", "d"}) sheet->sendEvent(platform::Event::keyDown(0, c));
  sheet->sendEvent(platform::Event::keyDown(platform::KeyCode::returnKey, "\r"));
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  // Notes stays listed under the search "o" although its alias has lost the letter, because its
  // name still matches. The next Return therefore opens the same row.
  EXPECT_EQ(f.sent().back().preference(notes).alias, "pad");
  // Escape in the field ends the sheet as Done does.
  f.key(platform::KeyCode::returnKey, "\r");
  sheet = f.window->attachedSheet();
  ASSERT_NE(sheet, nullptr);
  f.sheetField()->selectText();
  for (const char* c : {"e", "s", "c"}) sheet->sendEvent(platform::Event::keyDown(0, c));
  sheet->sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  EXPECT_EQ(f.sent().back().preference(notes).alias, "esc");
  // A row's switch, with Space.
  ASSERT_TRUE(f.tabTo("kivo.appSearchOverlay.switch." + notes));
  f.key(platform::KeyCode::space, " ");
  EXPECT_EQ(f.sent().back().preference(notes), (AppPreference{false, "esc"}));
  // Restore Defaults and Done.
  ASSERT_TRUE(f.tabTo("kivo.appSearchOverlay.restore"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  f.window->attachedSheet()->sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  ASSERT_TRUE(f.tabTo("kivo.appSearchOverlay.done"));
  f.key(platform::KeyCode::escape, "\x1b");
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::appSearch));
}

TEST(AppSearchOverlayTests, AnOverfullListWithLongNamesAndAliases) {
  std::vector<AppEntry> many;
  // Numbers divisible by three get the long name, so App0 is long and App1 is short, and both
  // kinds of row appear in one list.
  for (int i = 0; i < 40; ++i) {
    std::string name = i % 3 == 0 ? "An application whose name goes on well past the width of its row " + std::to_string(i)
                                   : "App " + std::to_string(i);
    many.emplace_back(name, "/Applications/App" + std::to_string(i) + ".app");
  }
  AppSearchFixture f(many);
  // Set before the page opens, so the first reply already holds it. App0 now has both a long name
  // and a long alias, the tightest case for the row's layout.
  f.status.appPreferences->set({true, "a long alias that a person typed in to find it"}, "/Applications/App0.app");
  f.status.appPreferences->set({true, "short"}, "/Applications/App1.app");
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // None of the typical apps is installed here, so Notes, Terminal, Old Thing and zed are listed
  // for their aliases. Mail and Gone have none and are left out.
  EXPECT_EQ(page->order().size(), 40u + 4u) << "and the four missing apps with an alias";
  auto* row = page->visibleRowView("/Applications/App0.app");
  ASSERT_NE(row, nullptr);
  // The name gives way to the alias but keeps some room; neither runs into the other.
  EXPECT_LE(row->name().frame().maxX(), row->alias().frame().minX());
  EXPECT_GE(row->name().frame().width(), 60);
  // The switch sits inside a container, so the container's frame is compared with the alias; the
  // switch's own frame is relative to that container.
  EXPECT_LE(row->alias().frame().maxX(), row->toggle().superview()->frame().minX());
  f.render("page-app-search-overfull");
}

}  // namespace
}  // namespace kivo
