#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

// One tab: its label, an identifier of the owner's choosing, an optional symbol name for its
// image, a tool tip and the controller whose view it shows.
struct TabViewItem {
  using Identifier = std::variant<std::monostate, std::string, std::int64_t>;

  explicit TabViewItem(std::shared_ptr<ViewController> controller) : viewController(std::move(controller)) {}

  std::string label;
  Identifier identifier;
  std::optional<std::string> imageSymbolName;
  std::optional<std::string> toolTip;
  std::shared_ptr<ViewController> viewController;
};

// Shows one of its tab items' views at a time. With the unspecified tab style it draws no tab
// control of its own, and its owner picks tabs through setSelectedTabViewItemIndex.
class TabViewController : public ViewController {
 public:
  enum class TabStyle : int { segmentedControlOnTop = 0, segmentedControlOnBottom = 1, toolbar = 2, unspecified = -1 };

  TabViewController();

  TabStyle tabStyle() const { return style_; }
  void setTabStyle(TabStyle style) { style_ = style; }

  const std::vector<std::shared_ptr<TabViewItem>>& tabViewItems() const { return items_; }
  void addTabViewItem(std::shared_ptr<TabViewItem> item);
  void insertTabViewItem(std::shared_ptr<TabViewItem> item, std::size_t index);
  // −1 when there are no items.
  int selectedTabViewItemIndex() const { return selected_; }
  // Selects and shows another tab; the did-select hook runs only for a real change.
  void setSelectedTabViewItemIndex(int index);
  TabViewItem* selectedTabViewItem() const;

  // Runs after the selection changed; the base shows the selected item's view.
  virtual void tabViewDidSelectItem(TabViewItem* item);

  void loadView() override;

 private:
  void showSelected();
  TabStyle style_ = TabStyle::segmentedControlOnTop;
  std::vector<std::shared_ptr<TabViewItem>> items_;
  int selected_ = -1;
  ViewRef shown_;
};

}  // namespace platform
