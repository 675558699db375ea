#pragma once

#include <functional>
#include <memory>

#include "KivoSettings/controls/ShortcutPage.h"
#include "KivoSettings/controls/SquareSwitch.h"

namespace kivo {

// The instant send page: the chord that sends the front app's selection to the panel, and
// whether Kivo may press Copy for apps that do not share their selection.
class InstantSendOverlay final : public ShortcutPage {
 public:
  static constexpr const char* explanationText = "Sends the selection in the app in focus to the panel.";

  InstantSendOverlay(platform::ViewRef header, double sectionWidth);
  ~InstantSendOverlay() override;

  // Installed by the settings window.
  std::function<void(bool)> onCopyFallbackChange;

  using ShortcutPage::apply;
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  SquareSwitch& copyFallbackSwitch() { return *copyFallbackSwitch_; }

 private:
  std::shared_ptr<SquareSwitch> copyFallbackSwitch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
