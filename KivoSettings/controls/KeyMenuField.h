#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KivoSettings/controls/RecorderField.h"
#include "core/settings/ModifierKeys.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"

namespace kivo {

// A field that offers a list of modifier sets in a pop-up menu instead of recording; it never
// records. It does not change its selection itself: the page sets `selected`.
class KeyMenuField final : public RecorderField {
 public:
  static constexpr platform::Size naturalSize{100, 22};

  KeyMenuField();

  std::function<void(ModifierKeys)> onChoose;

  const std::vector<ModifierKeys>& choices() const { return choices_; }
  void setChoices(std::vector<ModifierKeys> choices);
  ModifierKeys selected() const { return selected_; }
  void setSelected(ModifierKeys selected);
  // The menu last opened (none before the first), for the person's choice and for tests.
  const std::shared_ptr<platform::Menu>& menu() const { return menu_; }
  // The menu's action: the item's represented set, when it is a new choice among `choices`.
  void itemChosen(const platform::MenuItem& item);

  std::string displayText(bool isRecording) const override;
  void refresh() override;
  platform::Size intrinsicContentSize() const override { return naturalSize; }
  void mouseDown(const platform::Event& event) override;
  void layout() override;
  std::string accessibilityRole() const override;
  bool accessibilityPerformPress() override;

 private:
  void openMenu();

  std::vector<ModifierKeys> choices_;
  ModifierKeys selected_;
  std::shared_ptr<platform::ImageView> chevron_;
  std::shared_ptr<platform::Menu> menu_;
};

}  // namespace kivo
