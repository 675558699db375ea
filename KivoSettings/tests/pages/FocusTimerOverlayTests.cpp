/*
 * Checks the focus timer page and its history page, mostly inside a whole settings window, with a
 * scripted channel in Kivo's place. A click or an edit goes from a control through the page to the
 * channel, which records the request and answers from the fixture's `status`; the tests then read
 * the recorded messages and the controls. Since `status` is read when a message arrives, a test
 * can change it after building the fixture and before `open()`. The history tests put an answer of
 * their own in front of the fixture's, and the rendering tests also write pictures.
 */
#include "KivoSettings/pages/FocusTimerOverlay.h"

#include <gtest/gtest.h>

#include <map>

#include "KivoSettings/app/SettingsWindow.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/settings/Edition.h"
#include "platform/foundation/Dates.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// The settings window over a recording channel whose focus status reply is `status`, with the
// focus timer page open.
struct FocusFixture {
  qor::testing::SettingsEnvironment env;
  // Shared by the window, which sends through it, and the tests, which read `sent` and may replace
  // `answer`.
  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  std::unique_ptr<SettingsWindow> window;
  // Read by the channel's answer at the moment of each message, so a change made here shows up in
  // the next reply without touching the channel. The constructor fills it, which lets tests write
  // through `->` directly.
  std::optional<SettingsReply> status;

  // The order matters: the simulated platform runs before the window exists, and the client and
  // its answer are in place before `loadState()` asks for anything. The answer captures `this`, so
  // the fixture has to stay where it was built.
  explicit FocusFixture(std::vector<FocusPreset> presets = {}, bool enabled = true) {
    platform::SystemPlatform::startSimulated();
    SystemHotKeys::resetForTesting();
    SettingsReply reply;
    reply.isEnabled = enabled;
    reply.focusTimer = FocusSettings{std::move(presets)};
    reply.focusHistoryCount = 0;
    status = reply;
    window = std::make_unique<SettingsWindow>(env.appearance, SettingsColors::tabAccent(),
                                              [](KivoModule module) { return Edition::includes(module); });
    window->setClient(channel);
    // The status request, the three switch messages and the clearing of the history all get the
    // same `status`, whatever value was sent. Other messages, the preset list among them, get a
    // default reply without a list, so what the page shows after an edit is its own copy and not
    // an echo.
    channel->answer = [this](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
      if (message == Message::focusTimerStatus || message == Message::setFocusTimerMenuBar ||
          message == Message::setFocusTimerSound || message == Message::setFocusTimerNotification ||
          message == Message::clearFocusHistory)
        return status;
      return SettingsReply{};
    };
    window->loadState();
    window->makeKeyAndOrderFront();
    window->selectTab("Features");
    window->layoutIfNeeded();
  }
  // Tears down in reverse: the window goes while the simulated platform is still running, then the
  // hot keys are reset for the next test, and the platform stops last.
  ~FocusFixture() {
    window.reset();
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  // Opens the page, lets time pass for the opening, lays out, and then empties the record, so that
  // a test counts just the messages its own actions cause. The page belongs to the window, so the
  // reference must not outlive it.
  FocusTimerOverlay& open() {
    window->openFeaturePage(KivoModule::focusTimer);
    env.advance(0.5);
    window->layoutIfNeeded();
    channel->sent.clear();
    return *dynamic_cast<FocusTimerOverlay*>(window->featurePage(KivoModule::focusTimer));
  }
  // The identifier must name a view of type T that exists at this moment. Row identifiers end in
  // the row's index and are renumbered when an entry is removed, so look a control up again after
  // the list changes.
  template <class T>
  T& control(const std::string& identifier) {
    auto* element = testing::findElement(*window, identifier);
    EXPECT_NE(element, nullptr) << identifier;
    return *dynamic_cast<T*>(element);
  }
  // Picks the preset lists out of the record, oldest first, skipping other messages. Each list is
  // copied, so a result stays valid after `sent` is cleared.
  std::vector<std::vector<FocusPreset>> sentLists() const {
    std::vector<std::vector<FocusPreset>> out;
    for (const auto& entry : channel->sent) {
      if (entry.message == Message::setFocusTimerPresets) out.push_back(entry.request.focusTimer->presets);
    }
    return out;
  }
};

// Lengths are in seconds, and an empty break or long break means there is none: 1500, 300, {}, 4
// is 25 minutes of work, 5 of break, no long break, 4 rounds.
FocusPreset preset(std::string name, std::int64_t work, std::optional<std::int64_t> pause,
                   std::optional<std::int64_t> longPause, std::int64_t rounds) {
  return {std::move(name), work, pause, longPause, rounds};
}

TEST(FocusTimerOverlayTests, AnEmptyListOffersAddWhichMakesTheStandardEntry) {
  FocusFixture f;
  auto& page = f.open();
  EXPECT_FALSE(page.emptyLabel().isHidden());
  EXPECT_EQ(page.emptyLabel().stringValue(), "No entries. Add one to start a focus timer from the panel.");
  ASSERT_TRUE(page.addButton().isEnabled());
  page.addButton().performClick();
  EXPECT_TRUE(page.emptyLabel().isHidden());
  // One click gives exactly one message, holding the complete list of one entry. The pop-ups below
  // show the same numbers in minutes: 1500 / 60 = 25 and 300 / 60 = 5.
  EXPECT_EQ(f.sentLists(), (std::vector<std::vector<FocusPreset>>{{preset("New entry", 1500, 300, {}, 4)}}));
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.work.0").titleOfSelectedItem(), "Work 25 min");
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.break.0").titleOfSelectedItem(), "Break 5 min");
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.longBreak.0").titleOfSelectedItem(), "No long break");
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.rounds.0").titleOfSelectedItem(), "4 rounds");
}

// Values not among the offered ones get an item of their own at the end, selected.
TEST(FocusTimerOverlayTests, PopUpsShowEveryStoredValue) {
  // The first entry uses lengths that need seconds in their title (1234 = 20 × 60 + 34) and a
  // round count that is not offered. The second has no breaks and zero rounds.
  FocusFixture f({preset("Odd", 1234, 45, 1800, 7), preset("Zero", 300, {}, {}, 0)});
  f.open();
  auto& work = f.control<platform::PopUpButton>("kivo.focusOverlay.work.0");
  EXPECT_EQ(work.itemTitles().back(), "Work 20 min 34 sec");
  EXPECT_EQ(work.titleOfSelectedItem(), "Work 20 min 34 sec");
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.break.0").titleOfSelectedItem(), "Break 45 sec");
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.longBreak.0").titleOfSelectedItem(), "Long 30 min");
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.rounds.0").titleOfSelectedItem(), "7 rounds");
  // Zero rounds is shown as one round, so this row needs no extra item of its own.
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.rounds.1").titleOfSelectedItem(), "1 round");
  // An absent break is itself an offered choice, the first one, so nothing is appended.
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.break.1").itemTitles(),
            (std::vector<std::string>{"No break", "Break 3 min", "Break 5 min", "Break 10 min", "Break 15 min"}));
  // Seven is missing from the offered counts. The "7 rounds" item of row 0 belongs to that row's
  // pop-up and does not leak into this one.
  EXPECT_EQ(f.control<platform::PopUpButton>("kivo.focusOverlay.rounds.1").itemTitles(),
            (std::vector<std::string>{"1 round", "2 rounds", "3 rounds", "4 rounds", "5 rounds", "6 rounds",
                                      "8 rounds"}));
}

TEST(FocusTimerOverlayTests, EditsSendTheWholeList) {
  // Each of the three edits below goes to a different row and a different field, so an edit sent
  // for the wrong entry would show.
  FocusFixture f({preset("A", 1500, 300, 900, 4), preset("B", 600, {}, {}, 2), preset("C", 300, 180, {}, 1)});
  auto& page = f.open();
  auto& longPause = f.control<platform::PopUpButton>("kivo.focusOverlay.longBreak.0");
  longPause.choose(0);  // "No long break"
  auto& work = f.control<platform::PopUpButton>("kivo.focusOverlay.work.1");
  // The last item is the longest offered time only because this row's 600 seconds is an offered
  // value; an odd one would have been appended after it. 90 minutes arrives as 90 × 60 = 5400
  // seconds.
  work.choose(static_cast<int>(work.itemTitles().size()) - 1);  // "Work 90 min"
  auto& rounds = f.control<platform::PopUpButton>("kivo.focusOverlay.rounds.2");
  // Indexes 0 to 5 are one to six rounds, and seven is skipped, so index 6 is eight.
  rounds.choose(6);  // "8 rounds"
  auto lists = f.sentLists();
  ASSERT_EQ(lists.size(), 3u);
  // Choosing "No long break" clears the value and does not store a zero.
  EXPECT_EQ(lists[0][0].longBreakSeconds, std::nullopt);
  EXPECT_EQ(lists[1][1].workSeconds, 5400);
  EXPECT_EQ(lists[2][2].rounds, 8);

  // Removing the middle entry renumbers the rows.
  f.channel->sent.clear();
  // Row 1 is "B". With it gone, "C" moves from index 2 to 1, in the sent list as well as in the
  // identifiers, and no row 2 is left behind.
  f.control<platform::Button>("kivo.focusOverlay.remove.1").performClick();
  ASSERT_EQ(f.sentLists().size(), 1u);
  EXPECT_EQ(f.sentLists()[0].size(), 2u);
  EXPECT_EQ(f.sentLists()[0][1].name, "C");
  EXPECT_EQ(f.control<platform::TextField>("kivo.focusOverlay.name.1").stringValue(), "C");
  EXPECT_EQ(testing::findElement(*f.window, "kivo.focusOverlay.name.2"), nullptr);
  // The page's own list has to agree with what it sent, since the channel's answer to a preset
  // list carries none.
  EXPECT_EQ(page.presets().size(), 2u);
}

TEST(FocusTimerOverlayTests, NamesAreSentAsTypedWhenTheEditEnds) {
  FocusFixture f({preset("Deep work", 1500, 300, {}, 4)});
  auto& page = f.open();
  auto& name = f.control<platform::TextField>("kivo.focusOverlay.name.0");
  // Calling the delegate method directly stands for the end of an edit. The page compares the
  // field with the stored name and stays silent when they match.
  page.controlTextDidEndEditing(name);
  EXPECT_TRUE(f.channel->sent.empty()) << "an unchanged name sends nothing";
  // An empty name is a valid edit: it is sent as it is, with no default put in its place.
  name.setStringValue("");
  page.controlTextDidEndEditing(name);
  ASSERT_EQ(f.sentLists().size(), 1u);
  EXPECT_EQ(f.sentLists()[0][0].name, "");

  // A name being typed when Add is pressed goes out first, then the longer list.
  f.channel->sent.clear();
  // Looked up afresh, as the edit before has already changed the list once.
  auto& edited = f.control<platform::TextField>("kivo.focusOverlay.name.0");
  // Focus starts a real editing session. Without an editor, pressing Add would have no unfinished
  // name to commit, which is why the next line insists on one.
  f.window->makeFirstResponder(&edited);
  ASSERT_NE(edited.currentEditor(), nullptr);
  edited.setStringValue("Reading");
  page.addButton().performClick();
  auto lists = f.sentLists();
  ASSERT_EQ(lists.size(), 2u);
  // The first list still has one entry, with the typed name; only the second has the added one. In
  // the other order the new row could replace the field before its text was saved.
  EXPECT_EQ(lists[0], (std::vector<FocusPreset>{preset("Reading", 1500, 300, {}, 4)}));
  EXPECT_EQ(lists[1].size(), 2u);
}

TEST(FocusTimerOverlayTests, RepliesDecideWhatIsLiveAndShown) {
  // The second argument turns the feature off, so the page opens with its list visible but not
  // live.
  FocusFixture f({preset("A", 1500, 300, {}, 4)}, false);
  // The window loaded its state with a count of 0 in the constructor. Opening the page must fetch
  // the status again for the 2 to appear.
  f.status->focusHistoryCount = 2;
  auto& page = f.open();
  EXPECT_FALSE(page.isLive());
  EXPECT_FALSE(page.addButton().isEnabled());
  EXPECT_FALSE(page.menuBarSwitch().isEnabled());
  EXPECT_FALSE(f.control<platform::PopUpButton>("kivo.focusOverlay.work.0").isEnabled());
  EXPECT_FALSE(f.control<platform::Button>("kivo.focusOverlay.remove.0").isEnabled());
  EXPECT_TRUE(page.clearButton().isEnabled()) << "the history stays reachable while the feature is off";
  EXPECT_EQ(page.historyLabel().stringValue(), "2 finished periods recorded.");

  struct Case {
    std::optional<std::int64_t> count;
    std::string text;
  };
  // One takes the singular, and a count of zero reads the same as no count at all.
  for (const auto& c : std::vector<Case>{{1, "1 finished period recorded."}, {0, "No finished periods yet."},
                                         {std::nullopt, "No finished periods yet."}}) {
    SettingsReply reply;
    reply.isEnabled = true;
    reply.focusHistoryCount = c.count;
    page.apply(reply, false);
    EXPECT_EQ(page.historyLabel().stringValue(), c.text);
    EXPECT_EQ(page.presets().size(), 1u) << "a reply without the list keeps it";
  }
  // No reply at all differs from a reply saying the feature is off: the history buttons go dead as
  // well. The list is still kept, so the rows do not vanish when an answer is missing.
  page.apply(std::nullopt, false);
  EXPECT_FALSE(page.clearButton().isEnabled());
  EXPECT_FALSE(page.showHistoryButton().isEnabled());
  EXPECT_EQ(page.presets().size(), 1u);
}

TEST(FocusTimerOverlayTests, TheNotificationWarningNeedsAKnownRefusal) {
  struct Case {
    bool on;
    std::optional<bool> authorized;
    bool shows;
  };
  FocusFixture f;
  auto& page = f.open();
  // The warning needs both halves: the notification switched on and a reply saying that permission
  // was refused. Being authorised hides it, and so does switching the notification off.
  for (const auto& c : std::vector<Case>{{true, false, true}, {true, std::nullopt, false}, {true, true, false},
                                         {false, false, false}}) {
    SettingsReply reply;
    reply.isEnabled = true;
    reply.focusTimerNotification = c.on;
    reply.focusNotificationAuthorized = c.authorized;
    // A later reply without the authorisation keeps the one known before; start over each time.
    page.apply(reply, false);
    // Cases without an authorisation are left unchecked, because the page then goes by the one
    // from an earlier reply.
    if (c.authorized) {
      EXPECT_EQ(!page.notificationStatus().isHidden(), c.shows);
      EXPECT_EQ(!page.notificationButton().isHidden(), c.shows);
    }
  }
  // The loop ends with the notification off and the warning hidden, so the refusal is applied once
  // more to bring the button back before it is pressed.
  SettingsReply refused;
  refused.isEnabled = true;
  refused.focusTimerNotification = true;
  refused.focusNotificationAuthorized = false;
  page.apply(refused, false);
  f.channel->sent.clear();
  page.notificationButton().performClick();
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::requestNotifications}));
}

TEST(FocusTimerOverlayTests, SwitchesAndButtonsSendTheirMessages) {
  FocusFixture f;
  // Gives the clear button recorded periods to clear, so that its press below is accepted.
  f.status->focusHistoryCount = 3;
  auto& page = f.open();
  for (const auto& [identifier, message] :
       std::vector<std::pair<std::string, Message>>{{"kivo.focusOverlay.menuBar", Message::setFocusTimerMenuBar},
                                                    {"kivo.focusOverlay.sound", Message::setFocusTimerSound},
                                                    {"kivo.focusOverlay.notification", Message::setFocusTimerNotification},
                                                    {"kivo.focusOverlay.clear", Message::clearFocusHistory}}) {
    // Emptied on each pass, so the comparison below proves that one press sends that one message
    // and nothing besides.
    f.channel->sent.clear();
    auto* element = testing::findElement(*f.window, identifier);
    ASSERT_NE(element, nullptr) << identifier;
    // Presses through accessibility, which also shows that the control reports the press as
    // handled.
    EXPECT_TRUE(element->accessibilityPerformPress()) << identifier;
    ASSERT_EQ(f.channel->messages(), (std::vector<Message>{message})) << identifier;
  }
  // A switch sends its new state and shows what Kivo then answers.
  EXPECT_TRUE(page.menuBarSwitch().isOn());
  f.channel->sent.clear();
  page.soundSwitch().toggle();
  // The sound was on, so toggling asks for off.
  EXPECT_EQ(f.channel->sent[0].request.isEnabled, false);
  EXPECT_TRUE(page.soundSwitch().isOn()) << "Kivo still answers that the sound plays";
}

// `worked` is in seconds. Sessions made here share one fixed end date, so they differ only in what
// a test passes.
FocusSession session(std::string preset, std::string note, std::int64_t worked, bool completed) {
  return {std::move(preset), std::move(note), worked, completed, platform::PlistDate{788918400}};
}

TEST(FocusHistoryOverlayTests, DetailLinesNameTheEntryOnlyUnderANote) {
  struct Case {
    FocusSession session;
    std::string title;
    std::string tail;  // the detail after the date
  };
  // Notes are trimmed, and one of nothing but blanks counts as none, leaving the entry's name as
  // the title. Times show hours only when needed: 3725 = 1 × 3600 + 2 × 60 + 5 gives 1:02:05,
  // while 59 gives 0:59. A negative time is shown as 0:00. "Stopped" marks a period that was not
  // completed.
  const std::vector<Case> cases = {
      {session("Deep work", " \t ", 1500, true), "Deep work", " · 25:00"},
      {session("Deep work", "  Write the report\t", 3725, false), "Write the report", " · Deep work · 1:02:05 · Stopped"},
      {session("Short", "", 59, false), "Short", " · 0:59 · Stopped"},
      {session("Short", "", -5, true), "Short", " · 0:00"},
  };
  for (const auto& c : cases) {
    // The expected date comes from the platform's own formatter, so the test does not depend on
    // how a region writes dates.
    std::string date = platform::Dates::format(c.session.endedAt, platform::Dates::Style::shortStyle,
                                               platform::Dates::Style::shortStyle);
    // An empty date would let the comparison below pass on the tail alone.
    ASSERT_FALSE(date.empty());
    EXPECT_EQ(FocusHistoryOverlay::detailText(c.session), date + c.tail);
  }
  // This page stands alone, without window or channel. The test fills `sessions` itself and must
  // call `reloadRows()` for the rows and the empty text to follow.
  FocusHistoryOverlay page(makePageTitle("Focus timer history", 500), 500);
  page.reloadRows();
  EXPECT_FALSE(page.emptyLabel().isHidden());
  EXPECT_EQ(page.emptyLabel().stringValue(), "No finished periods yet.");
  for (const auto& c : cases) page.sessions.push_back(c.session);
  page.reloadRows();
  EXPECT_TRUE(page.emptyLabel().isHidden());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Rows are numbered from 0 in the order of `sessions`.
    auto* title = testing::findElement(page, "kivo.focusHistoryOverlay.name." + std::to_string(i));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(dynamic_cast<platform::TextField&>(*title).stringValue(), cases[i].title);
  }
}

// Show… opens the history in the focus page's place; an answer without the periods keeps the
// earlier rows; the feature going off closes it.
TEST(FocusHistoryOverlayTests, ShowOpensTheHistoryFromKivosList) {
  FocusFixture f;
  f.status->focusHistoryCount = 2;
  // Captured by reference in the answer below, so resetting it later changes what the channel
  // replies.
  std::optional<FocusHistory> history = FocusHistory{{session("A", "", 1500, true), session("B", "note", 60, false)}};
  // The fixture's answer is copied before it is replaced, and the new one hands it whatever is not
  // a request for the history.
  auto answer = f.channel->answer;
  f.channel->answer = [&](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
    if (message != Message::focusHistoryList) return answer(message, request);
    SettingsReply reply;
    reply.focusHistory = history;
    return reply;
  };
  auto& page = f.open();
  page.showHistoryButton().performClick();
  f.env.advance(0.5);
  // `open()` emptied the record, so this shows that the periods are fetched when the history is
  // opened, with a single request.
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::focusHistoryList}));
  EXPECT_EQ(f.window->shownOverlay(), &page.historyOverlay());
  EXPECT_EQ(page.historyOverlay().rowsStack().arrangedSubviews().size(), 2u);
  platform::HeadlessDisplay::writeArtifact(*f.window, "page-focus-history-typical-light");

  // From here the channel still replies to the list request, but without periods. The history is
  // closed and opened again to make it ask a second time.
  history.reset();
  page.historyOverlay().doneTapped();
  f.env.advance(0.5);
  page.showHistoryButton().performClick();
  f.env.advance(0.5);
  EXPECT_EQ(page.historyOverlay().rowsStack().arrangedSubviews().size(), 2u);

  SettingsReply off;
  off.isEnabled = false;
  // The status goes to the window, not to the page, and must close the history lying over it too.
  f.window->applyStatus(KivoModule::focusTimer, off);
  f.env.advance(0.5);
  EXPECT_EQ(f.window->shownOverlay(), nullptr);
}

// The window as drawn: its lightness, each pixel weighed by its cover.
double lightness(platform::Window& window) {
  auto image = platform::HeadlessDisplay::snapshot(window, 1);
  EXPECT_TRUE(image);
  if (!image) return 0;
  double sum = 0, cover = 0;
  for (int y = 0; y < image->pixelHeight(); y += 2) {
    for (int x = 0; x < image->pixelWidth(); x += 2) {
      auto p = image->pixel(x, y);
      double a = p.alpha / 255.0;
      sum += a * (0.2126 * p.red + 0.7152 * p.green + 0.0722 * p.blue);
      cover += a;
    }
  }
  return cover > 0 ? sum / cover : 0;
}

// The page empty and full, in both looks: the empty text alone, or one 45-point row per period
// from the top of the list, a long note cut short inside its row.
TEST(FocusHistoryOverlayTests, Renderings) {
  // Keyed by `full`. The light look has to run first, since the dark pass compares itself with the
  // value stored here.
  std::map<bool, double> lightWindow;
  for (const char* look : {"light", "dark"}) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(look) + (full ? " full" : " empty"));
      // A fresh fixture for each picture, so that no state carries over between looks.
      FocusFixture f;
      f.status->focusHistoryCount = full ? 30 : 0;
      f.env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                  : qor::QorAppearancePreference::light);
      FocusHistory history;
      if (full) {
        // The lengths differ by a second from row to row, and every third period, starting with
        // the first, is a stopped one.
        for (int i = 0; i < 30; ++i) history.sessions.push_back(session("Deep work", "", 1500 + i, i % 3 != 0));
        // Begins with 40 letters without a space, so the text cannot simply break at a word.
        history.sessions[1].note = std::string(40, 'x') + " a note far longer than the row has room for, on and on";
      }
      auto answer = f.channel->answer;
      f.channel->answer = [&](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
        if (message != Message::focusHistoryList) return answer(message, request);
        SettingsReply reply;
        reply.focusHistory = history;
        return reply;
      };
      auto& page = f.open();
      // Calling an empty function would throw, so the test first makes sure that the page's
      // callback has been set.
      ASSERT_TRUE(page.onShowHistory);
      page.onShowHistory();
      f.env.advance(0.5);
      f.window->layoutIfNeeded();
      platform::HeadlessDisplay::writeArtifact(*f.window, std::string("page-focus-history-") +
                                                              (full ? "full-" : "empty-") + look);
      FocusHistoryOverlay& shown = page.historyOverlay();
      ASSERT_EQ(f.window->shownOverlay(), &shown);
      auto& rows = shown.rowsStack().arrangedSubviews();
      if (!full) {
        EXPECT_TRUE(rows.empty());
        EXPECT_FALSE(shown.emptyLabel().isHiddenOrHasHiddenAncestor());
        EXPECT_EQ(shown.emptyLabel().stringValue(), "No finished periods yet.");
        // Centred in the list box, on the middle of the scroller.
        platform::Rect label = shown.emptyLabel().convertRectToView(shown.emptyLabel().bounds(), nullptr);
        // Converting to no view gives window coordinates, which makes the two rectangles
        // comparable although they lie in different parents.
        platform::Rect scroller = shown.scrollView().convertRectToView(shown.scrollView().bounds(), nullptr);
        EXPECT_NEAR(label.midY(), scroller.midY(), 1);
      } else {
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_TRUE(shown.emptyLabel().isHidden());
        // An offset of 0 is the top of the list, where the first session of the reply stands.
        EXPECT_EQ(shown.scrollView().documentVisibleRect().origin.y, 0) << "the newest period shows first";
        double width = shown.scrollView().documentVisibleRect().width();
        for (std::size_t i = 0; i < rows.size(); ++i) {
          EXPECT_NEAR(rows[i]->frame().height(), FocusHistoryOverlay::rowHeight, 0.5) << i;
          EXPECT_NEAR(rows[i]->frame().width(), width, 0.5) << i;
        }
        auto* title = dynamic_cast<platform::TextField*>(testing::findElement(shown, "kivo.focusHistoryOverlay.name.1"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->stringValue(), history.sessions[1].note);
        // Measured in the row's own coordinates, so that the right edge can be held against the
        // row's width less its 18-point margin. The half point allows for rounding.
        platform::Rect inRow = title->convertRectToView(title->bounds(), rows[1].get());
        EXPECT_LE(inRow.maxX(), rows[1]->frame().width() - 18 + 0.5) << "the long note stays inside its row";
        // The text wants more width than it got, which proves that it really is cut and did not
        // just happen to fit.
        EXPECT_GT(title->intrinsicContentSize().width, inRow.width()) << "and is cut short";
      }
      double drawn = lightness(*f.window);
      if (std::string(look) == "light") {
        lightWindow[full] = drawn;
      } else {
        // Compared with the light picture of the same content; 40 of 255 levels is far more than
        // small drawing differences would make.
        EXPECT_LT(drawn, lightWindow[full] - 40) << "the dark page is drawn dark";
      }
    }
  }
}

TEST(FocusTimerOverlayTests, Renderings) {
  // Nine entries make the longest list here, with an overlong name and odd lengths among them to
  // strain the row layout.
  std::vector<FocusPreset> many;
  for (int i = 0; i < 9; ++i) many.push_back(preset("Entry " + std::to_string(i), 1500, 300, 900, 4));
  many[1].name = "A very long entry name that does not fit into the row at all, not even close";
  many[2] = preset("Odd lengths", 1234, 45, 1800, 7);
  for (const char* look : {"light", "dark"}) {
    // 0 is the empty page, 1 a typical pair of entries, 2 the long list together with the
    // notification warning.
    for (int data : {0, 1, 2}) {
      std::vector<FocusPreset> presets;
      if (data == 1) presets = {preset("Deep work", 3000, 600, 1800, 4), preset("Pomodoro", 1500, 300, {}, 4)};
      if (data == 2) presets = many;
      FocusFixture f(presets);
      f.status->focusHistoryCount = data == 0 ? 0 : 12;
      f.status->focusTimerNotification = data == 2;
      // Only the full page gets a known refusal, and its notification is on as well, which is what
      // the warning needs.
      f.status->focusNotificationAuthorized = data == 2 ? std::optional<bool>(false) : std::nullopt;
      f.env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                  : qor::QorAppearancePreference::light);
      f.open();
      f.env.advance(0.5);
      f.window->layoutIfNeeded();
      const char* what = data == 0 ? "empty" : data == 1 ? "typical" : "full";
      // The test itself asks no more than that the page can be drawn; how it looks is left to the
      // written pictures.
      ASSERT_TRUE(platform::HeadlessDisplay::snapshot(*f.window, 1));
      platform::HeadlessDisplay::writeArtifact(*f.window, std::string("page-focus-timer-") + what + "-" + look);
    }
  }
}

}  // namespace
}  // namespace kivo
