#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QorApp/QorAppearanceController.h"
#include "QorApp/QorSettingsContentView.h"
#include "QorApp/QorSettingsTabBar.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/TabViewController.h"

namespace qor {

class QorSettingsRootController;

// Holds the pages of a settings window, one per tab, with "Feedback" always last; draws no tab
// control of its own but keeps the drawn tab bar in step with its tabs. It computes the size
// the window fits itself to and hands tab selections to the root controller, which animates the
// window to the new page.
class QorSettingsPageController final : public platform::TabViewController {
 public:
  static constexpr const char* feedbackTitle = "Feedback";
  static constexpr const char* feedbackSymbol = "bubble.left";
  static constexpr const char* fallbackSymbol = "bubble.left";

  static std::shared_ptr<QorSettingsPageController> make(std::shared_ptr<QorAppearanceController> appearanceController,
                                                         std::optional<platform::DynamicColor> accent,
                                                         std::string firstTitle, std::string firstSymbol,
                                                         bool groupsAppearance, bool appearanceOnFirstPage);

  const std::shared_ptr<QorSettingsContentView>& firstPage() const { return firstPage_; }
  const std::shared_ptr<QorSettingsContentView>& feedbackPage() const { return feedbackPage_; }
  const std::vector<std::shared_ptr<QorSettingsContentView>>& pages() const { return pages_; }
  QorSettingsTabBar& tabBar() { return *tabBar_; }
  const std::shared_ptr<QorSettingsTabBar>& tabBarRef() const { return tabBar_; }
  const std::shared_ptr<QorAppearanceController>& pendingAppearance() const { return pendingAppearance_; }

  std::shared_ptr<QorSettingsContentView> addPage(const std::string& title, const std::string& symbolName);
  // Precondition: an appearance controller waits for a page of its own.
  std::shared_ptr<QorSettingsContentView> addAppearancePage(const std::string& title, const std::string& symbolName);
  std::shared_ptr<QorSettingsContentView> insert(std::shared_ptr<QorSettingsContentView> page, const std::string& title,
                                                 const std::string& symbolName);
  void setToolTip(std::optional<std::string> toolTip, int index);

  // The largest size any page wants (each at least its floor); every tab reports it.
  platform::Size preferredSize();
  platform::Size contentFloor() const { return contentFloor_; }
  void setContentFloor(platform::Size floor);
  void syncAppearancePopUps();
  void refreshTabBarItems();

  void tabViewDidSelectItem(platform::TabViewItem* item) override;
  // Told the new index after every change of the selected tab, for owners that follow it.
  std::function<void(int index)> onSelectedTabChanged;

  explicit QorSettingsPageController(bool groupsAppearance) : groupsAppearance_(groupsAppearance) {}

 private:
  std::shared_ptr<platform::TabViewItem> pageItem(const std::shared_ptr<QorSettingsContentView>& page,
                                                  const std::string& title, const std::string& symbolName);
  QorSettingsRootController* root() const;

  std::shared_ptr<QorSettingsContentView> firstPage_;
  std::shared_ptr<QorAppearanceController> pendingAppearance_;
  bool groupsAppearance_;
  std::shared_ptr<QorSettingsContentView> feedbackPage_;
  std::vector<std::shared_ptr<QorSettingsContentView>> pages_;
  std::shared_ptr<QorSettingsTabBar> tabBar_;
  platform::Size contentFloor_{QorSettingsContentView::defaultContentWidth, 0};
};

}  // namespace qor
