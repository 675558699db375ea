#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "core/models/ScreenshotsSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/StackView.h"

namespace kivo {

// The screenshot-copy page: where Kivo puts each new screenshot (the clipboard, or only the
// clipboard history), a warning when that is the history while the history is off, and Restore
// Defaults. The destination goes to Kivo through the window. The desktop's screenshot tools
// write their files at once and show no floating thumbnail that would hold them back, so the
// page offers no switch for one.
class ScreenshotsOverlay final : public FeaturePage {
 public:
  static constexpr const char* historyNoteText = "Clipboard history is off, so screenshots are not saved.";
  static const char* explanationOf(ScreenshotsSettings::Destination destination);

  // `folder`: the screenshot folder Kivo follows, as the page names it.
  ScreenshotsOverlay(platform::ViewRef header, double sectionWidth, std::string folder);
  // The sentence naming the folder, the home folder shown as "~".
  static std::string folderText(const std::string& folder, const std::string& home);
  // The folder the desktop's screenshot tools save to, which Kivo follows.
  static std::string followedFolder();
  ~ScreenshotsOverlay() override;

  // Installed by the settings window.
  std::function<void(const ScreenshotsSettings&)> onChange;

  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  // No settings: the feature's state is unknown (the pop-up disabled, showing the default).
  void apply(std::optional<ScreenshotsSettings> settings, std::optional<bool> clipboardHistoryEnabled);

  void changed();
  void restoreTapped();

  const ScreenshotsSettings& settings() const { return settings_; }
  std::optional<bool> clipboardHistoryEnabled() const { return clipboardHistoryEnabled_; }
  platform::PopUpButton& popUp() { return *popUp_; }
  WrappingLabel& explanation() { return *explanation_; }
  WrappingLabel& folderNote() { return *folderNote_; }
  platform::StackView& historyRow() { return *historyRow_; }
  platform::ImageView& historyBadge() { return *historyBadge_; }
  platform::Button& restoreButton() { return *restoreButton_; }

 private:
  void refreshTexts();

  std::shared_ptr<platform::PopUpButton> popUp_;
  std::shared_ptr<WrappingLabel> explanation_;
  std::shared_ptr<WrappingLabel> historyNote_;
  std::shared_ptr<WrappingLabel> folderNote_;
  std::shared_ptr<platform::ImageView> historyBadge_;
  std::shared_ptr<platform::StackView> historyRow_;
  std::shared_ptr<platform::Button> restoreButton_;
  ScreenshotsSettings settings_;
  std::optional<bool> clipboardHistoryEnabled_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
