/*
 * Builds the menu item that opens the settings and gives a window its settings look, leaving alone
 * whatever already matches.
 */
#include "QorApp/QorSettings.h"

namespace qor {

std::shared_ptr<platform::MenuItem> QorSettings::menuItem(std::string title) {
  auto item = std::make_shared<platform::MenuItem>(std::move(title), std::string(openAction), std::string(keyEquivalent));
  item->setKeyEquivalentModifierMask(keyModifiers);
  return item;
}

void applySettingsChrome(platform::Window& window, std::string_view toolbarIdentifier) {
  using platform::Window;
  // The style mask is a set of bits: the flag is or-ed into the present mask, so the window keeps
  // its other styles.
  if (!(window.styleMask() & platform::WindowStyle::fullSizeContentView)) {
    window.setStyleMask(window.styleMask() | platform::WindowStyle::fullSizeContentView);
  }
  if (!window.titlebarAppearsTransparent()) window.setTitlebarAppearsTransparent(true);
  if (window.titleVisibility() != Window::TitleVisibility::hidden) window.setTitleVisibility(Window::TitleVisibility::hidden);
  if (window.titlebarSeparatorStyle() != Window::TitlebarSeparatorStyle::none) {
    window.setTitlebarSeparatorStyle(Window::TitlebarSeparatorStyle::none);
  }
  // The identifier counts only when the toolbar is made here; a later call with another identifier
  // finds this toolbar and leaves it in place.
  if (!window.toolbar()) window.setToolbar(std::make_shared<platform::Toolbar>(std::string(toolbarIdentifier)));
  if (window.toolbarStyle() != platform::Toolbar::Style::unifiedCompact) {
    window.setToolbarStyle(platform::Toolbar::Style::unifiedCompact);
  }
}

}  // namespace qor
