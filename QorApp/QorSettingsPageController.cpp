/*
 * Builds the tabs from content views and keeps three lists in the same order: the pages, the tab
 * items and the entries of the drawn tab bar. A click in the bar sets the selected index; the
 * selection callback then lets the root controller wrap the page switch in a window resize, and
 * afterwards updates the bar, the title and the owner's callback. Sizes flow the other way: the
 * pages are measured and the largest width and height are given to every tab.
 */
#include "QorApp/QorSettingsPageController.h"

#include <algorithm>

#include "QorApp/QorSettingsRootController.h"

namespace qor {

std::shared_ptr<QorSettingsPageController> QorSettingsPageController::make(
    std::shared_ptr<QorAppearanceController> appearanceController, std::optional<platform::DynamicColor> accent,
    std::string firstTitle, std::string firstSymbol, bool groupsAppearance, bool appearanceOnFirstPage) {
  // The constructor alone leaves the tab bar and the pages null, so controllers have to be created
  // through this function.
  auto c = std::make_shared<QorSettingsPageController>(groupsAppearance);
  c->tabBar_ = std::make_shared<QorSettingsTabBar>(platform::Rect{0, 0, 360, 52});
  c->firstPage_ = std::make_shared<QorSettingsContentView>(appearanceOnFirstPage ? appearanceController : nullptr,
                                                           groupsAppearance);
  // The appearance controller waits here until addAppearancePage() takes it.
  if (!appearanceOnFirstPage) c->pendingAppearance_ = appearanceController;
  c->feedbackPage_ = std::make_shared<QorSettingsContentView>(nullptr, false);
  c->pages_ = {c->firstPage_, c->feedbackPage_};
  c->setTabStyle(TabStyle::unspecified);
  if (accent) {
    c->tabBar_->setAccent(*accent);
    c->tabBar_->setNeedsDisplay();
  }
  // Tabs are added in the order of pages_, so one index serves both.
  c->addTabViewItem(c->pageItem(c->firstPage_, firstTitle, firstSymbol));
  c->addTabViewItem(c->pageItem(c->feedbackPage_, feedbackTitle, feedbackSymbol));
  // The controller owns the bar and the bar owns this closure; a strong pointer in it would keep
  // both alive for good.
  std::weak_ptr<QorSettingsPageController> weak = c;
  c->tabBar_->onSelect = [weak](int index) {
    if (auto self = weak.lock()) self->setSelectedTabViewItemIndex(index);
  };
  c->refreshTabBarItems();
  return c;
}

std::shared_ptr<platform::TabViewItem> QorSettingsPageController::pageItem(
    const std::shared_ptr<QorSettingsContentView>& page, const std::string& title, const std::string& symbolName) {
  auto controller = std::make_shared<platform::ViewController>();
  controller->setView(page);
  controller->setTitle(title);
  platform::Size fitting = page->fittingSize();
  controller->setPreferredContentSize(
      {std::max(fitting.width, page->contentFloor().width), std::max(fitting.height, page->contentFloor().height)});
  auto item = std::make_shared<platform::TabViewItem>(controller);
  item->label = title;
  item->imageSymbolName = symbolName;
  // refreshTabBarItems() reads the symbol back from the identifier, so it has to stay the symbol's
  // name.
  item->identifier = symbolName;
  return item;
}

std::shared_ptr<QorSettingsContentView> QorSettingsPageController::addPage(const std::string& title,
                                                                           const std::string& symbolName) {
  return insert(std::make_shared<QorSettingsContentView>(nullptr, false), title, symbolName);
}

std::shared_ptr<QorSettingsContentView> QorSettingsPageController::addAppearancePage(const std::string& title,
                                                                                     const std::string& symbolName) {
  auto page = std::make_shared<QorSettingsContentView>(pendingAppearance_, groupsAppearance_);
  // The controller is handed out once; a further call would build its page with a null one.
  pendingAppearance_ = nullptr;
  return insert(page, title, symbolName);
}

std::shared_ptr<QorSettingsContentView> QorSettingsPageController::insert(std::shared_ptr<QorSettingsContentView> page,
                                                                          const std::string& title,
                                                                          const std::string& symbolName) {
  // The floor has to be set before pageItem() is called, which reads it for the tab's first
  // preferred size.
  page->setContentFloor(contentFloor_);
  // The new page goes just before the last one: with two pages the index is 1, and Feedback moves
  // from 1 to 2.
  std::size_t index = pages_.empty() ? 0 : pages_.size() - 1;
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(index), page);
  insertTabViewItem(pageItem(page, title, symbolName), index);
  refreshTabBarItems();
  return page;
}

void QorSettingsPageController::setToolTip(std::optional<std::string> toolTip, int index) {
  // An index without a tab is ignored. An empty tooltip value clears the one that was there.
  if (index < 0 || index >= static_cast<int>(tabViewItems().size())) return;
  tabViewItems()[static_cast<std::size_t>(index)]->toolTip = std::move(toolTip);
  refreshTabBarItems();
}

void QorSettingsPageController::refreshTabBarItems() {
  std::vector<QorSettingsTabBar::Item> items;
  for (const auto& item : tabViewItems()) {
    const auto* symbol = std::get_if<std::string>(&item->identifier);
    items.push_back({item->label, symbol ? *symbol : fallbackSymbol, item->toolTip});
  }
  tabBar_->setItems(std::move(items), selectedTabViewItemIndex());
}

platform::Size QorSettingsPageController::preferredSize() {
  // Sizes reported earlier give way to 1 by 1 while the pages are measured, and then to the shared
  // result.
  for (const auto& item : tabViewItems()) item->viewController->setPreferredContentSize({1, 1});
  platform::Size size = contentFloor_;
  if (!pages_.empty()) {
    size = {0, 0};
    for (const auto& page : pages_) {
      platform::Size p = page->preferredSize();
      // Width and height are maximised separately: pages of 480 by 300 and 420 by 500 give 480 by
      // 500.
      size.width = std::max(size.width, p.width);
      size.height = std::max(size.height, p.height);
    }
  }
  for (const auto& item : tabViewItems()) item->viewController->setPreferredContentSize(size);
  return size;
}

void QorSettingsPageController::setContentFloor(platform::Size floor) {
  if (floor == contentFloor_) return;
  // Kept as well as passed on, so that pages inserted later start with the same floor.
  contentFloor_ = floor;
  for (const auto& page : pages_) page->setContentFloor(floor);
}

void QorSettingsPageController::syncAppearancePopUps() {
  for (const auto& page : pages_) page->refreshAppearancePopUp();
}

QorSettingsRootController* QorSettingsPageController::root() const {
  // Null when there is no parent or the parent is of another type; callers then switch pages
  // without a resize.
  return dynamic_cast<QorSettingsRootController*>(parentViewController());
}

void QorSettingsPageController::tabViewDidSelectItem(platform::TabViewItem* item) {
  if (auto* r = root()) {
    // The switch is passed as a closure because the root has to act both before and after it. It
    // runs before animateResize() returns, so the raw pointers are still good.
    r->animateResize([this, item] { TabViewController::tabViewDidSelectItem(item); });
  } else {
    TabViewController::tabViewDidSelectItem(item);
  }
  // The index is read after the base class has handled the selection, so the bar, title and
  // callback all see the new tab.
  tabBar_->select(selectedTabViewItemIndex());
  if (auto* r = root(); r && r->showsSelectedTabAsTitle()) r->updateTitle();
  if (onSelectedTabChanged) onSelectedTabChanged(selectedTabViewItemIndex());
}

}  // namespace qor
