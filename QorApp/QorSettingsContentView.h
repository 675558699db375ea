#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "QorApp/QorAppearanceController.h"
#include "QorApp/QorSettingsGroup.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/GridView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace qor {

// One page of the settings window: a vertical stack, centred in the page and kept 20 points
// inside it, of group boxes, free views and at most one label/control grid (which joins the
// stack where its first row is added). A page given an appearance controller carries the
// appearance picker. The page controller sizes the window from preferredSize.
class QorSettingsContentView final : public platform::View {
 public:
  static constexpr double defaultContentWidth = 534;
  static constexpr double defaultGroupMargin = 20;
  static constexpr double defaultGroupWidth = 494;
  static constexpr double pageMargin = 20;
  static constexpr double labelGap = 12;
  static constexpr double rowGap = 14;
  static constexpr double rowTopPadding = 10;
  static constexpr double controlWidth = 150;
  static constexpr double attachedGap = 4;

  QorSettingsContentView(std::shared_ptr<QorAppearanceController> appearanceController, bool groupsAppearance);

  platform::Size contentFloor() const { return contentFloor_; }
  void setContentFloor(platform::Size floor);
  double groupMargin() const { return groupMargin_; }
  void setGroupMargin(double margin);
  double groupHorizontalInset() const { return groupHorizontalInset_; }
  void setGroupHorizontalInset(double inset);
  const platform::DynamicColor& groupBorderColor() const { return groupBorderColor_; }
  void setGroupBorderColor(platform::DynamicColor colour);
  const platform::DynamicColor& groupBackgroundColor() const { return groupBackgroundColor_; }
  void setGroupBackgroundColor(platform::DynamicColor colour);
  double groupSpacing() const { return groupSpacing_; }
  void setGroupSpacing(double spacing);
  const std::vector<platform::ConstraintRef>& groupFloors() const { return groupFloors_; }

  const std::shared_ptr<QorAppearanceController>& appearanceController() const { return appearanceController_; }
  platform::PopUpButton& appearancePopUp() { return *appearancePopUp_; }
  platform::GridView& grid() { return *grid_; }
  platform::StackView& stack() { return *stack_; }
  bool gridIsInStack() const { return gridIsInStack_; }

  std::vector<QorSettingsGroup*> groups() const;
  double groupFloorWidth() const { return contentFloor_.width - 2 * groupMargin_; }
  platform::Size preferredSize() const;
  int numberOfRows() const { return grid_->numberOfRows(); }

  void addView(platform::ViewRef view);
  std::shared_ptr<QorSettingsGroup> addGroup();
  void addRow(std::string_view label, platform::ViewRef control, bool centred = false);
  void addUnlabelledRow(platform::ViewRef control);
  void addWideRow(platform::ViewRef view);

  // The picker's action: indexes 0, 1 and 2 choose system, light and dark.
  void appearanceChanged();
  // Selects the picker item of the stored preference ("light" 1, "dark" 2, anything else 0).
  void refreshAppearancePopUp();

 private:
  void buildLayout();
  platform::GridRow& makeGridRow(std::string_view label, platform::ViewRef control);
  void configureColumns();
  void installAppearancePicker();
  void updateGroupFloors();

  platform::Size contentFloor_{defaultContentWidth, 0};
  double groupMargin_ = defaultGroupMargin;
  double groupHorizontalInset_ = 9;
  platform::DynamicColor groupBorderColor_;
  platform::DynamicColor groupBackgroundColor_;
  std::vector<platform::ConstraintRef> groupFloors_;
  double groupSpacing_ = 8;
  std::shared_ptr<QorAppearanceController> appearanceController_;
  std::shared_ptr<platform::PopUpButton> appearancePopUp_;
  std::shared_ptr<platform::GridView> grid_;
  std::shared_ptr<platform::StackView> stack_;
  bool gridIsInStack_ = false;
  bool groupsAppearance_;
};

}  // namespace qor
