/*
 * Keeps a list of tabs and has the selected one's view as the single child of a host view.
 * Insertions and index changes both lead to showSelected(), which swaps the views and marks the
 * host's size as out of date. The host reads the selection back from the controller when it is
 * asked for its fitting size.
 */
#include "platform/ui/TabViewController.h"

#include <algorithm>

namespace platform {

namespace {
// The view of a tab view controller: as large as the selected tab wants to be.
class TabHostView final : public View {
 public:
  explicit TabHostView(TabViewController& owner) : owner_(owner) {}

  // Each axis is decided separately: a preferred size of 400 by 100 and content of 300 by 250 give
  // 400 by 250.
  Size fittingSize() const override {
    auto* item = owner_.selectedTabViewItem();
    if (!item || !item->viewController) return {};
    // The selected tab's content, but never smaller than the size its controller prefers.
    Size preferred = item->viewController->preferredContentSize();
    Size content = item->viewController->view()->fittingSize();
    return {std::max(preferred.width, content.width), std::max(preferred.height, content.height)};
  }

  void layout() override {
    for (auto& sub : subviews()) sub->setFrame(bounds());
  }

 private:
  TabViewController& owner_;
};
}  // namespace

TabViewController::TabViewController() = default;

void TabViewController::loadView() { setView(std::make_shared<TabHostView>(*this)); }

void TabViewController::addTabViewItem(std::shared_ptr<TabViewItem> item) {
  insertTabViewItem(std::move(item), items_.size());
}

void TabViewController::insertTabViewItem(std::shared_ptr<TabViewItem> item, std::size_t index) {
  if (!item) return;
  // An index past the end appends.
  index = std::min(index, items_.size());
  if (item->viewController) addChildViewController(item->viewController);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  // The first item is selected and shown directly, without going through tabViewDidSelectItem().
  if (selected_ < 0) {
    selected_ = 0;
    showSelected();
  } else if (static_cast<int>(index) <= selected_) {
    // Inserting at 1 while tab 2 is selected makes the selected index 3.
    ++selected_;  // the shown tab stays selected
  }
}

TabViewItem* TabViewController::selectedTabViewItem() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<std::size_t>(selected_)].get();
}

void TabViewController::setSelectedTabViewItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size()) || index == selected_) return;
  selected_ = index;
  tabViewDidSelectItem(selectedTabViewItem());
}

// An override that does not call this leaves the previous tab's view in place.
void TabViewController::tabViewDidSelectItem(TabViewItem*) { showSelected(); }

void TabViewController::showSelected() {
  View* host = view();
  auto* item = selectedTabViewItem();
  // An item without a controller gives null: the old view is removed and the host stays empty.
  ViewRef next = item && item->viewController ? item->viewController->viewRef() : nullptr;
  if (next == shown_) return;
  if (shown_) shown_->removeFromSuperview();
  shown_ = next;
  if (shown_) {
    shown_->setFrame(host->bounds());
    shown_->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    host->addSubview(shown_);
  }
  host->invalidateIntrinsicContentSize();
}

}  // namespace platform
