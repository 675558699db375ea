#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Kivo/services/SettingsHelper.h"
#include "Kivo/services/SettingsHost.h"
#include "Kivo/launcher/LauncherTour.h"
#include "core/models/Intro.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The tour over a panel of booleans, a settings helper whose program "starts" without a
// process, a manual clock and a log.
class LauncherTourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("kivo-tour-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    platform::setLogSink(log_);
    host_ = std::make_unique<SettingsHost>([](SettingsBridge::Message, const SettingsRequest&) { return SettingsReply{}; },
                                           SettingsHost::Options{.folder = folder_, .loop = &loop_});
    SettingsHelper::Processes processes;
    processes.start = [this](const std::filesystem::path&, const std::vector<std::string>& arguments,
                             bool) -> std::expected<pid_t, std::string> {
      starts_.push_back(arguments);
      return std::unexpected("not in this test");
    };
    helper_ = std::make_unique<SettingsHelper>(*host_, folder_ / "KivoSettings", processes, &loop_);
    LauncherTour::Panel panel;
    panel.isShown = [this] { return shown_; };
    panel.isTourRowSelected = [this] { return rowSelected_; };
    panel.savedLayout = [] { return PanelLayout{}; };
    panel.outlineRects = [] { return TourTargets{}; };
    panel.rebuildIdleRows = [this] { calls_.push_back("rebuildIdleRows"); };
    panel.reclaimKeyboard = [this] { calls_.push_back("reclaimKeyboard"); };
    panel.closeCancel = [this] { calls_.push_back("close"); };
    panel.showIdleRows = [this] { calls_.push_back("showIdleRows"); };
    panel.ringDoorbell = [this] { calls_.push_back("doorbell"); };
    tour_ = std::make_unique<LauncherTour>(panel, *defaults_, &loop_, &workspace_);
    // KivoSettings's bundle, reached by the workspace through a link of its own.
    std::filesystem::create_directories(folder_ / "Kivo.app/Contents/Helpers/Kivo.app");
    std::filesystem::create_directory_symlink(folder_ / "Kivo.app", folder_ / "Linked.app");
    tour_->setSettingsHelper(helper_.get(), folder_ / "Kivo.app/Contents/Helpers/Kivo.app");
  }
  void TearDown() override {
    tour_.reset();
    helper_.reset();
    host_.reset();
    platform::setLogSink(nullptr);
    std::filesystem::remove_all(folder_);
  }
  std::optional<TourInvitation> ask() {
    SettingsReply reply;
    tour_->invitationReply(reply);
    return reply.tourInvitation;
  }
  std::vector<std::string> lines() const { return log_->messages("launcher"); }

  std::filesystem::path folder_;
  platform::ManualClock clock_;
  platform::RunLoop loop_{clock_};
  std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
  std::unique_ptr<platform::UserDefaults> defaults_ = platform::makeMemoryDefaults();
  std::unique_ptr<SettingsHost> host_;
  std::unique_ptr<SettingsHelper> helper_;
  platform::SimulatedWorkspace workspace_;
  std::unique_ptr<LauncherTour> tour_;
  std::vector<std::vector<std::string>> starts_;
  std::vector<std::string> calls_;
  bool shown_ = true;
  bool rowSelected_ = true;
};

// While KivoSettings shows the tour, each time the panel comes up it hears of it once, also when
// an invitation that went away with the panel comes back at the same showing.
TEST_F(LauncherTourTest, APresentedPanelRingsOnceDuringTheTour) {
  tour_->launcherPresented();
  EXPECT_TRUE(calls_.empty()) << "no tour, no invitation: nothing to tell";
  helper_->word().isShowingTour = true;
  tour_->launcherPresented();
  EXPECT_EQ(calls_, std::vector<std::string>{"doorbell"});
  calls_.clear();
  helper_->word().isShowingTour = false;
  SettingsReply standing;
  tour_->invitationReply(standing);
  ASSERT_EQ(standing.tourInvitation, TourInvitation::stands);
  tour_->panelIsClosing();
  helper_->word().isShowingTour = true;
  calls_.clear();
  tour_->launcherPresented();
  EXPECT_EQ(calls_, std::vector<std::string>{"doorbell"});
}

TEST_F(LauncherTourTest, TheInvitationStandsGoesAwayAndTurnsIntoTheTour) {
  ASSERT_TRUE(tour_->introTourIsDue());
  rowSelected_ = false;
  EXPECT_EQ(ask(), TourInvitation::gone);
  rowSelected_ = true;
  SettingsReply standing;
  tour_->invitationReply(standing);
  EXPECT_EQ(standing.tourInvitation, TourInvitation::stands);
  EXPECT_TRUE(standing.panelLayout && standing.tourTargets);
  EXPECT_FALSE(standing.tourProgress);

  // The panel closes under the standing invitation, and is shown again.
  shown_ = false;
  tour_->panelIsClosing();
  EXPECT_EQ(ask(), TourInvitation::away);
  shown_ = true;
  tour_->launcherPresented();
  EXPECT_EQ(ask(), TourInvitation::stands);
  EXPECT_EQ(calls_, (std::vector<std::string>{"doorbell", "doorbell"}));

  // Return on the standing invitation: the sticker becomes the first step, no new start.
  calls_.clear();
  tour_->takeTourFromRow();
  EXPECT_EQ(calls_, (std::vector<std::string>{"showIdleRows", "doorbell"}));
  EXPECT_TRUE(starts_.empty());
  SettingsReply taking;
  tour_->invitationReply(taking);
  EXPECT_EQ(taking.tourInvitation, TourInvitation::tour);
  EXPECT_EQ(taking.tourProgress, (TourProgress{0, 0, true}));
  // Still the tour while KivoSettings shows it; Return again counts a restart.
  tour_->takeTourFromRow();
  EXPECT_EQ(tour_->tourCounters().restarts, 1);
  EXPECT_EQ(ask(), TourInvitation::tour);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Invitationen bliver til Whoops, fordi panelet lukker",
                                               "Retur på invitationen: klistermærket bliver til tourens første trin",
                                               "Retur på rækken under touren: hjælperen starter touren forfra eller slutter den"}));

  // The tour ends: no longer due, the idle rows rebuilt once.
  calls_.clear();
  tour_->tourDidClose();
  tour_->tourDidClose();
  EXPECT_EQ(calls_, std::vector<std::string>{"rebuildIdleRows"});
  EXPECT_FALSE(helper_->word().isShowingTour);
  SettingsReply gone;
  tour_->invitationReply(gone);
  EXPECT_EQ(gone.tourInvitation, TourInvitation::gone);
  EXPECT_FALSE(gone.panelLayout || gone.tourTargets || gone.tourProgress);
}

TEST_F(LauncherTourTest, ReturnOnTheTourRowWithoutInvitationStartsTheTourInKivoSettings) {
  tour_->takeTourFromRow();
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0], SettingsHelper::tourLaunchArguments());
  EXPECT_TRUE(helper_->word().pendingTour);

  // A seen tour is not due.
  defaults_->set(Intro::tourSeenKey, platform::PlistValue(true));
  LauncherTour seen({}, *defaults_, &loop_);
  EXPECT_FALSE(seen.introTourIsDue());
}

TEST_F(LauncherTourTest, ThePanelKeepsTheKeyboardWhileTheIntrosProgramQuits) {
  // Lost key during the hold: the panel stays, and takes the keyboard back once the helper is gone.
  tour_->holdPanelWhileIntroQuits();
  tour_->panelDidResignKey();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(lines().back(), "Panelet bliver stående, mens introens hjælper afslutter sig (hjælperen død: nej)");
  tour_->helperGone();
  EXPECT_EQ(calls_, std::vector<std::string>{"reclaimKeyboard"});
  EXPECT_FALSE(tour_->keepsPanelWhileIntroQuits());

  // Helper gone first, then the key lost: the reclaim runs on the main queue.
  calls_.clear();
  tour_->holdPanelWhileIntroQuits();
  tour_->helperGone();
  tour_->panelDidResignKey();
  EXPECT_EQ(lines().back(), "Panelet bliver stående, mens introens hjælper afslutter sig (hjælperen død: ja)");
  EXPECT_TRUE(calls_.empty());
  loop_.drain();
  EXPECT_EQ(calls_, std::vector<std::string>{"reclaimKeyboard"});

  // A hold nothing ends gives the keyboard back after a second.
  calls_.clear();
  tour_->holdPanelWhileIntroQuits();
  clock_.advance(999ms);
  loop_.drain();
  EXPECT_TRUE(calls_.empty());
  clock_.advance(1ms);
  loop_.drain();
  EXPECT_EQ(calls_, std::vector<std::string>{"reclaimKeyboard"});
  // The timers of earlier holds find nothing to do.
  clock_.advance(2s);
  loop_.drain();
  EXPECT_EQ(calls_.size(), 1u);

  // Outside a hold the panel closes; during the tour it says so first.
  calls_.clear();
  log_->clear();
  tour_->panelDidResignKey();
  EXPECT_TRUE(lines().empty());
  helper_->word().isShowingTour = true;
  tour_->panelDidResignKey();
  EXPECT_EQ(lines(), std::vector<std::string>{"Panelet mistede tastaturet under touren og lukker"});
  EXPECT_EQ(calls_, (std::vector<std::string>{"close", "close"}));
}

TEST_F(LauncherTourTest, KivoSettingsLeavingTheFrontEndsTheHoldOnceTheKeyIsLost) {
  platform::setMainQueue(&loop_);
  pid_t other = workspace_.launch({.bundleURL = std::filesystem::path("/usr/share/applications/other")})->processIdentifier();
  pid_t settings = workspace_.launch({.bundleURL = folder_ / "Linked.app/Contents/Helpers/Kivo.app"})->processIdentifier();
  workspace_.setFrontmost(other);
  tour_->watchHelperDeactivation();
  ASSERT_TRUE(tour_->isWatchingHelperDeactivation());
  tour_->panelDidResignKey();
  // Another app leaving the front is not KivoSettings.
  workspace_.setFrontmost(settings);
  loop_.drain();
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(tour_->keepsPanelWhileIntroQuits());
  // KivoSettings leaves the front: the keyboard comes back at once, the watch ends.
  workspace_.setFrontmost(other);
  loop_.drain();
  EXPECT_EQ(calls_, std::vector<std::string>{"reclaimKeyboard"});
  EXPECT_FALSE(tour_->keepsPanelWhileIntroQuits());
  EXPECT_FALSE(tour_->isWatchingHelperDeactivation());
  auto logged = lines();
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[logged.size() - 2], "Introens hjælper har givet forgrunden fra sig");
  EXPECT_EQ(logged.back(), "Panelet får tastaturet igen efter introen (mistet: ja, død: ja)");

  // Leaving the front before the key was lost marks the helper gone; the key's loss then ends it.
  calls_.clear();
  workspace_.setFrontmost(settings);
  tour_->watchHelperDeactivation();
  workspace_.setFrontmost(other);
  loop_.drain();
  EXPECT_TRUE(calls_.empty());
  tour_->panelDidResignKey();
  loop_.drain();
  EXPECT_EQ(calls_, std::vector<std::string>{"reclaimKeyboard"});
  platform::setMainQueue(nullptr);
}

TEST_F(LauncherTourTest, SettingsRequestsDuringTheTourAreCountedAndRung) {
  shown_ = false;
  tour_->noteTourSettingsRequest();
  tour_->noteTourSettingsRequest();
  EXPECT_EQ(tour_->tourCounters(), (TourProgress{2, 0, false}));
  shown_ = true;
  EXPECT_EQ(tour_->tourProgress(), (TourProgress{2, 0, true}));
  EXPECT_EQ(calls_, (std::vector<std::string>{"doorbell", "doorbell"}));
}

}  // namespace
}  // namespace kivo
