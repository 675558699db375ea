/*
 * Builds the settings window and panel and keeps their size in step with their pages. Each method
 * that adds a row, group or page passes it to the page controller and then calls fitContentSize(),
 * so the window is never left at a stale size. The shared code reaches the concrete window and its
 * controllers through virtual accessors, so it can run only once those members exist.
 */
#include "QorApp/QorSettingsWindowing.h"

#include <algorithm>

#include "QorApp/QorSettings.h"

namespace qor {

void QorSettingsWindowing::addRow(std::string_view title, platform::ViewRef control, bool centred) {
  firstPage().addRow(title, std::move(control), centred);
  fitContentSize();
}

void QorSettingsWindowing::addUnlabelledRow(platform::ViewRef control) {
  firstPage().addUnlabelledRow(std::move(control));
  fitContentSize();
}

void QorSettingsWindowing::addWideRow(platform::ViewRef view) {
  firstPage().addWideRow(std::move(view));
  fitContentSize();
}

void QorSettingsWindowing::addToFirstPage(platform::ViewRef view) {
  firstPage().addView(std::move(view));
  fitContentSize();
}

std::shared_ptr<QorSettingsGroup> QorSettingsWindowing::addGroup() {
  auto group = firstPage().addGroup();
  fitContentSize();
  return group;
}

std::shared_ptr<QorSettingsContentView> QorSettingsWindowing::addPage(const std::string& title,
                                                                      const std::string& symbolName) {
  auto page = settingsPages().addPage(title, symbolName);
  fitContentSize();
  return page;
}

// The pages report their size without the chrome, so its height is added here; the width is taken
// as it is.
void QorSettingsWindowing::fitContentSize() {
  platform::Size preferred = settingsPages().preferredSize();
  settingsWindow().setContentSize({preferred.width, preferred.height + chromeHeight()});
}

platform::Size QorSettingsWindowing::contentFloor() const {
  platform::Size floor = settingsPages().contentFloor();
  return {floor.width, floor.height + settingsRoot().floorChromeHeight()};
}

// The inverse of contentFloor(): the floor chrome is taken off before storing and added back on
// reading. If that chrome is 52, a floor of 300 stores 248, while a floor of 40 stores 0 and reads
// back as 52.
void QorSettingsWindowing::setContentFloor(platform::Size floor) {
  settingsPages().setContentFloor({floor.width, std::max(0.0, floor.height - settingsRoot().floorChromeHeight())});
  fitContentSize();
}

void QorSettingsWindowing::configureSettingsWindow(const std::shared_ptr<QorSettingsRootController>& root) {
  platform::Window& window = settingsWindow();
  window.setTitle("Settings");
  // Closing only hides the window, so its owner can show it again.
  window.setReleasedWhenClosed(false);
  window.setExcludedFromWindowsMenu(true);
  window.setRestorable(false);
  // The root controller goes in before the chrome is applied and the size fitted, so both work on
  // a window that has its content.
  window.setContentViewController(root);
  applySettingsChrome(window, toolbarIdentifier);
  fitContentSize();
}

// The 1 by 1 frame is only a start; the set-up call fits the real size. pages_ is declared before
// root_ and so is ready when root_ is made from it. The set-up runs in the constructor's body
// because it calls the virtual accessors, which dereference both.
QorSettingsWindow::QorSettingsWindow(std::shared_ptr<QorAppearanceController> appearanceController,
                                     std::optional<platform::DynamicColor> accent, bool groupsAppearance,
                                     bool appearanceOnFirstPage)
    : Window({0, 0, 1, 1}, platform::WindowStyle::titled | platform::WindowStyle::closable),
      pages_(QorSettingsPageController::make(std::move(appearanceController), std::move(accent), firstTitle,
                                             firstSymbol, groupsAppearance, appearanceOnFirstPage)),
      root_(QorSettingsRootController::make(pages_)) {
  configureSettingsWindow(root_);
}

void QorSettingsWindow::makeKeyAndOrderFront() {
  // Done before the window appears, so the pop-ups don't show an outdated choice.
  pages_->syncAppearancePopUps();
  Window::makeKeyAndOrderFront();
}

QorSettingsPanel::QorSettingsPanel(std::shared_ptr<QorAppearanceController> appearanceController,
                                   std::optional<platform::DynamicColor> accent, bool groupsAppearance)
    : Panel({0, 0, 1, 1},
            platform::WindowStyle::titled | platform::WindowStyle::closable | platform::WindowStyle::utilityWindow),
      pages_(QorSettingsPageController::make(std::move(appearanceController), std::move(accent), firstTitle,
                                             firstSymbol, groupsAppearance, true)),
      root_(QorSettingsRootController::make(pages_)) {
  // Keeps the panel on screen while another application is active; the next line lets it appear
  // alongside a full-screen window.
  setHidesOnDeactivate(false);
  setCollectionBehavior(platform::WindowCollection::fullScreenAuxiliary);
  configureSettingsWindow(root_);
}

void QorSettingsPanel::makeKeyAndOrderFront() {
  pages_->syncAppearancePopUps();
  Panel::makeKeyAndOrderFront();
}

void QorSettingsPanel::keyDown(const platform::Event& event) {
  // Escape is handled here and closes the panel through cancelOperation(); other keys go on to the
  // base class.
  if (event.keyCode == platform::KeyCode::escape) {
    cancelOperation();
    return;
  }
  Panel::keyDown(event);
}

}  // namespace qor
