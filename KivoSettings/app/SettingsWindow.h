#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/client/SettingsChannel.h"
#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/FeatureRows.h"
#include "KivoSettings/controls/ShortcutRecorderView.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "KivoSettings/pages/AppearancePage.h"
#include "KivoSettings/pages/FeedbackPage.h"
#include "KivoSettings/pages/StatisticsPage.h"
#include "QorApp/QorSettingsWindowing.h"
#include "core/search/PanelLayout.h"
#include "core/models/IntroTourState.h"
#include "core/settings/FeaturesSegment.h"
#include "core/settings/KivoModule.h"
#include "core/settings/SettingsDestination.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SegmentedControl.h"

namespace kivo {

// The one settings window: five tabs (General, Appearance, Features, Statistics, Feedback) that
// show only what Kivo answers and send every change to Kivo through the channel. The feature
// pages glide in over the Features tab.
class SettingsWindow final : public qor::QorSettingsWindow {
 public:
  static constexpr platform::Size contentFloorSize{684, 569};
  static constexpr double glideDuration = 0.22;
  static constexpr std::chrono::milliseconds bookmarksRetryDelay{1500};
  static constexpr const char* notRespondingText = "Kivo is not responding, so its access could not be checked.";
  static constexpr const char* loginWarningText =
      "Allow Kivo to start at login in Settings for this to take effect.";
  // The note under a login entry that starts Kivo from a build folder (`folder`, shortened).
  static std::string loginFromBuildFolderText(const std::string& folder);
  static constexpr const char* takenWarningText =
      "Another app is using this shortcut. Kivo can\u2019t be summoned with it.";
  // The warning when Kivo kept its chord because another program holds the one recorded.
  static std::string refusedWarningText(Shortcut refused, Shortcut kept);

  // `shows` tells whether a feature module is part of this build.
  SettingsWindow(std::shared_ptr<qor::QorAppearanceController> appearance, platform::DynamicColor accent,
                 std::function<bool(KivoModule)> shows);
  ~SettingsWindow() override;

  // Set by the app delegate.
  std::function<void()> onClose;
  std::function<void()> onQuit;
  std::function<void(Shortcut)> onShortcutRecorded;
  std::function<void()> onPanelWidthChanged;
  std::function<void(const std::string& title)> onTabSelected;
  // Asked whether the application is active (the default asks the application).
  std::function<bool()> isApplicationActive;

  void setClient(std::shared_ptr<SettingsChannel> client) { client_ = std::move(client); }
  const std::shared_ptr<SettingsChannel>& client() const { return client_; }

  // The first fill after the client is set.
  void loadState();
  void refreshStatus();
  void openPendingDestination();
  void applicationDidBecomeActive();
  void stopRecording();
  std::vector<RecorderField*> recorderFields();
  bool selectTab(const std::string& title);
  bool selectTabByNumber(const std::string& characters);
  std::vector<std::string> tabTitles() const;
  std::string selectedTabTitle() const;

  // The launcher shortcut: sent to Kivo, Kivo's answer shown; true when Kivo registered it.
  bool recordShortcut(Shortcut shortcut);
  void applyShortcutReply(const std::optional<SettingsReply>& reply);
  // A feature's shortcut sent with its message; true when Kivo took exactly that shortcut.
  bool recordFeatureShortcut(Shortcut shortcut, SettingsBridge::Message message, KivoModule module);
  // Kivo's and the system's hot keys paused while any recorder records.
  void recordingChanged(bool isRecording);

  // The Features tab.
  void selectFeaturesSegment(FeaturesSegment segment, bool send);
  FeaturesSegment featuresSegment() const { return featuresSegment_; }
  void applyStatus(KivoModule module, const std::optional<SettingsReply>& reply);
  void openFeaturePage(KivoModule module);
  void openDestination(SettingsDestination destination);

  // Feature pages over the Features tab.
  void installOverlay(const std::shared_ptr<SlidingPage>& page);
  void showOverlay(SlidingPage& page);
  void hideOverlay(SlidingPage& page, bool animated);
  SlidingPage* shownOverlay() const { return shownOverlay_; }
  FeaturePage* featurePage(KivoModule module) const;

  // Controls, for the pages, the tour and tests.
  ShortcutRecorderView& recorder() { return *recorder_; }
  WrappingLabel& warning() { return *warning_; }
  WrappingLabel& loginWarning() { return *loginWarning_; }
  platform::ImageView& loginBadge() { return *loginBadge_; }
  SquareSwitch& loginSwitch() { return *loginSwitch_; }
  SquareSwitch& controlKeysSwitch() { return *controlKeysSwitch_; }
  SquareSwitch& menuBarIconSwitch() { return *menuBarIconSwitch_; }
  platform::PopUpButton& idleOrderPopUp() { return *idleOrderPopUp_; }
  platform::SegmentedControl& featuresSegmentControl() { return *segmentControl_; }
  SquareSwitch* featureSwitch(KivoModule module) const;
  platform::Button* featureButton(KivoModule module) const;
  WrappingLabel& accessStatus() { return *accessStatus_; }
  platform::ImageView& accessBadge() { return *access_.badge; }
  platform::Button& accessButton() { return *access_.button; }
  const std::shared_ptr<qor::QorSettingsContentView>& featuresPage() const { return featuresPage_; }
  const std::shared_ptr<qor::QorSettingsContentView>& appearancePage() const { return appearancePage_; }
  const std::shared_ptr<qor::QorSettingsContentView>& statisticsPage() const { return statisticsPage_; }
  std::optional<PanelWidth> savedPanelWidth() const { return savedPanelWidth_; }
  AppearancePage& appearanceTab() { return *appearanceTab_; }
  StatisticsPage& statistics() { return *statistics_; }
  FeedbackPage& feedbackTab() { return *feedbackTab_; }
  // The Appearance tab's sends, with the launcher-width bookkeeping behind onPanelWidthChanged.
  void sendAppearance(SettingsBridge::Message message, const SettingsRequest& request);
  static std::string versionText();
  // The screen rectangles of the tabs the tour points at, from the tab bar's accessibility
  // elements; empty when the bar is hidden.
  std::map<TourTab, platform::Rect> tabFrames();
  // A view's rectangle on screen while it shows in this window (neither it nor an ancestor
  // hidden); none otherwise. The tour points at the Appearance tab's width slider with it.
  std::optional<platform::Rect> screenFrame(const platform::View& view) const;
  // The row width of every tab: the content floor less twice the group margin.
  double rowWidth() const;

  // Window behaviour.
  void cancelOperation() override;
  void close() override;
  void setFrame(platform::Rect frame, bool display = true) override;
  void sendEvent(const platform::Event& event) override;
  void becomeKeyWindow() override;
  void resignKeyWindow() override;

 private:
  struct PermissionRow {
    std::shared_ptr<platform::TextField> label;
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::ImageView> badge;
  };
  struct RowControls {
    std::shared_ptr<SquareSwitch> toggle;
    std::shared_ptr<platform::Button> button;
  };
  enum class BadgeLook { granted, missing, pending };

  std::optional<SettingsReply> send(SettingsBridge::Message message, const SettingsRequest& request);
  std::optional<SettingsReply> ask(SettingsBridge::Message message) { return send(message, SettingsRequest{}); }
  bool shows(KivoModule module) const { return shows_ && shows_(module); }

  void buildPages();
  void buildGeneralPage();
  void addQuitButton();
  void buildFeaturesPage();
  void addSegmentBox(FeaturesSegment segment);
  void showFeaturesSegment(FeaturesSegment segment);
  platform::ViewRef makePermissionRow(PermissionRow& row);
  void setBadge(platform::ImageView& badge, BadgeLook look);
  void styleGeneralLabels();
  void stylePage(qor::QorSettingsContentView& page);

  void applyLoginStatus(const std::optional<SettingsReply>& reply);
  void sendSwitch(SquareSwitch& toggle, SettingsBridge::Message message, bool absentShowsOff);
  void featureToggled(KivoModule module);
  void applyWindowManagementStatus(const std::optional<SettingsReply>& reply);
  void showStatus(KivoModule module, const std::optional<SettingsReply>& reply);
  // What of the Features tab shows and changes its height: the rows' "Settings" buttons, the
  // permission buttons and the access note.
  std::vector<std::string> featuresTabShape() const;
  void applyPlainSwitch(KivoModule module, const std::optional<SettingsReply>& reply);
  void applyPermissionRows(KivoModule module, const std::optional<SettingsReply>& reply);
  void retryBookmarks(const std::optional<SettingsReply>& reply);
  void idleOrderChanged();
  bool keyEquivalent(const platform::Event& event);
  bool clickOutsideEditedControl(const platform::Event& event) const;
  FeaturePageContext pageContext(const FeaturePageEntry& pageEntry);
  void glide(SlidingPage& page, double from, double to, bool showing, std::uint64_t token);
  void fitOverlay(SlidingPage* page);

  std::function<bool(KivoModule)> shows_;
  std::shared_ptr<SettingsChannel> client_;
  std::shared_ptr<ShortcutRecorderView> recorder_;
  std::shared_ptr<SquareSwitch> loginSwitch_, controlKeysSwitch_, menuBarIconSwitch_;
  std::shared_ptr<platform::PopUpButton> idleOrderPopUp_;
  std::shared_ptr<platform::ImageView> loginBadge_;
  std::shared_ptr<WrappingLabel> loginWarning_, hint_, warning_, accessStatus_;
  std::map<KivoModule, RowControls> rows_;
  PermissionRow access_, screenRecording_, fullDiskAccess_, notifications_;
  std::shared_ptr<platform::SegmentedControl> segmentControl_;
  FeaturesSegment featuresSegment_ = FeaturesSegment::search;
  std::map<FeaturesSegment, std::shared_ptr<qor::QorSettingsGroup>> segmentBoxes_;
  std::shared_ptr<qor::QorSettingsContentView> featuresPage_, appearancePage_, statisticsPage_;
  std::map<KivoModule, std::shared_ptr<FeaturePage>> pages_;
  struct Overlay {
    std::shared_ptr<SlidingPage> page;
    platform::ConstraintRef top;
    platform::ConstraintRef height;
    double presented = 0;  // the top constant as the page is drawn now
  };
  std::vector<Overlay> overlays_;
  Overlay* overlay(const SlidingPage& page);
  SlidingPage* shownOverlay_ = nullptr;
  std::uint64_t pageGlide_ = 0;
  std::optional<PanelWidth> savedPanelWidth_;
  bool previewedOtherWidth_ = false;
  std::unique_ptr<AppearancePage> appearanceTab_;
  // Made with the window and kept for its whole life.
  std::unique_ptr<StatisticsPage> statistics_ = std::make_unique<StatisticsPage>();
  std::unique_ptr<FeedbackPage> feedbackTab_;
  bool lostKeyWhileActive_ = false;
  platform::Application::ObserverToken activationObserver_ = 0;
  bool hasRetriedFocusAuthorization_ = false;
  bool hasRetriedBookmarks_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
