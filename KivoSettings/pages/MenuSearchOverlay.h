#pragma once

#include "KivoSettings/controls/ShortcutPage.h"

namespace kivo {

// The menu search page: only the chord that opens the panel with the front app's menus.
class MenuSearchOverlay final : public ShortcutPage {
 public:
  static constexpr const char* explanationText = "Opens the panel with the menus of the app in focus.";

  MenuSearchOverlay(platform::ViewRef header, double sectionWidth);

  using ShortcutPage::apply;
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
};

}  // namespace kivo
