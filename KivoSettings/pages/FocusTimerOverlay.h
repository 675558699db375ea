#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "KivoSettings/pages/FocusHistoryOverlay.h"
#include "core/models/FocusTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The focus timer page: the list of focus entries edited in place, the three switches (clock in
// the menu bar, sound, notification) and the count of finished periods with Show… and Clear. It
// edits its own copy of the entries and sends the whole list after every change.
class FocusTimerOverlay final : public FeaturePage, public platform::TextFieldDelegate {
 public:
  FocusTimerOverlay(platform::ViewRef header, double sectionWidth);
  // Made through the window's context, with the seven closures sending to Kivo.
  static std::shared_ptr<FocusTimerOverlay> make(const FeaturePageContext& context);

  static std::string historyText(std::int64_t count);

  void apply(const std::optional<SettingsReply>& reply, bool scrollToTop) override;

  std::function<void(FocusSettings)> onPresetsChange;
  std::function<void(bool)> onMenuBarChange;
  std::function<void(bool)> onSoundChange;
  std::function<void(bool)> onNotificationChange;
  std::function<void()> onClearHistory;
  std::function<void()> onOpenNotificationSettings;
  std::function<void()> onShowHistory;

  void addTapped();
  void removeTapped(const platform::View& sender);
  void workChanged(platform::PopUpButton& sender);
  void breakChanged(platform::PopUpButton& sender);
  void longBreakChanged(platform::PopUpButton& sender);
  void roundsChanged(platform::PopUpButton& sender);
  void controlTextDidEndEditing(platform::TextField& field) override;

  // The history page, made the first time it is shown and kept with this page.
  FocusHistoryOverlay& historyOverlay();
  bool presents(const SlidingPage* page) const override {
    return page == this || (page && page == historyOverlay_.get());
  }

  const std::vector<FocusPreset>& presets() const { return presets_; }
  bool isLive() const { return isLive_; }
  platform::StackView& rowsStack() { return *rowsStack_; }
  platform::ScrollView& scrollView() { return *scrollView_; }
  platform::TextField& emptyLabel() { return *emptyLabel_; }
  platform::Button& addButton() { return *addButton_; }
  SquareSwitch& menuBarSwitch() { return *menuBarSwitch_; }
  SquareSwitch& soundSwitch() { return *soundSwitch_; }
  SquareSwitch& notificationSwitch() { return *notificationSwitch_; }
  WrappingLabel& notificationStatus() { return *notificationStatus_; }
  platform::Button& notificationButton() { return *notificationButton_; }
  platform::TextField& historyLabel() { return *historyLabel_; }
  platform::Button& showHistoryButton() { return *showHistoryButton_; }
  platform::Button& clearButton() { return *clearButton_; }

 private:
  void build();
  void menuBarToggledAction();
  void soundToggledAction();
  void notificationToggledAction();
  void openNotificationSettingsAction();
  void showHistoryAction();
  void clearAction();
  void reloadRows();
  void refreshNotificationStatus();
  platform::ViewRef makeRow(std::size_t index);
  std::shared_ptr<platform::PopUpButton> makePopUp(const std::string& identifier,
                                                   void (FocusTimerOverlay::*action)(platform::PopUpButton&));
  // The entry a control of row i belongs to, found through its identifier's index.
  std::optional<std::size_t> rowIndex(const std::string& prefix, const platform::View& sender) const;
  void endEditing();
  void changed();

  std::shared_ptr<ListBoxView> listBox_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<FlippedStackView> rowsStack_;
  std::shared_ptr<platform::TextField> emptyLabel_;
  std::shared_ptr<platform::Button> addButton_;
  std::shared_ptr<SquareSwitch> menuBarSwitch_;
  std::shared_ptr<SquareSwitch> soundSwitch_;
  std::shared_ptr<SquareSwitch> notificationSwitch_;
  std::shared_ptr<WrappingLabel> notificationStatus_;
  std::shared_ptr<platform::Button> notificationButton_;
  std::shared_ptr<platform::TextField> historyLabel_;
  std::shared_ptr<platform::Button> showHistoryButton_;
  std::shared_ptr<platform::Button> clearButton_;
  std::shared_ptr<FocusHistoryOverlay> historyOverlay_;
  std::vector<FocusPreset> presets_;
  bool showsMenuBarItem_ = true;
  bool playsSound_ = true;
  bool sendsNotification_ = false;
  std::optional<bool> isAuthorized_;
  std::int64_t historyCount_ = 0;
  bool isLive_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
