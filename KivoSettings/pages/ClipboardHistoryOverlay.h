#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/ShortcutRecorderView.h"
#include "core/clipboard/ClipboardHistorySettings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The clipboard history page: how long each group of clips is kept, the alias that finds the
// history in the panel, the panel's shortcut, the apps whose copies are never kept, and deleting
// the whole history. Every change goes out as the whole settings; Kivo's reply is shown again.
class ClipboardHistoryOverlay final : public FeaturePage, private platform::TextFieldDelegate {
 public:
  static constexpr const char* explanation = "Opens the panel with your clipboard history.";
  static constexpr const char* emptyText = "No ignored apps. Everything you copy is kept.";

  ClipboardHistoryOverlay(platform::ViewRef header, double sectionWidth,
                          const std::function<platform::ViewRef(const std::string&, double)>& makeSectionHeader);
  ~ClipboardHistoryOverlay() override;

  // Installed by the settings window.
  std::function<void(const ClipboardHistorySettings&)> onChange;
  std::function<void()> onClear;
  std::function<bool(Shortcut)> onRecord;
  std::function<void(bool)> onRecordingChanged;
  // The apps a person picks to ignore, as paths of desktop entries or bundles; answers through
  // the callback. The window's registry installs the open panel; without one "Add App…" picks nothing.
  std::function<void(std::function<void(std::vector<std::filesystem::path>)>)> chooseApps;

  void apply(const std::optional<SettingsReply>& reply, bool scrollToTop) override;
  std::vector<RecorderField*> recorderFields() override { return {recorder_.get()}; }

  void addIgnoredApps(const std::vector<std::string>& identifiers);
  void removeTapped(platform::Button& sender);
  void restoreDefaults();

  const ClipboardHistorySettings& settings() const { return settings_; }
  bool isLive() const { return isLive_; }
  const std::vector<std::string>& shownApps() const { return shownApps_; }
  platform::PopUpButton& lifetimePopUp(ClipGroup group) { return *popUps_.at(group); }
  platform::TextField& aliasField() { return *aliasField_; }
  platform::TextField& shortcutNote() { return *shortcutNote_; }
  platform::TextField& emptyLabel() { return *emptyLabel_; }
  ShortcutRecorderView& recorder() { return *recorder_; }
  platform::Button& addButton() { return *addButton_; }
  platform::Button& restoreButton() { return *restoreButton_; }
  platform::Button& clearButton() { return *clearButton_; }
  platform::Button* removeButton(const std::string& identifier);

 private:
  void buildListBox();
  void buildPanelBox();
  void rebuildRows();
  platform::ViewRef makeAppRow(const std::string& identifier, const std::filesystem::path& path);
  void updateButtons();
  void lifetimeChanged(ClipGroup group);
  void addTapped();
  void restoreTapped();
  void clearTapped();
  void controlTextDidEndEditing(platform::TextField& field) override;

  std::shared_ptr<ListBoxView> listBox_, panelBox_;
  std::shared_ptr<platform::View> listHeader_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<FlippedStackView> rowsStack_;
  std::shared_ptr<platform::TextField> emptyLabel_;
  std::shared_ptr<platform::Button> addButton_, restoreButton_, clearButton_;
  std::shared_ptr<ShortcutRecorderView> recorder_;
  std::shared_ptr<platform::TextField> shortcutNote_, aliasField_;
  std::map<ClipGroup, std::shared_ptr<platform::PopUpButton>> popUps_;
  ClipboardHistorySettings settings_;
  bool isLive_ = false;
  std::map<std::string, platform::Image> icons_;
  std::vector<std::string> shownApps_;
  std::vector<std::shared_ptr<platform::Button>> removeButtons_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
