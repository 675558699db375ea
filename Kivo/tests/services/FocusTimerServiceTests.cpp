/*
 * Runs the focus timer service on a clock the tests move by hand, and its indicator, sound and
 * notifier on their own. The service tests start a run, move the clock, let the loop serve the due
 * timers, and compare the counted callbacks, the current run and the history kept in in-memory
 * defaults. The main queue and the status bar are shared by the whole process, so tests that set
 * them put them back.
 */
#include "Kivo/services/FocusTimerService.h"

#include <gtest/gtest.h>

#include "Kivo/services/FocusIndicator.h"
#include "Kivo/services/FocusNotifier.h"
#include "Kivo/services/FocusSound.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/system/SimulatedPowerAssertions.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Work, short break and long break in seconds, then the rounds. Played out, the set lasts 1500 +
// 300 + 1500 + 900 = 4200 seconds: after the last round the long break takes the place of the
// short one.
FocusPreset pomodoro() { return {"Pomodoro", 1500, 300, 900, 2}; }

// The service on a main queue of the test's own, on a manual clock, over simulated assertions.
struct FocusTimerServiceTests : ::testing::Test {
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  platform::SimulatedPowerAssertions assertions;
  // Optional so that SetUp can build it once the main queue is set, and TearDown can destroy it
  // while the queue, defaults and assertions still stand.
  std::optional<FocusTimerService> service;
  int changes = 0;
  int ticks = 0;
  // The phase that ended with the one to follow; no following phase means the set is over.
  std::vector<std::pair<FocusRun, std::optional<FocusPhase>>> expiries;

  void SetUp() override {
    platform::setMainQueue(&loop);
    service.emplace(*defaults, assertions, loop);
    service->onChange = [this] { ++changes; };
    service->onTick = [this] { ++ticks; };
    service->onExpire = [this](const FocusRun& run, std::optional<FocusPhase> next) { expiries.emplace_back(run, next); };
  }
  void TearDown() override {
    service.reset();
    platform::setMainQueue(nullptr);
  }
  // Moving the clock alone fires nothing: due timers run in the drain. Tests that look at the
  // state before the service has reacted call clock.advance directly.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    loop.drain();
  }
  std::vector<FocusSession> history() const { return FocusTimer::history(*defaults); }
};

TEST_F(FocusTimerServiceTests, TheRemainingTimeIsRoundedUpAndNeverBelowZero) {
  EXPECT_FALSE(service->currentRun());
  service->start(pomodoro(), "Report");
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(service->running());
  EXPECT_NE(service->running()->assertion, 0u);
  EXPECT_EQ(assertions.held().size(), 1u);
  // 1,500,000 - 90,200 = 1,409,800 ms pass, which leaves 90.2 seconds, rounded up to 91. The loop
  // is not drained, so the value follows from the clock and not from a tick.
  clock.advance(std::chrono::milliseconds(1500'000 - 90'200));
  EXPECT_EQ(service->currentRun()->remaining, 91);
  EXPECT_EQ(service->currentRun()->phase, FocusPhase::work);
  EXPECT_EQ(service->currentRun()->note, "Report");
  clock.advance(100s);  // past the deadline, before the tick has ended the phase
  EXPECT_EQ(service->currentRun()->remaining, 0);
}

TEST_F(FocusTimerServiceTests, FinishingRecordsTheWorkDoneAtTheFrontOfTheHistory) {
  FocusSession older{"Old", "", 60, true, {}};
  FocusTimer::setHistory(*defaults, {older});
  // Two rounds of work and their breaks behind it, then 900 of the third round's 1500 seconds.
  service->start({"Pomodoro", 1500, 300, 900, 3}, "Report");
  // 1500 + 300 + 1500 + 300 = 3600, so the third round begins at this very moment. Worked seconds
  // leave out the breaks: 2 × 1500 = 3000.
  advance(3600s);
  EXPECT_EQ(service->running()->workedSeconds, 3000);
  EXPECT_EQ(service->currentRun()->round, 3);
  advance(900s);
  EXPECT_EQ(service->currentRun()->remaining, 600);
  changes = 0;
  // The 3000 seconds of the finished phases plus 900 of the running one give 3900. The third round
  // was cut short, so the session is not marked completed.
  service->finish(true);
  EXPECT_EQ(changes, 1);
  auto sessions = history();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].preset, "Pomodoro");
  EXPECT_EQ(sessions[0].note, "Report");
  EXPECT_EQ(sessions[0].workedSeconds, 3900);
  EXPECT_FALSE(sessions[0].completed);
  EXPECT_EQ(sessions[1], older);
  EXPECT_TRUE(assertions.held().empty());
  EXPECT_FALSE(service->hasClock());

  // Idle: nothing to finish or stop, no callback.
  service->finish(true);
  service->stop();
  EXPECT_EQ(changes, 1);
}

TEST_F(FocusTimerServiceTests, PhasesFollowOneAnotherAndACompletedSetIsRecorded) {
  service->start(pomodoro(), "");
  advance(1s);
  EXPECT_EQ(ticks, 1);
  advance(1499s);  // the first work phase ends
  advance(300s);   // the short break
  advance(1500s);  // the second work phase, then the long break
  ASSERT_TRUE(service->currentRun());
  EXPECT_EQ(service->currentRun()->phase, FocusPhase::longBreak);
  EXPECT_EQ(service->currentRun()->round, 2);
  // Stopping in a break records only the work of the finished phases.
  service->stop();
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].workedSeconds, 3000);
  // Work, short break and work ran out; the long break was stopped, so it adds no expiry.
  ASSERT_EQ(expiries.size(), 3u);
  EXPECT_EQ(expiries[0].first.phase, FocusPhase::work);
  EXPECT_EQ(expiries[0].second, FocusPhase::shortBreak);
  EXPECT_EQ(expiries[1].second, FocusPhase::work);
  EXPECT_EQ(expiries[2].second, FocusPhase::longBreak);

  // A whole set, with the loop stalled past several phases: each ends in order, none is lost.
  expiries.clear();
  changes = 0;
  // Without a long break the set lasts 60 + 30 + 60 = 150 seconds, so a jump of 200 runs past all
  // of it and a single drain must end three phases.
  service->start({"Short", 60, 30, std::nullopt, 2}, "whole");
  advance(200s);
  std::vector<std::optional<FocusPhase>> nexts;
  for (const auto& [run, next] : expiries) nexts.push_back(next);
  EXPECT_EQ(nexts, (std::vector<std::optional<FocusPhase>>{FocusPhase::shortBreak, FocusPhase::work, std::nullopt}));
  EXPECT_FALSE(service->running());
  // One change for the start and one for the end: onChange is not called for each phase caught up
  // in the same drain, though onExpire is.
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(history().size(), 2u);
  EXPECT_EQ(history()[0].workedSeconds, 120);
  EXPECT_TRUE(history()[0].completed);
}

TEST_F(FocusTimerServiceTests, StopCallsOnChangeOnceAndShortRunsLeaveNoHistory) {
  // The first request for a power assertion is refused, and the run starts all the same.
  assertions.failAfter(0, platform::PowerAssertionStatus::notPermitted);
  service->start(pomodoro(), "");
  EXPECT_EQ(service->running()->assertion, 0u);  // none held, none released
  changes = 0;
  clock.advance(500ms);
  service->stop();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(history().empty());
}

TEST(FocusIndicatorTests, AnUnchangedTitleIsNotDrawnAgainButTheToolTipIs) {
  platform::StatusBar::resetForTesting();
  FocusIndicator indicator(platform::StatusBar::system());
  int clicks = 0;
  indicator.onClick = [&] { ++clicks; };
  indicator.update("24:59", "Pomodoro · Work");
  // Same title, new tool tip: the count of title drawings stays at 1 while the button's tip
  // changes.
  indicator.update("24:59", "Pomodoro · Break");
  ASSERT_TRUE(indicator.statusItem());
  EXPECT_EQ(indicator.titleDrawings(), 1);
  auto* button = indicator.statusItem()->button();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), "Pomodoro · Break");
  ASSERT_TRUE(button->attributedTitle());
  EXPECT_TRUE(button->attributedTitle()->runs().front().attributes.font.hasMonospacedDigits());
  EXPECT_EQ(indicator.statusItem()->length(), platform::StatusBar::variableLength);
  indicator.update("24:58", std::nullopt);
  EXPECT_EQ(indicator.titleDrawings(), 2);
  indicator.clicked();
  EXPECT_EQ(clicks, 1);
  // Without a title the item leaves the status bar altogether.
  indicator.update(std::nullopt, std::nullopt);
  EXPECT_FALSE(indicator.statusItem());
  EXPECT_FALSE(indicator.shownTitle());
  platform::StatusBar::resetForTesting();
}

TEST(FocusSoundTests, TheFirstFolderThatHoldsTheSoundLoadsItAndOneSoundIsKept) {
  platform::SimulatedSystemSounds sounds;
  sounds.addSoundFile("/System/Library/Sounds/Glass.aiff");
  sounds.addSoundFile("/home/me/Library/Sounds/Ping.aiff");
  FocusSound sound(sounds, "/home/me");
  auto glass = sound.soundID("Glass");
  ASSERT_TRUE(glass);
  EXPECT_EQ(sounds.tried().size(), 4u);
  EXPECT_EQ(sound.soundID("Glass"), glass);
  EXPECT_EQ(sounds.tried().size(), 4u) << "asked again, nothing is loaded";
  // A failed lookup leaves Glass loaded; loading Ping then disposes of it, so sound IDs do not
  // pile up.
  EXPECT_FALSE(sound.soundID("Missing"));
  EXPECT_EQ(sound.loaded()->name, "Glass");
  EXPECT_TRUE(sound.soundID("Ping"));
  EXPECT_EQ(sounds.disposed(), std::vector<platform::SystemSoundID>{*glass});
  EXPECT_FALSE(sound.soundID(""));
  sound.play("Ping");
  EXPECT_EQ(sounds.played(), std::vector<std::filesystem::path>{"/home/me/Library/Sounds/Ping.aiff"});
}

// The fake service's answers must fit the out arguments here: one uint32 from Notify, four strings
// from GetServerInformation.
constexpr const char* notificationsInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
  <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
  <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
  <arg type="s" direction="out"/><arg type="s" direction="out"/></method></interface></node>)";

TEST(FocusNotifierTests, NoticesGoToTheDesktopsNotificationServiceWhichIsTheirPermission) {
  platform::RunLoop loop;
  platform::setMainQueue(&loop);
  platform::testing::PrivateBus bus;
  ASSERT_TRUE(bus.running());
  {
    // Shares an inner scope with the fake server, so both are gone before the main queue is unset
    // and the bus is closed.
    FocusNotifier notifier(bus.address(), loop);
    EXPECT_FALSE(notifier.lastAuthorization());
    EXPECT_FALSE(notifier.allowsNotices());
    notifier.refreshAuthorization();
    // Waiting lets the request finish, and draining the loop then delivers its result. No
    // notification service is on the bus yet, so the answer is denied.
    notifier.waitUntilIdle();
    loop.drain();
    EXPECT_EQ(notifier.lastAuthorization(), FocusNotifier::Authorization::denied);

    platform::testing::FakeBusService server(
        bus.address(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", notificationsInterface,
        [](const platform::testing::FakeBusService::Call& call) -> platform::testing::FakeBusService::Answer {
          if (call.method == "Notify") return {"(uint32 7,)"};
          return {"('fake', 'kivo', '1', '1.2')"};
        });
    ASSERT_TRUE(loop.runUntil([&] { return server.ready(); }, 5s));
    FocusRun ended(pomodoro(), "", FocusPhase::work, 1, 0);
    notifier.phaseEnded(ended, FocusPhase::shortBreak, false);  // not wanted: nothing posted
    notifier.phaseEnded(ended, FocusPhase::shortBreak, true);
    notifier.waitUntilIdle();
    loop.drain();
    // No refresh was asked for after the denial: posting the notice was enough to bring the
    // authorization up to date.
    EXPECT_TRUE(notifier.allowsNotices());
    auto calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "Notify");
    EXPECT_NE(calls[0].arguments.find("'Pomodoro'"), std::string::npos) << calls[0].arguments;
    EXPECT_NE(calls[0].arguments.find("'Work finished · Break is next'"), std::string::npos) << calls[0].arguments;
  }
  platform::setMainQueue(nullptr);
}

}  // namespace
}  // namespace kivo
