#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/models/IntroTourState.h"
#include "core/search/PanelLayout.h"
#include "core/settings/SettingsReply.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform {
class UserDefaults;
class Workspace;
}

namespace kivo {

class SettingsHelper;

// The launcher's side of the intro and the guided tour: the tour invitation as Kivo reports
// it, the tour's counters, the end of the tour, and how the panel keeps the keyboard for a
// moment while the intro's KivoSettings quits. It reads the panel through a few questions and
// tells KivoSettings of a change by ringing the bridge's doorbell. Main thread only.
class LauncherTour final {
 public:
  // What the tour asks of the launcher panel.
  struct Panel {
    std::function<bool()> isShown;            // visible and not closing
    std::function<bool()> isTourRowSelected;  // the "Take Intro Tour" row, selected, in the empty list
    std::function<PanelLayout()> savedLayout;
    std::function<TourTargets()> outlineRects;
    std::function<void()> rebuildIdleRows;
    std::function<void()> reclaimKeyboard;  // the panel key again, the field first responder
    std::function<void()> closeCancel;
    std::function<void()> showIdleRows;  // apps mode, empty field, idle rows, fitted
    std::function<void()> ringDoorbell;
  };

  static constexpr std::chrono::seconds holdLimit{1};

  // Without a workspace, the system platform's tells when KivoSettings leaves the front.
  LauncherTour(Panel panel, platform::UserDefaults& defaults, platform::RunLoop* loop = nullptr,
               platform::Workspace* workspace = nullptr);
  ~LauncherTour();
  LauncherTour(const LauncherTour&) = delete;
  LauncherTour& operator=(const LauncherTour&) = delete;

  // The settings helper, and the bundle it runs from (to know it among the apps leaving the front).
  void setSettingsHelper(SettingsHelper* helper, std::filesystem::path helperBundle = {}) {
    helper_ = helper;
    helperBundle_ = std::move(helperBundle);
  }

  // The tour has not been taken: the idle rows then start with the tour row.
  bool introTourIsDue() const { return introTourIsDue_; }
  TourProgress tourProgress() const;
  const TourProgress& tourCounters() const { return tourCounters_; }
  bool invitationStands() const { return invitationStands_; }
  bool keepsPanelWhileIntroQuits() const { return keepsPanelWhileIntroQuits_; }

  // The bridge's questions and messages.
  void invitationReply(SettingsReply& reply);
  void tourDidClose();
  void holdPanelWhileIntroQuits();
  // The hold, and a watch on KivoSettings leaving the front, which ends it early.
  void watchHelperDeactivation();
  bool isWatchingHelperDeactivation() const { return observer_.has_value(); }
  // KivoSettings asked for the settings during the tour.
  void noteTourSettingsRequest();

  // What the panel and the settings helper report.
  void panelDidResignKey();
  // A close of the panel begins.
  void panelIsClosing();
  // An app left the front: the one at that bundle path.
  void helperDidDeactivate(const std::optional<std::filesystem::path>& bundle);
  void tourRowLostSelection();
  // The panel came up: the tour, and an invitation that went away with the panel, hear of it.
  void launcherPresented();
  // The intro's KivoSettings died or left the front during the hold.
  void helperGone();

  // Return on the intro rows.
  void playIntroFromRow();
  void takeTourFromRow();

 private:
  void reclaimIfStillHeld();
  void reclaim();
  void stopWatchingHelperDeactivation();
  platform::Workspace& workspace() const;
  bool isShown() const { return panel_.isShown && panel_.isShown(); }
  bool isShowingTour() const;
  void ring() const {
    if (panel_.ringDoorbell) panel_.ringDoorbell();
  }
  platform::RunLoop& loop() const;

  platform::Logger log_;
  Panel panel_;
  platform::RunLoop* loop_;
  platform::Workspace* workspace_;
  SettingsHelper* helper_ = nullptr;
  std::filesystem::path helperBundle_;
  std::optional<std::uint64_t> observer_;
  bool introTourIsDue_;
  bool invitationStands_ = false;
  bool invitationTakesTour_ = false;
  bool invitationAway_ = false;
  TourProgress tourCounters_;
  bool keepsPanelWhileIntroQuits_ = false;
  bool introQuitLostKey_ = false;
  bool introQuitHelperDied_ = false;
  std::shared_ptr<LauncherTour*> self_ = std::make_shared<LauncherTour*>(this);
};

}  // namespace kivo
