/*
 * Drives the setup window through its three pages on a headless display, with a fake in place of
 * Kivo. A test fills the fake's answers, presses the window's buttons by calling its methods, lets
 * time run and then reads the controls, the messages sent and the log lines. Messages go through
 * the fake channel and are answered on the spot, while the access probe is a separate function
 * whose answer arrives later through the main queue. So what the access rows show needs a settle
 * first, and an answer has to be in place before the step that asks for it.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "KivoSettings/intro/SetupWindow.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"
#include "platform/ui/HeadlessDisplay.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// Kivo as the window meets it: each message answered by the test's table (or not at all), and
// every message and request remembered.
struct FakeKivo final : SettingsChannel {
  // Kept in the order sent, so back() is the latest message and tests can check what came after
  // what.
  std::vector<std::pair<Message, SettingsRequest>> sent;
  // Three cases: no entry gives an empty but present reply, an entry may return a filled reply,
  // and an entry returning nullopt plays a Kivo that does not answer.
  std::map<Message, std::function<std::optional<SettingsReply>()>> answers;
  std::optional<SettingsReply> send(Message message, const SettingsRequest& request) override {
    // Recorded before the answer is looked up, so a message that gets no reply still counts as
    // sent.
    sent.emplace_back(message, request);
    auto it = answers.find(message);
    return it == answers.end() ? std::optional<SettingsReply>(SettingsReply{}) : it->second();
  }
  int count(Message m) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [m](auto& s) { return s.first == m; }));
  }
};

// Stands in for the random scatter so that pictures come out the same on each run. The sides stay
// within 22 to 30 and the angles within -15 to 15, the ranges the real scatter draws from.
std::vector<SetupScatter::Placement> fixedPlacements() {
  std::vector<SetupScatter::Placement> out;
  const double sides[] = {26, 23, 29, 24, 28, 25}, angles[] = {-9, 12, 4, -14, 7, -3};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& area = SetupScatter::areas()[i];
    // Shifts each doodle a little off its area's middle. Area 0 is 16, 40, 111 × 74 with its
    // middle at 71.5, 77, so with i = 0 the doodle lands at 65.5, 81.
    out.push_back({SetupScatter::doodles()[i], {area.midX() + (i % 2 ? 8 : -6), area.midY() + (i % 3 ? -5 : 4)},
                   sides[i], angles[i]});
  }
  return out;
}

// Member order matters: the environment is built first and destroyed last, and the window, which
// is given a plain pointer to the fake, is released before the fake goes away. The probe captures
// this, so a run must not be copied or moved.
struct SetupRun {
  testing::IntroEnvironment env;
  FakeKivo kivo;
  std::optional<SettingsReply> accessAnswer;  // what setupAccessStatus answers; none is a miss
  int probes = 0;
  std::shared_ptr<SetupWindow> window;

  // The state reply must be in the table before the window is made, since the window takes the
  // stored shortcut from it. Without a channel both the pointer and the probe are null, and the
  // fake stays untouched.
  explicit SetupRun(bool animates = true, bool withChannel = true) {
    env.display->setScreens({testing::screen(0, 0, 1280, 800)});
    SettingsReply state;
    state.shortcut = Shortcut{49, Shortcut::control};
    kivo.answers[Message::state] = [state] { return state; };
    SettingsReply access;
    access.hasAccessibility = true;
    access.hasScreenRecording = false;
    access.hasFullDiskAccess = false;
    accessAnswer = access;
    PanelLayout layout;
    layout.animates = animates;
    auto probe = [this](Message m, std::function<void(std::optional<SettingsReply>)> done) {
      EXPECT_EQ(m, Message::setupAccessStatus);
      ++probes;
      // Copied when asked, not when delivered: changing accessAnswer afterwards affects only later
      // probes. Posting it makes the reply arrive after the asking call has returned.
      auto answer = accessAnswer;
      platform::mainQueue().post([done, answer] { done(answer); });
    };
    window = SetupWindow::make(withChannel ? &kivo : nullptr, withChannel ? SetupWindow::Ask(probe) : nullptr, layout,
                               false, fixedPlacements());
    // A fixed pause puts the first jiggle at a known time, which the animation test relies on when
    // it waits 3.05 s.
    window->nextJigglePause = [] { return 3.0; };
    window->setFrameOrigin({300, 100});
    window->makeKeyAndOrderFront();
  }
  // The default 0.6 s is long enough for a page change to finish and the old page to be removed.
  void settle(double seconds = 0.6) { env.runUntil(platform::mediaTime() + seconds, 0.1); }
  std::vector<std::string> lines() const { return env.introLines(); }
  bool logged(const std::string& line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
};

TEST(SetupWindowTests, PagesFooterAndHeight) {
  SetupRun run;
  auto& w = *run.window;
  EXPECT_EQ(w.title(), "Set Up Kivo");
  EXPECT_EQ(w.counterLabel().stringValue(), "1 of 3");
  EXPECT_TRUE(w.backButton().isHidden());
  EXPECT_EQ(w.nextButton().title(), "Next");
  EXPECT_GE(w.nextButton().frame().width(), 74);
  // The right edge is the fixed one: it is 664 here and again under the longer title Start Kivo,
  // so the button grows to the left.
  EXPECT_DOUBLE_EQ(w.nextButton().frame().maxX(), 664);
  // The stored shortcut came from Kivo's state.
  EXPECT_EQ(run.kivo.count(Message::state), 1);
  EXPECT_EQ(w.recorder().shortcut(), (Shortcut{49, Shortcut::control}));
  // The window's content is the page's height plus 178 above and 75 below.
  auto contentHeight = [&] { return w.contentRectForFrameRect(w.frame()).height(); };
  // 29 + 26 + 20 are the 75 points below the page, 253 with the 178 above. Rounded up to whole
  // points: a page 200.5 high would give 454.
  EXPECT_DOUBLE_EQ(contentHeight(), std::ceil(w.pageView()->frame().height() + 178 + 29 + 26 + 20));
  double top = w.frame().maxY();
  // Going back from the first page must leave the page as it is.
  w.goBack();
  EXPECT_EQ(w.page(), Setup::Page::shortcut);
  w.goNext();
  run.settle();
  EXPECT_EQ(w.page(), Setup::Page::login);
  EXPECT_EQ(w.counterLabel().stringValue(), "2 of 3");
  EXPECT_FALSE(w.backButton().isHidden());
  // The top edge stays where it was while the window grows or shrinks.
  EXPECT_DOUBLE_EQ(w.frame().maxY(), top);
  EXPECT_DOUBLE_EQ(contentHeight(), std::ceil(w.pageView()->frame().height() + 253));
  // The old page left once its animation ended.
  EXPECT_EQ(std::count_if(w.root().subviews().begin(), w.root().subviews().end(),
                          [](auto& v) { return dynamic_cast<SetupPageView*>(v.get()) != nullptr; }),
            1);
  w.goNext();
  run.settle();
  EXPECT_EQ(w.nextButton().title(), "Start Kivo");
  EXPECT_DOUBLE_EQ(w.nextButton().frame().maxX(), 664);
  // The footer stays 20 points above the bottom edge, whatever the height.
  EXPECT_DOUBLE_EQ(w.root().bounds().height() - w.nextButton().frame().maxY(), 20);
  bool done = false;
  w.onDone = [&] { done = true; };
  w.goNext();
  EXPECT_TRUE(done);
  EXPECT_TRUE(w.isClosed());
  EXPECT_FALSE(w.isVisible());
}

TEST(SetupWindowTests, AWindowTooTallForTheScreenStopsAtItsBottom) {
  SetupRun run;
  auto& w = *run.window;
  // Only 20 points are left below the window. With the top edge held, growing by 50 would put the
  // bottom at -30 unless the window stops at the screen's edge.
  w.setFrameOrigin({300, 20});
  w.goNext();
  w.goNext();
  run.settle();
  EXPECT_GE(w.frame().minY(), 0);
}

TEST(SetupWindowTests, LoginSwitchShowsKivosAnswer) {
  SetupRun run;
  SettingsReply pending;
  pending.isEnabled = false;
  // Not enabled but awaiting approval still counts as on for the switch.
  pending.requiresApproval = true;
  run.kivo.answers[Message::loginStatus] = [pending] { return pending; };
  run.window->goNext();
  EXPECT_TRUE(run.window->loginSwitch().isOn());
  // Flipping it sends the new state; no answer shows it off.
  run.kivo.answers[Message::setLoginEnabled] = [] { return std::optional<SettingsReply>(); };
  run.window->loginSwitch().toggle();
  ASSERT_EQ(run.kivo.sent.back().first, Message::setLoginEnabled);
  // The switch stood on, so the toggle asks for false.
  EXPECT_EQ(run.kivo.sent.back().second.isEnabled, std::optional<bool>(false));
  EXPECT_FALSE(run.window->loginSwitch().isOn());
}

TEST(SetupWindowTests, ThePermissionPollAndKivoRestarting) {
  SetupRun run;
  auto& w = *run.window;
  using Access = Setup::Access;
  SettingsReply off;
  off.hasAccessibility = false;
  off.hasScreenRecording = true;
  off.hasFullDiskAccess = true;
  run.accessAnswer = off;
  w.goNext();
  w.goNext();
  run.settle(0.1);
  EXPECT_TRUE(w.isPolling());
  EXPECT_TRUE(run.logged("Side 3's ur starter"));
  // The log is in Danish: ja is yes, nej is no, and ur is the page's timer.
  EXPECT_TRUE(run.logged("Side 3: Accessibility nej, Screen Recording ja, Full Disk Access ja"));
  EXPECT_EQ(w.badge(Access::accessibility).accessibilityLabel(), "Kivo does not have access");
  EXPECT_FALSE(w.button(Access::accessibility).isHidden());
  EXPECT_EQ(w.button(Access::accessibility).title(), "Turn On");

  // Kivo stops answering: one miss keeps what was shown, the second shows the restart note.
  run.accessAnswer.reset();
  // The poll comes round about every half second, so each 0.5 s here adds one miss.
  run.settle(0.5);
  EXPECT_EQ(w.missedAnswers(), 1);
  EXPECT_FALSE(w.isRestartShown());
  EXPECT_FALSE(w.button(Access::accessibility).isHidden());
  run.settle(0.5);
  EXPECT_EQ(w.missedAnswers(), 2);
  EXPECT_TRUE(w.isRestartShown());
  EXPECT_FALSE(w.restartNote().isHidden());
  EXPECT_TRUE(w.restartNote().isAnimatingDots());
  EXPECT_TRUE(w.badge(Access::accessibility).isHidden());
  EXPECT_FALSE(w.spinner(Access::accessibility).isHidden());
  EXPECT_TRUE(w.spinner(Access::accessibility).isAnimating());
  EXPECT_TRUE(w.button(Access::accessibility).isHidden());
  run.settle(1.0);
  auto lines = run.lines();
  // The silence lasted another second, yet the missing answer is logged once, not once per poll.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Side 3: intet svar på 108"), 1);
  EXPECT_TRUE(run.logged("Side 3: genstarten vises"));
  testing::writeOnDesktop({&w}, "setup-3-access-restarting-light");

  // The first answer restores the row as it was.
  run.accessAnswer = off;
  run.settle(0.6);
  EXPECT_FALSE(w.isRestartShown());
  EXPECT_TRUE(run.logged("Side 3: genstarten er slut"));
  EXPECT_FALSE(w.spinner(Access::accessibility).isAnimating());
  EXPECT_FALSE(w.button(Access::accessibility).isHidden());

  // Turn On asks Kivo to switch the bus on and shows its next answer at once, without waiting.
  SettingsReply on = off;
  on.hasAccessibility = true;
  // Granting access changes what the next probe will answer, as if the switch had been turned on
  // while the request was handled.
  run.kivo.answers[Message::requestAccessibility] = [&run, on] {
    run.accessAnswer = on;
    return std::optional<SettingsReply>(SettingsReply{});
  };
  w.openAccessibility();
  EXPECT_EQ(run.kivo.count(Message::requestAccessibility), 1);
  EXPECT_TRUE(run.logged("Side 3: Turn On ved Accessibility"));
  EXPECT_FALSE(w.awaitedRows().contains(Access::accessibility)) << "nothing to wait for";
  // Shorter than the half second between polls, so the new badge can only come from a probe made
  // by the press itself.
  run.settle(0.1);
  EXPECT_EQ(w.badge(Access::accessibility).accessibilityLabel(), "Kivo has access");
  EXPECT_TRUE(w.button(Access::accessibility).isHidden());
  EXPECT_FALSE(w.spinner(Access::accessibility).isAnimating());
  run.accessAnswer = off;

  // Leaving the page stops the poll and forgets the misses.
  run.accessAnswer.reset();
  run.settle(0.5);
  // One again, because the answers received since the restart cleared the earlier misses.
  EXPECT_EQ(w.missedAnswers(), 1);
  w.goBack();
  EXPECT_FALSE(w.isPolling());
  EXPECT_EQ(w.missedAnswers(), 0);
  EXPECT_TRUE(run.logged("Side 3's ur stopper: siden er login"));
  // Hidden, it does not poll either.
  w.goNext();
  EXPECT_TRUE(w.isPolling());
  w.orderOut();
  EXPECT_FALSE(w.isPolling());
  EXPECT_TRUE(run.logged("Side 3's ur stopper: vinduet ses ikke"));
  EXPECT_TRUE(run.logged("Opsætningsvinduet ses: nej"));
}

TEST(SetupWindowTests, AllowAccessFinishesSetupAndWaitsForTheFolders) {
  SetupRun run;
  auto& w = *run.window;
  w.goNext();
  w.goNext();
  int polls = 0;
  run.kivo.answers[Message::fileSearchStatus] = [&polls]() -> std::optional<SettingsReply> {
    SettingsReply r;
    // The first two replies are present but hold no folders, which means not known yet, so the
    // window keeps asking. The third brings them and ends the wait.
    if (++polls >= 3) r.setupFolders = Setup::Folders{true, false, true};
    return r;
  };
  w.allowAccess();
  EXPECT_EQ(run.kivo.count(Message::finishSetup), 1);
  EXPECT_TRUE(w.isWaitingForFolders());
  EXPECT_FALSE(w.button(Setup::Access::files).isEnabled());
  // Called directly, past the disabled button, so the method itself has to refuse a second press
  // while it waits.
  w.allowAccess();
  EXPECT_EQ(run.kivo.count(Message::finishSetup), 1);
  run.settle(1.1);
  ASSERT_TRUE(w.folders());
  EXPECT_EQ(polls, 3);
  EXPECT_FALSE(w.isWaitingForFolders());
  const auto& rows = w.pageView()->rows();
  // Stops the test here if rows are missing, as the lines below index up to 2.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].label->isHidden());
  EXPECT_EQ(rows[0].mark->path(), SetupPageView::checkPath());
  EXPECT_EQ(rows[1].mark->path(), SetupPageView::crossPath());
  // The marks draw 0.13 s apart, 0.26 s each.
  double b0 = rows[0].mark->animationForKey("setupDraw")->beginTime;
  // Two rows apart, so 2 × 0.13 = 0.26 s.
  EXPECT_NEAR(rows[2].mark->animationForKey("setupDraw")->beginTime - b0, 0.26, 1e-9);
  run.settle(1.0);
  EXPECT_EQ(polls, 3);
  // Once known, a press sends nothing, and a new visit shows the marks at once.
  w.allowAccess();
  EXPECT_EQ(run.kivo.count(Message::finishSetup), 1);
  w.goBack();
  w.goNext();
  EXPECT_FALSE(w.pageView()->rows()[2].label->isHidden());
  EXPECT_DOUBLE_EQ(w.pageView()->rows()[2].mark->strokeEnd(), 1);
}

TEST(SetupWindowTests, RecordingPausesTheHotKeysAndClosingResumesThem) {
  SetupRun run;
  auto& w = *run.window;
  SettingsReply applied;
  applied.shortcut = Shortcut{49, Shortcut::option};
  applied.registered = true;
  run.kivo.answers[Message::applyShortcut] = [applied] { return applied; };
  w.recorder().beginRecording();
  EXPECT_EQ(run.kivo.sent.back().first, Message::suspendHotKey);
  w.recorder().keyDown(platform::Event::keyDown(49, " ", platform::ModifierFlag::option));
  EXPECT_EQ(run.kivo.count(Message::resumeHotKey), 1);
  // The resume is already counted and the shortcut comes last: the hot keys are given back before
  // the new one is applied.
  EXPECT_EQ(run.kivo.sent.back().first, Message::applyShortcut);
  EXPECT_EQ(run.kivo.sent.back().second.shortcut, (Shortcut{49, Shortcut::option}));
  EXPECT_EQ(w.recorder().shortcut(), (Shortcut{49, Shortcut::option}));
  // Closing in the middle of a recording gives the hot keys back.
  w.recorder().beginRecording();
  w.close();
  // Two in total, one for each recording; the second never reached a key press.
  EXPECT_EQ(run.kivo.count(Message::resumeHotKey), 2);
  EXPECT_FALSE(w.isJiggleScheduled());
}

TEST(SetupWindowTests, WithoutAnimationEverythingStandsDrawn) {
  SetupRun run(false);
  auto& w = *run.window;
  EXPECT_FALSE(w.animates());
  EXPECT_FALSE(w.isJiggleScheduled());
  for (auto& doodle : w.scatterView().strokes())
    for (auto& s : doodle) EXPECT_TRUE(s->animationKeys().empty());
  w.goNext();
  EXPECT_TRUE(w.pageView()->underline()->animationKeys().empty());
  EXPECT_DOUBLE_EQ(w.pageView()->underline()->strokeEnd(), 1);
  EXPECT_FALSE(w.sticker().layer()->animationForKey("setupJiggle"));
  // With animation the sticker jiggles on its timer.
  SetupRun moving;
  EXPECT_TRUE(moving.window->isJiggleScheduled());
  // Just past the fixed pause of 3 s.
  moving.settle(3.05);
  EXPECT_TRUE(moving.window->sticker().layer()->animationForKey("setupJiggle"));
}

TEST(SetupWindowTests, WithoutABridgeNothingIsSentAndThePageStillWorks) {
  SetupRun run(true, false);
  auto& w = *run.window;
  w.goNext();
  EXPECT_FALSE(w.loginSwitch().isOn());
  w.goNext();
  EXPECT_FALSE(w.isPolling());
  w.openAccessibility();
  EXPECT_FALSE(w.spinner(Setup::Access::accessibility).isAnimating()) << "turning the bus on waits for nothing";
  w.allowAccess();
  // Nobody can answer, so the wait simply goes on.
  EXPECT_TRUE(w.isWaitingForFolders());
  EXPECT_TRUE(run.kivo.sent.empty());
}

TEST(SetupRenderTests, EveryPageInLightAndDark) {
  for (bool dark : {false, true}) {
    SetupRun run;
    platform::displayOptions().systemIsDark = dark;
    platform::Application::shared().setAppearance(
        platform::Appearance::named(dark ? platform::Appearance::darkAqua : platform::Appearance::aqua));
    auto& w = *run.window;
    // Six doodles at 0.7 s each need 4.2 s, plus the delay before the first.
    run.settle(6);  // the scatter has drawn itself in
    for (int page = 0; page < 3; ++page) {
      if (page == 2) run.settle(0.2);
      testing::writeOnDesktop({&w}, fmt::format("setup-{}-{}-{}", page + 1, Setup::caseName(w.page()),
                                                dark ? "dark" : "light"));
      // Every control of the page lies inside the window, below the sticker and above the footer.
      for (auto& sub : w.pageView()->subviews()) {
        if (sub->isHidden()) continue;
        // A control's frame is relative to the page view, while the footer's is in the root view,
        // so it is converted before they are compared.
        platform::Rect f = w.pageView()->convertRectToView(sub->frame(), &w.root());
        EXPECT_GE(f.minX(), 0) << page;
        EXPECT_LE(f.maxX(), SetupWindow::width) << page;
        EXPECT_LE(f.maxY(), w.backButton().frame().minY()) << page;
      }
      // Not on the last page, where going on would finish setup and close the window.
      if (page < 2) {
        w.goNext();
        run.settle(1.5);
      }
    }
  }
}

}  // namespace
}  // namespace kivo
