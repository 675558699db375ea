#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "KivoSettings/client/SettingsChannel.h"
#include "KivoSettings/client/SettingsClient.h"
#include "KivoSettings/controls/ShortcutRecorderView.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "KivoSettings/intro/SetupPageView.h"
#include "KivoSettings/intro/SetupPages.h"
#include "KivoSettings/intro/SetupPressButton.h"
#include "KivoSettings/intro/SetupRestartNote.h"
#include "KivoSettings/intro/SetupRootView.h"
#include "KivoSettings/intro/SetupScatter.h"
#include "KivoSettings/intro/SetupSpinner.h"
#include "KivoSettings/intro/SetupSticker.h"
#include "QorApp/QorSettingsTopGrain.h"
#include "core/search/PanelLayout.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace kivo {

// The first-run setup window: three hand-drawn pages (the launcher shortcut, opening at login,
// the permissions and the folders) that a new user walks through before the intro. It keeps no
// settings: it shows what Kivo answers over the bridge and sends every change there.
class SetupWindow final : public platform::Window, public std::enable_shared_from_this<SetupWindow> {
 public:
  using Page = Setup::Page;
  using Access = Setup::Access;
  // The probe: one request on the client's own queue with short time-outs, answered on the
  // main queue.
  using Ask = std::function<void(SettingsBridge::Message, std::function<void(std::optional<SettingsReply>)>)>;

  static constexpr double width = 684;
  static constexpr double pageTop = 178;
  static constexpr double pollSeconds = 0.5;

  // The channel and probe may be absent (no bridge at all).
  // The probe of a settings client, as the window asks it.
  static Ask askThrough(std::shared_ptr<SettingsClient> client);
  static std::shared_ptr<SetupWindow> make(SettingsChannel* channel, Ask probe, std::optional<PanelLayout> layout,
                                           bool reduceMotion, std::vector<SetupScatter::Placement> placements);
  ~SetupWindow() override;

  // The settings window's top grain for a panel grain value (its table); none gives the design
  // system's default grain. The program installs the settings window's table.
  static inline std::function<std::optional<qor::QorSettingsTopGrain>(std::int64_t)> topGrainFor =
      [](std::int64_t) { return std::optional<qor::QorSettingsTopGrain>{}; };

  // Replaceable.
  std::function<void()> onDone = [] {};
  std::function<void()> onOpenFullDiskAccess;
  std::function<double()> nextJigglePause;

  void scheduleJiggle();
  // Actions.
  void goNext();
  void goBack();
  void loginToggled();
  void openAccessibility();
  void openScreenRecording();
  void openFullDiskAccess();
  void allowAccess();

  // Told when the window becomes visible on screen or hidden (ordered out, covered).
  void occlusionChanged(bool visible);

  void close() override;
  void becomeKeyWindow() override;
  void resignKeyWindow() override;
  void orderFront() override;
  void orderOut() override;

  // What the window shows.
  Page page() const { return page_; }
  bool animates() const { return animates_; }
  bool isClosed() const { return isClosed_; }
  int missedAnswers() const { return missedAnswers_; }
  bool isRestartShown() const { return isRestartShown_; }
  bool isPolling() const { return accessTimer_.has_value(); }
  bool isWaitingForFolders() const { return isWaitingForFolders_; }
  const std::optional<Setup::Folders>& folders() const { return folders_; }
  const std::set<Access>& awaitedRows() const { return awaitedRows_; }
  bool isJiggleScheduled() const { return jiggleTimer_.has_value(); }

  SetupRootView& root() const { return *root_; }
  SetupScatterView& scatterView() const { return *scatterView_; }
  SetupSticker& sticker() const { return *sticker_; }
  SetupPageView* pageView() const { return pageView_.get(); }
  SetupPressButton& backButton() const { return *backButton_; }
  SetupPressButton& nextButton() const { return *nextButton_; }
  platform::TextField& counterLabel() const { return *counterLabel_; }
  SetupRestartNote& restartNote() const { return *restartNote_; }
  ShortcutRecorderView& recorder() const { return *recorder_; }
  SquareSwitch& loginSwitch() const { return *loginSwitch_; }
  platform::ImageView& badge(Access access) const { return *controls_->badges[index(access)]; }
  SetupPressButton& button(Access access) const;
  SetupSpinner& spinner(Access access) const { return *controls_->spinners[index(access)]; }

  // The badge styles the settings window shares.
  static constexpr const char* grantedDescription = "Kivo has access";
  static constexpr const char* missingDescription = "Kivo does not have access";

 private:
  SetupWindow(SettingsChannel* channel, Ask probe, std::optional<PanelLayout> layout, bool reduceMotion,
              std::vector<SetupScatter::Placement> placements);
  void init(std::optional<PanelLayout> layout);
  static std::size_t index(Access access) { return static_cast<std::size_t>(access); }

  void buildViews();
  void layoutFooter();
  void updateNextButton();
  void placeRestartNote();
  void loadShortcut();
  void showPage(Page page, bool animated);
  void fitWindow(double contentHeight, bool animated);
  void finish();
  void endRecording();
  void recordingChanged(bool recording);
  bool recordShortcut(Shortcut shortcut);
  void applyLogin(const std::optional<SettingsReply>& answer);
  void syncAccessPolling();
  void askAccessStatus();
  void handleAccessReply(const std::optional<SettingsReply>& answer);
  void updateRow(Access access, bool hasAnswer, bool granted);
  void updateSpinner(Access access);
  void updateRestartNote(bool animated);
  void updateRestartDots();
  void openSettingsFor(Access access);
  void pollFolders();
  void logAnswer(const std::optional<SettingsReply>& answer);
  void cancelTimer(std::optional<platform::RunLoop::TimerId>& timer);

  SettingsChannel* client_;
  Ask probe_;
  bool animates_;
  Page page_ = Page::shortcut;
  std::optional<Setup::Folders> folders_;
  bool isWaitingForFolders_ = false;
  std::optional<platform::RunLoop::TimerId> pollTimer_;
  std::optional<platform::RunLoop::TimerId> jiggleTimer_;
  std::shared_ptr<SetupRootView> root_;
  std::shared_ptr<SetupScatterView> scatterView_;
  std::shared_ptr<SetupSticker> sticker_;
  std::shared_ptr<SetupPageView> pageView_;
  std::shared_ptr<SetupPressButton> backButton_;
  std::shared_ptr<SetupPressButton> nextButton_;
  std::shared_ptr<platform::TextField> counterLabel_;
  std::shared_ptr<SetupRestartNote> restartNote_;
  std::shared_ptr<ShortcutRecorderView> recorder_;
  std::shared_ptr<SquareSwitch> loginSwitch_;
  std::shared_ptr<SetupControls> controls_;
  bool isOnScreen_ = true;
  bool isClosed_ = false;
  int missedAnswers_ = 0;
  std::optional<SettingsReply> lastReply_;
  bool isRestartShown_ = false;
  bool isAskingAccess_ = false;
  std::set<Access> awaitedRows_;
  struct AccessAnswer {
    std::optional<bool> accessibility, screenRecording, fullDiskAccess;
    friend bool operator==(const AccessAnswer&, const AccessAnswer&) = default;
  };
  std::optional<AccessAnswer> loggedAnswer_;
  bool hasLoggedAnswer_ = false;
  std::optional<platform::RunLoop::TimerId> accessTimer_;
};

}  // namespace kivo
