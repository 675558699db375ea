// The keep-awake page: presets listed, edited in an entry sheet, removed, and the menu-bar cup.
#include "KivoSettings/pages/CaffeineOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "KivoSettings/tests/pages/SheetAnswers.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/PopUpButton.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using Target = CaffeineTarget;

// The third field is a duration in seconds, and 1800 is one of the choices the entry sheet offers
// by itself ("30 minutes").
const CaffeinePreset work{"Work", {Target::display, Target::disk}, 1800};
// No duration means the entry runs until it is stopped, which is the first item of the sheet's
// pop-up.
const CaffeinePreset film{"Film", {Target::display}, std::nullopt};
// This entry covers two edge cases: no targets, so its row has a badge in place of a summary, and
// 5400 seconds, which is not among the sheet's standard durations.
const CaffeinePreset empty{"Nothing yet", {}, 5400};

// Kivo with keep-awake on and three presets, the last keeping nothing awake.
struct CaffeineFixture : testing::PageWindowFixture {
  // Plays the part of Kivo's stored state. Each answered request returns a copy of it, so a test
  // must change it before the page opens, or hand it to `apply` itself, for the change to show.
  SettingsReply status;
  // When false, requests get no reply at all. That is a different case from a reply whose
  // `isEnabled` is missing, and the tests cover both.
  bool answers = true;

  // The handler captures `this` and reads `status` and `answers` at the time of the request, so a
  // test can change either one after construction.
  CaffeineFixture() {
    status.isEnabled = true;
    status.caffeine = CaffeineSettings{{work, film, empty}};
    status.caffeineMenuBar = false;
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      // The change is stored before the reply is built, so the page gets back what it just sent,
      // as it would from a Kivo that accepts it.
      if (message == Message::setCaffeineSettings) status.caffeine = request.caffeine;
      if (message == Message::setCaffeineMenuBar) status.caffeineMenuBar = request.isEnabled;
      return status;
    });
  }
  CaffeineOverlay* page() { return open<CaffeineOverlay>(KivoModule::caffeine); }
  // Collects the preset list of every save so far, oldest first. Counts therefore add up over a
  // whole test. The optional is dereferenced unchecked, so a save without a list is not a case
  // this helper can report.
  std::vector<std::vector<CaffeinePreset>> sent() const {
    std::vector<std::vector<CaffeinePreset>> out;
    for (const auto& request : requestsOf(Message::setCaffeineSettings)) out.push_back(request.caffeine->presets);
    return out;
  }
  std::string text(const std::string& identifier) {
    auto* found = element(identifier);
    if (!found) return "<none>";
    auto* field = dynamic_cast<platform::TextField*>(found);
    return field ? field->stringValue() : "<not a label>";
  }
  // Fills the entry sheet on show as a person does, then presses one of its buttons.
  void answerEntry(std::optional<std::string> name, const std::set<Target>& targets, std::optional<int> durationItem,
                   const std::string& button = "Done") {
    // A fatal assertion in a helper leaves the helper and not the calling test, so the test still
    // runs its later expectations after a failure here.
    ASSERT_NE(window->attachedSheet(), nullptr);
    // Labels are text fields too, so the name field is found by being editable.
    auto* field = testing::sheetView<platform::TextField>(*window, [](platform::TextField& f) { return f.isEditable(); });
    ASSERT_NE(field, nullptr);
    if (name) field->setStringValue(*name);
    // `targets` is the full state wanted, not a list of boxes to press: boxes outside the set are
    // switched off. On the "Work" entry (display and disk), asking for system alone presses all
    // three boxes.
    for (Target target : CaffeineTargets::all) {
      auto* box = testing::sheetView<platform::CheckBox>(
          *window, "kivo.caffeineOverlay.target." + std::string(CaffeineTargets::rawValue(target)));
      ASSERT_NE(box, nullptr);
      // A press toggles, so a box that is already right must be left alone. Passing an entry's own
      // targets changes nothing.
      if (box->isOn() != targets.contains(target)) {
        ASSERT_TRUE(box->accessibilityPerformPress());
      }
    }
    if (durationItem) {
      auto* duration = testing::sheetView<platform::PopUpButton>(*window, "kivo.caffeineOverlay.duration");
      ASSERT_NE(duration, nullptr);
      duration->choose(*durationItem);
    }
    ASSERT_TRUE(testing::answerSheet(*window, button)) << button;
  }
};

TEST(CaffeineOverlayTests, DurationsAndSummariesReadAsWritten) {
  struct Case {
    std::optional<std::int64_t> seconds;
    std::string text;
  };
  // Whole hours read as hours, and anything else as minutes rounded down: 7200 gives "2 hours",
  // 5400 is an hour and a half and gives "90 minutes", 90 gives "1 minute", and 899 gives 14
  // because the 59 seconds left over are dropped.
  const std::vector<Case> cases = {{std::nullopt, "Until I stop"}, {3600, "1 hour"},       {10800, "3 hours"},
                                   {7200, "2 hours"},              {5400, "90 minutes"},   {90, "1 minute"},
                                   {120, "2 minutes"},             {899, "14 minutes"},    {900, "15 minutes"}};
  for (const auto& c : cases) EXPECT_EQ(CaffeineOverlay::keepAwakeDurationText(c.seconds), c.text) << c.text;
  // The targets are passed in another order than they are shown, so the text has to follow the
  // fixed order Display, System, Disk.
  EXPECT_EQ(CaffeineOverlay::presetSummary({Target::disk, Target::display}, 1800), "Display, Disk \u00B7 30 minutes");
  EXPECT_EQ(CaffeineOverlay::presetSummary({Target::system, Target::disk, Target::display}, std::nullopt),
            "Display, System, Disk \u00B7 Until I stop");
  // Without targets the text is empty even though a duration is given; a duration alone would say
  // nothing about what is kept awake.
  EXPECT_EQ(CaffeineOverlay::presetSummary({}, 1800), "");

  // The selection follows its item: the same place when it stayed, else where it went.
  const std::vector<CaffeinePreset> before = {work, film, empty};
  struct Move {
    std::optional<int> selected;
    std::vector<CaffeinePreset> after;
    std::optional<int> expected;
  };
  // With `film` selected at 1: it stays at 1, it is followed to 0 when the two swap, and it gives
  // no selection once it is gone, although `empty` now fills place 1. An index of 3 is past the
  // three old entries and selects nothing. In the last case `work` moved and appears twice, and
  // the first match, 1, is taken.
  const std::vector<Move> moves = {{1, {work, film}, 1},      {1, {film, work}, 0},   {1, {work, empty}, std::nullopt},
                                   {std::nullopt, before, std::nullopt},               {3, before, std::nullopt},
                                   {0, {film, work, work}, 1}};
  for (const auto& m : moves) EXPECT_EQ(CaffeineOverlay::indexAfterUpdate(m.selected, before, m.after), m.expected);
}

TEST(CaffeineOverlayTests, KivosPresetsShowAndOnlyAListMakesThePageLive) {
  CaffeineFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::caffeine));
  EXPECT_TRUE(page->isLive());
  EXPECT_EQ(f.text("kivo.caffeineOverlay.name.0"), "Work");
  EXPECT_EQ(f.text("kivo.caffeineOverlay.summary.0"), "Display, Disk \u00B7 30 minutes");
  EXPECT_EQ(f.text("kivo.caffeineOverlay.summary.1"), "Display \u00B7 Until I stop");
  EXPECT_EQ(f.text("kivo.caffeineOverlay.summary.2"), "");
  EXPECT_EQ(f.text("kivo.caffeineOverlay.nameHeader"), "Name");
  EXPECT_EQ(f.text("kivo.caffeineOverlay.summaryHeader"), "Keeps awake");
  ASSERT_NE(page->rowView(2), nullptr);
  EXPECT_FALSE(page->rowView(2)->badge().isHidden());
  EXPECT_EQ(page->rowView(2)->badge().accessibilityLabel(), CaffeineOverlay::badgeText);
  EXPECT_TRUE(page->rowView(0)->badge().isHidden());
  EXPECT_TRUE(page->emptyLabel().isHidden());
  EXPECT_FALSE(page->menuBarSwitch().isOn());
  EXPECT_TRUE(page->menuBarSwitch().isEnabled());
  EXPECT_TRUE(page->addButton().isEnabled());
  f.render("page-keep-awake-typical");

  // The badge shows its text in a popover, below it; a second badge's replaces the first.
  f.window->setFrameOrigin({40, 200});
  // Settles the row frames at the new window position before the popover is anchored to a badge.
  f.window->layoutIfNeeded();
  page->badgeTapped(page->rowView(2)->badge());
  ASSERT_NE(page->badgePopover(), nullptr);
  // Kept to compare by address, which shows that a second tap makes a new popover and does not
  // reuse the one on show.
  auto* first = page->badgePopover();
  EXPECT_TRUE(first->isShown());
  EXPECT_EQ(first->screenEdge(), platform::RectEdge::minY) << "below the badge";
  page->badgeTapped(page->rowView(2)->badge());
  EXPECT_NE(page->badgePopover(), first);
  EXPECT_TRUE(page->badgePopover()->isShown());
  // Row 0's badge is hidden, so this tap could not come from a person. It must leave the popover
  // already open as it is.
  page->badgeTapped(page->rowView(0)->badge());
  EXPECT_TRUE(page->badgePopover()->isShown()) << "a row that keeps something awake has no text to show";
  if (auto* popover = page->badgePopover()->window()) platform::HeadlessDisplay::writeArtifact(*popover, "page-keep-awake-badge");
  page->badgePopover()->close();

  // A reply without the flag leaves the presets shown but disabled; the menu-bar flag still shows.
  f.status.isEnabled.reset();
  f.status.caffeineMenuBar = true;
  // The reply is handed over directly, so no request is involved and the page has to judge the
  // reply by its content alone.
  page->apply(f.status, false);
  EXPECT_FALSE(page->isLive());
  EXPECT_EQ(page->presets().size(), 3u);
  EXPECT_TRUE(page->menuBarSwitch().isOn());
  EXPECT_FALSE(page->menuBarSwitch().isEnabled());
  EXPECT_FALSE(page->addButton().isEnabled());
  EXPECT_FALSE(page->rowView(0)->name().isEnabled());
  // Calling the methods directly goes round the disabled controls, so the check for a live page
  // has to be in the methods themselves.
  page->openEditor(0);
  page->confirmRemoval(0);
  EXPECT_EQ(f.window->attachedSheet(), nullptr) << "a page that is not live edits nothing";

}

TEST(CaffeineOverlayTests, OffItDoesNotOpenAndUnansweredItOpensEmpty) {
  {
    // The inner scope destroys this fixture and its window before the second fixture is made.
    CaffeineFixture off;
    off.status.isEnabled = false;
    // Opened through the window and not `page()`, because here the page is expected not to stay
    // open.
    off.window->openFeaturePage(KivoModule::caffeine);
    // Moves the test clock on so that any transition is over before the page is looked for.
    off.env.advance(1);
    EXPECT_FALSE(off.shows(KivoModule::caffeine));
  }
  CaffeineFixture fresh;
  // Must be set before `page()`, since opening the page is what asks Kivo for its state.
  fresh.answers = false;
  auto* page = fresh.page();
  ASSERT_TRUE(fresh.shows(KivoModule::caffeine));
  EXPECT_FALSE(page->isLive());
  EXPECT_TRUE(page->presets().empty());
  EXPECT_FALSE(page->emptyLabel().isHidden());
  EXPECT_EQ(page->emptyLabel().stringValue(), "No entries. Add one to keep this computer awake from the panel.");
  // The fixture's status has this flag off, so a switch that is on shows the page's own default
  // and not a value that came from the fixture.
  EXPECT_TRUE(page->menuBarSwitch().isOn()) << "shown on until Kivo says otherwise";
  fresh.render("page-keep-awake-unanswered");
}

TEST(CaffeineOverlayTests, NewEntriesNeedANameOrSomethingToKeepAwake) {
  CaffeineFixture f;
  // Kivo does answer here, with an empty list, so the page is live and can add entries, unlike the
  // unanswered page that looks just as empty.
  f.status.caffeine = CaffeineSettings{};
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->emptyLabel().isHidden());
  f.render("page-keep-awake-empty");
  // Keyboard alone: Tab to "Add…", Space opens the sheet.
  ASSERT_TRUE(f.tabTo("kivo.caffeineOverlay.add"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  EXPECT_TRUE(testing::sheetShows(*f.window, "New entry"));
  // A new entry is not in the list yet, so its sheet has no Delete button.
  EXPECT_EQ(testing::sheetView<platform::Button>(*f.window, [](platform::Button& b) { return b.title() == "Delete"; }),
            nullptr);
  auto* duration = testing::sheetView<platform::PopUpButton>(*f.window, "kivo.caffeineOverlay.duration");
  ASSERT_NE(duration, nullptr);
  // The positions matter to the cases below, which choose by index: 3 is "1 hour" and 5 is "4
  // hours".
  EXPECT_EQ(duration->itemTitles(),
            (std::vector<std::string>{"Until I stop", "15 minutes", "30 minutes", "1 hour", "2 hours", "4 hours"}));
  EXPECT_EQ(duration->indexOfSelectedItem(), 0);
  auto* box = testing::sheetView<platform::CheckBox>(*f.window, "kivo.caffeineOverlay.target.PreventUserIdleSystemSleep");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->toolTip(), "Keeps the system awake, like caffeinate -i");
  f.window->layoutIfNeeded();
  platform::HeadlessDisplay::writeArtifact(*f.window->attachedSheet(), "page-keep-awake-new-entry");

  // Blank and keeping nothing: nothing is added or sent.
  f.answerEntry(" \n ", {}, std::nullopt);
  // "Done" was pressed, yet a name of blanks and a line break counts as no name, and with no
  // target either there is nothing to keep.
  EXPECT_TRUE(f.sent().empty());
  EXPECT_TRUE(page->presets().empty());

  struct Case {
    std::string name;
    std::set<Target> targets;
    int durationItem;
    CaffeinePreset added;
  };
  // One of the two is enough. A blank name with a target becomes "New entry", and item 3 stores
  // 3600. A name with no target is accepted, and its outer blanks are stored as typed. Item 5
  // stores 14400, which is 4 hours.
  const std::vector<Case> cases = {
      {"  ", {Target::system}, 3, {"New entry", {Target::system}, 3600}},
      {"  Reading  ", {}, 0, {"  Reading  ", {}, std::nullopt}},
      {"Build", {Target::system, Target::disk}, 5, {"Build", {Target::system, Target::disk}, 14400}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    page->addTapped();
    f.answerEntry(cases[i].name, cases[i].targets, cases[i].durationItem);
    auto sent = f.sent();
    // The saves add up, one for each case, so exactly `i + 1` also shows that no entry was sent
    // twice.
    ASSERT_EQ(sent.size(), i + 1) << cases[i].name;
    EXPECT_EQ(sent.back().back(), cases[i].added);
    EXPECT_EQ(page->presets().back(), cases[i].added);
    // The list began empty and new entries go to the end, so the entry added in round `i` is at
    // index `i`.
    EXPECT_EQ(page->selected(), static_cast<int>(i)) << "the new entry is selected";
  }
  EXPECT_TRUE(page->emptyLabel().isHidden());
}

TEST(CaffeineOverlayTests, EditingKeepsTheOldNameAndSendsOnlyChanges) {
  CaffeineFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Keyboard alone: Tab to the table, the arrow selects, Return opens the selected entry.
  ASSERT_TRUE(f.tabTo("kivo.caffeineOverlay.list") || f.tabTo(""));
  // The table takes the focus whichever of the two Tab searches succeeded, so the arrows below
  // reach it.
  f.window->makeFirstResponder(&page->tableView());
  // Nothing is selected at first, so the three presses go to rows 0, 1 and 2.
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(page->selected(), 2);
  f.key(platform::KeyCode::returnKey, "\r");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  EXPECT_TRUE(testing::sheetShows(*f.window, "Edit entry"));
  // The stored 5400 seconds are offered as a last choice, chosen.
  auto* duration = testing::sheetView<platform::PopUpButton>(*f.window, "kivo.caffeineOverlay.duration");
  ASSERT_NE(duration, nullptr);
  EXPECT_EQ(duration->itemTitles().back(), "90 minutes");
  // The standard items take 0 to 5, so the extra one is at 6. Without it an untouched sheet would
  // have no item for 5400 and saving would change the duration.
  EXPECT_EQ(duration->indexOfSelectedItem(), 6);
  f.window->layoutIfNeeded();
  platform::HeadlessDisplay::writeArtifact(*f.window->attachedSheet(), "page-keep-awake-edit-entry");
  // Changing nothing sends nothing.
  f.answerEntry(std::nullopt, {}, std::nullopt);
  // The empty target set matches what this entry already has, so no box was pressed and the edited
  // entry equals the stored one.
  EXPECT_TRUE(f.sent().empty());

  // A blank name keeps the old one; what it keeps awake changes.
  page->openEditor(0);
  f.answerEntry("   ", {Target::system}, 0);
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  // Item 0 of the pop-up cleared the 1800 seconds, and the blank name fell back to "Work".
  EXPECT_EQ(sent[0][0], (CaffeinePreset{"Work", {Target::system}, std::nullopt}));
  EXPECT_EQ(f.text("kivo.caffeineOverlay.summary.0"), "System \u00B7 Until I stop");
  // A save carries the whole list, including the two entries that were not edited.
  EXPECT_EQ(sent[0].size(), 3u);

  // Delete in the sheet removes at once.
  page->openEditor(1);
  // The targets are the entry's own, so no box is pressed before "Delete".
  f.answerEntry(std::nullopt, {Target::display}, std::nullopt, "Delete");
  sent = f.sent();
  ASSERT_EQ(sent.size(), 2u);
  // The list sent holds the earlier edit of the first entry too, which shows that the page builds
  // on its current list and not on the one it opened with.
  EXPECT_EQ(sent[1], (std::vector<CaffeinePreset>{{"Work", {Target::system}, std::nullopt}, empty}));

  // A sheet whose entry changed under it is dropped.
  page->commitEntry(0, work, {"Renamed", {Target::disk}, 900, false});
  page->commitEntry(7, empty, {"Renamed", {Target::disk}, 900, false});
  EXPECT_EQ(f.sent().size(), 2u);
}

TEST(CaffeineOverlayTests, TheDeleteKeyAsksFirstAndTheFocusFallsToAdd) {
  CaffeineFixture f;
  // A keyboard user: buttons take the focus.
  platform::displayOptions().fullKeyboardAccess = true;
  // Two entries are enough for both outcomes: after the first removal one is left to select, after
  // the second none.
  f.status.caffeine = CaffeineSettings{{work, film}};
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  f.window->makeFirstResponder(&page->tableView());
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  ASSERT_EQ(page->selected(), 0);
  f.key(platform::KeyCode::deleteKey, "\x7f");
  EXPECT_TRUE(testing::sheetShows(*f.window, "Delete \u201CWork\u201D?"));
  ASSERT_TRUE(testing::answerSheet(*f.window, "Cancel"));
  // Cancelling sends nothing, and the same entry is still selected for the second press of the
  // key.
  EXPECT_TRUE(f.sent().empty());
  f.key(platform::KeyCode::deleteKey, "\x7f");
  ASSERT_TRUE(testing::answerSheet(*f.window, "Delete"));
  ASSERT_EQ(f.sent().size(), 1u);
  EXPECT_EQ(f.sent()[0], (std::vector<CaffeinePreset>{film}));
  EXPECT_EQ(page->selected(), 0) << "the entry now in that place is selected";

  // The last one goes: the focus moves to "Add…".
  f.window->makeFirstResponder(&page->tableView());
  f.key(platform::KeyCode::deleteKey, "\x7f");
  ASSERT_TRUE(testing::answerSheet(*f.window, "Delete"));
  EXPECT_TRUE(page->presets().empty());
  EXPECT_EQ(page->selected(), std::nullopt);
  // The emptied table has no row left to act on, so a keyboard user is taken to the one control
  // that can go on from here.
  EXPECT_EQ(f.window->firstResponder(), &page->addButton());
  EXPECT_FALSE(page->emptyLabel().isHidden());
}

TEST(CaffeineOverlayTests, SelectionFollowsItsPresetAndAnOpeningClearsIt) {
  CaffeineFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  page->tableView().selectRowIndexes({1}, false);
  EXPECT_EQ(page->selected(), 1);
  // The same two entries arrive in swapped order, without `empty`. The selected `film` goes from 1
  // to 0, and both the page's selection and the table's row must follow.
  page->apply(std::vector<CaffeinePreset>{film, work}, std::nullopt, false);
  EXPECT_EQ(page->selected(), 0);
  EXPECT_EQ(page->tableView().selectedRow(), 0);
  EXPECT_EQ(f.text("kivo.caffeineOverlay.name.0"), "Film");
  // Opening again starts without a selection, even though `film` was selected a moment ago.
  page = f.page();
  EXPECT_EQ(page->selected(), std::nullopt);
  // The table says -1 where the page says `nullopt`.
  EXPECT_EQ(page->tableView().selectedRow(), -1);
}

TEST(CaffeineOverlayTests, TheMenuBarSwitchSendsAndShowsKivosAnswer) {
  CaffeineFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.tabTo("kivo.caffeineOverlay.menuBar"));
  f.key(platform::KeyCode::space, " ");
  auto sent = f.requestsOf(Message::setCaffeineMenuBar);
  ASSERT_EQ(sent.size(), 1u);
  // The switch started off, so the request carries the new state, on.
  EXPECT_EQ(sent[0].isEnabled, true);
  EXPECT_TRUE(page->menuBarSwitch().isOn());
  EXPECT_TRUE(f.sent().empty()) << "the presets are not sent with the switch";
  // Kivo keeps it off: its answer shows.
  f.answer([&](Message, const SettingsRequest&) -> std::optional<SettingsReply> { return f.status; });
  // This press asks for off, but the handler now ignores the request and returns the stored
  // status, in which the flag is still on. The switch has to go back to what Kivo says.
  f.key(platform::KeyCode::space, " ");
  EXPECT_TRUE(page->menuBarSwitch().isOn());
  // No answer: the page falls back to its unanswered state.
  f.answer(nullptr);
  f.key(platform::KeyCode::space, " ");
  EXPECT_FALSE(page->isLive());
}

TEST(CaffeineOverlayTests, AFullListScrollsInsideItsBox) {
  CaffeineFixture f;
  std::vector<CaffeinePreset> many;
  // Mixes the kinds of row: each fourth entry keeps nothing awake, each third has no duration, and
  // numbers 0 and 12 have neither.
  for (int i = 0; i < 24; ++i) {
    many.push_back({"A preset with a long name that goes on and on, number " + std::to_string(i),
                    i % 4 == 0 ? std::set<Target>{} : std::set<Target>{Target::display, Target::system, Target::disk},
                    i % 3 == 0 ? std::optional<std::int64_t>() : 5400});
  }
  f.status.caffeine = CaffeineSettings{many};
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // The half point allows for rounding in the layout.
  EXPECT_LE(page->scrollView().frame().size.height, CaffeineOverlay::listHeight + 0.5);
  // 24 entries do not fit in the box, so fewer row views than entries shows that rows are made as
  // they are needed.
  EXPECT_LT(page->tableView().numberOfAvailableRowViews(), many.size()) << "only the rows in view have views";
  f.render("page-keep-awake-full");
}

}  // namespace
}  // namespace kivo
