/*
 * Drives the keep-awake service against simulated power assertions, and the status bar indicator
 * against the shared status bar. The service takes its presets from in-memory settings, holds one
 * assertion for each target of the started preset, and reports through onChange, which the fixture
 * counts. Time moves only when a test advances the manual clock and drains the loop, so hours pass
 * at once and expiry is exact to the second. Tests often set the count back to zero after their
 * preparations, so that it covers just the step being checked.
 */
#include <gtest/gtest.h>

#include "Kivo/services/CaffeineIndicator.h"
#include "Kivo/services/CaffeineService.h"
#include "core/models/Caffeine.h"
#include "platform/foundation/Clock.h"
#include "platform/system/SimulatedPowerAssertions.h"

namespace kivo {
namespace {

using platform::PowerAssertionStatus::notPermitted;

// Leaving out the seconds gives a preset without a time limit.
CaffeinePreset preset(std::string name, std::set<CaffeineTarget> targets, std::optional<std::int64_t> seconds = {}) {
  return {std::move(name), std::move(targets), seconds};
}

// Keep-awake on simulated assertions and a main queue of the test's own on a manual clock.
struct CaffeineServiceTests : ::testing::Test {
  platform::ManualClock clock;
  platform::RunLoop loop{clock};
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  platform::SimulatedPowerAssertions assertions;
  // Optional so that SetUp can build it after the main queue and the settings are in place, and
  // TearDown can destroy it before they go.
  std::optional<CaffeineService> service;
  int changes = 0;

  const CaffeinePreset screen = preset("Screen", {CaffeineTarget::display});
  const CaffeinePreset hour = preset("Hour", {CaffeineTarget::display, CaffeineTarget::system}, 3600);

  void SetUp() override {
    platform::setMainQueue(&loop);
    Caffeine::setEnabled(*defaults, true);
    Caffeine::setPresets(*defaults, {screen, hour});
    service.emplace(*defaults, assertions, loop);
    service->onChange = [this] { ++changes; };
  }
  void TearDown() override {
    // The service goes first, while the loop is still the main queue.
    service.reset();
    platform::setMainQueue(nullptr);
  }
  // Moving the clock makes timers due; draining the loop then runs them. Without the drain an
  // expired hold would still appear to be held.
  void advance(std::chrono::seconds by) {
    clock.advance(by);
    loop.drain();
  }
  std::vector<std::string> heldTypes() const {
    std::vector<std::string> types;
    for (const auto& [id, request] : assertions.held()) types.push_back(request.type);
    return types;
  }
};

TEST_F(CaffeineServiceTests, EachTargetIsAssertedInTheOrderOfItsTypeWithThePresetsTimeout) {
  struct Case {
    CaffeinePreset preset;
    std::vector<std::string> types;
    double timeout;
    bool expires;
  };
  // Targets are a set, so the order they are written in does not count: system before display
  // still gives the display assertion first. The expected types are in alphabetical order. Missing
  // seconds and 0 seconds both mean a timeout of 0 and no expiry, while 600 gives a timeout of 600
  // and an expiry.
  const Case cases[] = {
      {preset("Both", {CaffeineTarget::system, CaffeineTarget::display}),
       {"PreventUserIdleDisplaySleep", "PreventUserIdleSystemSleep"}, 0, false},
      {preset("All", {CaffeineTarget::system, CaffeineTarget::display, CaffeineTarget::disk}, 0),
       {"PreventDiskIdle", "PreventUserIdleDisplaySleep", "PreventUserIdleSystemSleep"}, 0, false},
      {preset("Ten minutes", {CaffeineTarget::display}, 600), {"PreventUserIdleDisplaySleep"}, 600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset.name);
    ASSERT_TRUE(service->start(c.preset));
    // Ids grow with creation, so the held map's order is the creation order.
    EXPECT_EQ(heldTypes(), c.types);
    for (const auto& [id, request] : assertions.held()) {
      EXPECT_EQ(request.name, "Kivo");
      EXPECT_EQ(request.details, c.preset.name);
      EXPECT_EQ(request.reason, "Kivo is keeping this computer awake.");
      EXPECT_EQ(request.timeoutSeconds, c.timeout);
    }
    EXPECT_EQ(service->hasExpiry(), c.expires);
    EXPECT_EQ(service->heldPreset(), c.preset);
    // Ends the hold so that the next case starts with no assertions of this one.
    service->stop(false);
    EXPECT_TRUE(assertions.held().empty());
  }
}

TEST_F(CaffeineServiceTests, StartingAnotherPresetReplacesTheHoldWithOneNotice) {
  ASSERT_TRUE(service->start(screen));
  // A copy, because the next start replaces the holding these ids belong to.
  const auto firstIds = service->holding()->ids;
  changes = 0;
  ASSERT_TRUE(service->start(hour));
  // Letting go of Screen and taking up Hour count as a single change, not as two.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(assertions.released(), firstIds);
  EXPECT_EQ(heldTypes(), (std::vector<std::string>{"PreventUserIdleDisplaySleep", "PreventUserIdleSystemSleep"}));
  EXPECT_EQ(service->heldPreset(), hour);
}

TEST_F(CaffeineServiceTests, ToggleStopsTheHeldPresetAndStartsAnyOther) {
  // The result tells whether a hold is in place afterwards: true when the toggle started one,
  // false when it ended it.
  EXPECT_TRUE(service->toggle(hour));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(service->toggle(hour));
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(service->holding());
  EXPECT_FALSE(service->hasExpiry());
  // Hour has two targets, display and system, so ending it releases two assertions.
  EXPECT_EQ(assertions.released().size(), 2u);
  EXPECT_TRUE(assertions.held().empty());

  // Stopping while idle tells nobody.
  service->stop(true);
  EXPECT_EQ(changes, 2);
}

TEST_F(CaffeineServiceTests, ATimedHoldEndsWhenItsTimeIsUp) {
  ASSERT_TRUE(service->start(hour));
  changes = 0;
  // One second short of Hour's 3600 the hold is untouched and nobody has been told; the next
  // second reaches the limit exactly and ends it with one notice.
  advance(std::chrono::seconds(3599));
  EXPECT_TRUE(service->holding());
  EXPECT_EQ(changes, 0);
  advance(std::chrono::seconds(1));
  EXPECT_FALSE(service->holding());
  EXPECT_FALSE(service->hasExpiry());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(assertions.held().empty());

  // An untimed hold lasts whatever the clock does.
  ASSERT_TRUE(service->start(screen));
  advance(std::chrono::hours(48));
  EXPECT_EQ(service->heldPreset(), screen);
}

TEST_F(CaffeineServiceTests, AStoppedTimedHoldLeavesNoTimerBehind) {
  ASSERT_TRUE(service->start(hour));
  // Replacing Hour must also drop its timer. A timer left running would fire after 3600 seconds,
  // within the two hours below, and disturb Screen's hold or add a notice.
  ASSERT_TRUE(service->start(screen));
  changes = 0;
  advance(std::chrono::hours(2));
  EXPECT_EQ(service->heldPreset(), screen);
  EXPECT_EQ(changes, 0);
}

TEST_F(CaffeineServiceTests, AFailedAssertionUndoesTheStart) {
  for (bool heldBefore : {false, true}) {
    SCOPED_TRACE(heldBefore);
    service->stop(false);
    if (heldBefore) {
      ASSERT_TRUE(service->start(screen));
    }
    changes = 0;
    // Counts the release of Screen's one assertion in advance, so that the +1 below is the display
    // assertion taken back. In the first round the total goes from 0 to 1. In the second, 1
    // release is on record, Screen makes it 2, and the undone start makes it 3.
    const std::size_t releasedBefore = assertions.released().size() + (heldBefore ? 1 : 0);
    // The refusal does not outlast the failed start: the second round starts Screen successfully
    // before setting it again.
    assertions.failAfter(1, notPermitted);  // the display assertion is made, the system one is refused
    EXPECT_FALSE(service->start(hour));
    EXPECT_FALSE(service->holding());
    EXPECT_FALSE(service->hasExpiry());
    EXPECT_TRUE(assertions.held().empty());
    EXPECT_EQ(assertions.released().size(), releasedBefore + 1);
    // The failed start gives no notice of its own. When Screen was held before, the one notice
    // tells that this hold is gone, for it is not brought back.
    EXPECT_EQ(changes, heldBefore ? 1 : 0);
  }
}

TEST_F(CaffeineServiceTests, RefusedStartsHoldNothing) {
  EXPECT_FALSE(service->start(preset("   ", {CaffeineTarget::display})));
  EXPECT_FALSE(service->start(preset("Nothing", {})));
  // Switched off last, since the two refusals above are to come from the blank name and the empty
  // targets while the feature is on.
  Caffeine::setEnabled(*defaults, false);
  EXPECT_FALSE(service->start(screen));
  EXPECT_TRUE(assertions.held().empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(CaffeineServiceTests, ASettingsChangeEndsAHoldTheSettingsNoLongerOffer) {
  struct Case {
    const char* what;
    std::function<void(platform::UserDefaults&)> change;
    bool ends;
  };
  // Hour is held in each case and lasts only while the settings still offer a preset with the same
  // name, targets and seconds. Adding Disk beside it changes nothing, but 60 seconds in place of
  // 3600 ends it even though the name stays.
  const Case cases[] = {
      {"nothing changed", [](auto&) {}, false},
      {"another preset added",
       [this](auto& d) { Caffeine::setPresets(d, {screen, hour, preset("Disk", {CaffeineTarget::disk})}); }, false},
      {"switched off", [](auto& d) { Caffeine::setEnabled(d, false); }, true},
      {"renamed", [this](auto& d) { Caffeine::setPresets(d, {screen, preset("Hours", hour.targets, 3600)}); }, true},
      {"targets changed",
       [this](auto& d) { Caffeine::setPresets(d, {screen, preset("Hour", {CaffeineTarget::display}, 3600)}); }, true},
      {"seconds changed", [this](auto& d) { Caffeine::setPresets(d, {screen, preset("Hour", hour.targets, 60)}); },
       true},
      {"removed", [this](auto& d) { Caffeine::setPresets(d, {screen}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back what the case before may have changed. Hour may still be held from a case that did
    // not end it, so the count is cleared only after the start.
    Caffeine::setEnabled(*defaults, true);
    Caffeine::setPresets(*defaults, {screen, hour});
    ASSERT_TRUE(service->start(hour));
    changes = 0;
    c.change(*defaults);
    service->settingsDidChange();
    EXPECT_EQ(!service->holding(), c.ends);
    EXPECT_EQ(changes, c.ends ? 1 : 0);
    if (c.ends) {
      EXPECT_TRUE(assertions.held().empty());
      // The ended hold's timer is gone too.
      advance(std::chrono::hours(2));
      // Two hours are well past Hour's 3600 seconds, so a timer left behind would have had its
      // chance to raise the count to 2.
      EXPECT_EQ(changes, 1);
    }
  }
}

// The status bar is shared by the whole process. It is reset on both sides of a test so that items
// from elsewhere do not upset the counts, and none are left for later tests.
struct CaffeineIndicatorTests : ::testing::Test {
  void SetUp() override { platform::StatusBar::resetForTesting(); }
  void TearDown() override { platform::StatusBar::resetForTesting(); }
};

TEST_F(CaffeineIndicatorTests, TheCupShowsWhileALabelIsGivenAndAClickAsksToStop) {
  auto& bar = platform::StatusBar::system();
  int clicks = 0;
  CaffeineIndicator indicator(bar);
  indicator.onClick = [&] { ++clicks; };

  indicator.update("Hour");
  ASSERT_EQ(bar.items().size(), 1u);
  // Kept to compare with later items: a change of label must give the same one, a removal and a
  // new label a different one.
  auto first = indicator.statusItem();
  ASSERT_TRUE(first && first->button());
  EXPECT_EQ(first->length(), platform::StatusBar::squareLength);
  const auto& image = first->button()->image();
  ASSERT_TRUE(image && image->image);
  EXPECT_TRUE(image->isTemplate);
  EXPECT_EQ(image->accessibilityDescription, "Kivo is keeping this computer awake");
  EXPECT_EQ(CaffeineIndicator::toolTip("Hour"), "Keeping this computer awake: Hour. Click to stop.");

  // A new label reuses the item.
  indicator.update("Screen");
  EXPECT_EQ(indicator.statusItem(), first);
  EXPECT_FALSE(first->click());
  EXPECT_EQ(clicks, 1);

  // No label takes the item out of the bar altogether instead of leaving an empty one, so the next
  // label has to create a new item.
  indicator.update(std::nullopt);
  EXPECT_TRUE(bar.items().empty());
  EXPECT_FALSE(indicator.statusItem());

  indicator.update("Hour");
  ASSERT_EQ(bar.items().size(), 1u);
  EXPECT_NE(indicator.statusItem(), first);
}

}  // namespace
}  // namespace kivo
