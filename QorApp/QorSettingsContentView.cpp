/*
 * Lays out one settings page and keeps its groups consistent. The constructor builds the stack,
 * adds the appearance picker if there is a controller, and then takes a first size from the
 * content. Group settings are stored here as well as pushed to existing groups, so groups added
 * later start with the same values. Labelled and wide rows share a single grid, which enters the
 * stack with its first row.
 */
#include "QorApp/QorSettingsContentView.h"

#include <algorithm>

#include "QorApp/QorSettingsLabels.h"
#include "design/QorWindowColors.h"

namespace qor {

using platform::GridPlacement;
using platform::LayoutConstraint;

QorSettingsContentView::QorSettingsContentView(std::shared_ptr<QorAppearanceController> appearanceController,
                                               bool groupsAppearance)
    : View(platform::Rect{0, 0, 1, 1}),
      groupBorderColor_(QorWindowColors::groupBorder()),
      groupBackgroundColor_(QorWindowColors::groupBackground()),
      appearanceController_(std::move(appearanceController)),
      appearancePopUp_(std::make_shared<platform::PopUpButton>()),
      grid_(std::make_shared<platform::GridView>()),
      stack_(std::make_shared<platform::StackView>()),
      groupsAppearance_(groupsAppearance) {
  buildLayout();
  platform::Size fitting = fittingSize();
  // The 1 by 1 starting frame is only a placeholder. The floor is 534 by 0 at this point, so width
  // is at least 534 and height comes from the content alone.
  setFrameSize({std::max(contentFloor_.width, fitting.width), std::max(contentFloor_.height, fitting.height)});
}

void QorSettingsContentView::buildLayout() {
  grid_->setRowSpacing(attachedGap);
  grid_->setColumnSpacing(labelGap);
  grid_->setRowAlignment(platform::GridRowAlignment::firstBaseline);
  grid_->setTranslatesAutoresizingMaskIntoConstraints(false);

  stack_->setOrientation(platform::StackView::Orientation::vertical);
  stack_->setSpacing(groupSpacing_);
  stack_->setAlignment(platform::StackView::Alignment::centerX);
  stack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(stack_);

  auto centre = platform::centerXAnchor(*stack_).equalTo(platform::centerXAnchor(*this));
  // Below required priority, centring gives way when it conflicts with the margins, which are left
  // at their own priority.
  centre->setPriority(750);
  LayoutConstraint::activate(
      {centre, platform::leadingAnchor(*stack_).greaterThanOrEqualTo(platform::leadingAnchor(*this), pageMargin),
       platform::trailingAnchor(*stack_).lessThanOrEqualTo(platform::trailingAnchor(*this), -pageMargin),
       platform::topAnchor(*stack_).equalTo(platform::topAnchor(*this), pageMargin),
       platform::bottomAnchor(*stack_).lessThanOrEqualTo(platform::bottomAnchor(*this), -pageMargin)});
  // Comes last because the picker goes into the stack and grid configured above.
  installAppearancePicker();
}

void QorSettingsContentView::updateGroupFloors() {
  // With the default width of 534 and a margin of 20 each floor is 534 - 40 = 494; raising the
  // margin to 30 makes it 474.
  for (auto& floor : groupFloors_) floor->setConstant(groupFloorWidth());
}

void QorSettingsContentView::setContentFloor(platform::Size floor) {
  // Group floors depend on the width alone. The height matters only in preferredSize, which the
  // caller has to read again, since the frame is not changed here.
  bool widthChanged = floor.width != contentFloor_.width;
  contentFloor_ = floor;
  if (widthChanged) updateGroupFloors();
}

void QorSettingsContentView::setGroupMargin(double margin) {
  if (margin == groupMargin_) return;
  groupMargin_ = margin;
  updateGroupFloors();
}

void QorSettingsContentView::setGroupHorizontalInset(double inset) {
  if (inset == groupHorizontalInset_) return;
  groupHorizontalInset_ = inset;
  for (auto* g : groups()) g->setHorizontalInset(inset);
}

void QorSettingsContentView::setGroupBorderColor(platform::DynamicColor colour) {
  if (colour == groupBorderColor_) return;
  groupBorderColor_ = std::move(colour);
  for (auto* g : groups()) g->setBorderColor(groupBorderColor_);
}

void QorSettingsContentView::setGroupBackgroundColor(platform::DynamicColor colour) {
  if (colour == groupBackgroundColor_) return;
  groupBackgroundColor_ = std::move(colour);
  for (auto* g : groups()) g->setBackgroundColor(groupBackgroundColor_);
}

void QorSettingsContentView::setGroupSpacing(double spacing) {
  groupSpacing_ = spacing;
  stack_->setSpacing(spacing);
}

std::vector<QorSettingsGroup*> QorSettingsContentView::groups() const {
  std::vector<QorSettingsGroup*> out;
  for (const auto& v : stack_->arrangedSubviews()) {
    // The stack also holds the grid and free views; the cast passes over them, and the groups come
    // out in stack order.
    if (auto* g = dynamic_cast<QorSettingsGroup*>(v.get())) out.push_back(g);
  }
  return out;
}

platform::Size QorSettingsContentView::preferredSize() const {
  platform::Size f = fittingSize();
  return {std::max(f.width, contentFloor_.width), std::max(f.height, contentFloor_.height)};
}

void QorSettingsContentView::addView(platform::ViewRef view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  stack_->addArrangedSubview(std::move(view));
}

std::shared_ptr<QorSettingsGroup> QorSettingsContentView::addGroup() {
  auto group = std::make_shared<QorSettingsGroup>();
  group->setHorizontalInset(groupHorizontalInset_);
  group->setBorderColor(groupBorderColor_);
  group->setBackgroundColor(groupBackgroundColor_);
  group->setTranslatesAutoresizingMaskIntoConstraints(false);
  stack_->addArrangedSubview(group);
  // A minimum rather than a fixed width, so wider content can still stretch the group. The
  // constraint is kept so that updateGroupFloors can change its constant later.
  auto floor = platform::widthAnchor(*group).greaterThanOrEqualToConstant(groupFloorWidth());
  floor->setActive(true);
  groupFloors_.push_back(floor);
  return group;
}

void QorSettingsContentView::configureColumns() {
  grid_->column(0).setXPlacement(GridPlacement::trailing);
  grid_->column(1).setWidth(controlWidth);
  grid_->column(1).setXPlacement(GridPlacement::fill);
}

platform::GridRow& QorSettingsContentView::makeGridRow(std::string_view label, platform::ViewRef control) {
  if (!gridIsInStack_) {
    gridIsInStack_ = true;
    stack_->addArrangedSubview(grid_);
  }
  auto& row = grid_->addRow({makeSettingsLabel(label), std::move(control)});
  // The count includes the row just added, so 1 means it is the first and the columns are set up
  // exactly once.
  if (grid_->numberOfRows() == 1) configureColumns();
  return row;
}

void QorSettingsContentView::addRow(std::string_view label, platform::ViewRef control, bool centred) {
  auto& row = makeGridRow(label, std::move(control));
  // The first row gets no padding. Later ones stand 4 + 10 = 14 points below the row before, the
  // grid's spacing plus this padding.
  if (grid_->numberOfRows() > 1) row.setTopPadding(rowTopPadding);
  if (centred) {
    // Baseline alignment is switched off for this row so that the vertical centring can take
    // effect.
    row.setRowAlignment(platform::GridRowAlignment::none);
    row.setYPlacement(GridPlacement::center);
  }
}

// The empty label keeps the control in the control column. Without top padding it sits just 4
// points below the previous row, as if attached to it.
void QorSettingsContentView::addUnlabelledRow(platform::ViewRef control) { makeGridRow("", std::move(control)); }

void QorSettingsContentView::addWideRow(platform::ViewRef view) {
  if (!gridIsInStack_) {
    gridIsInStack_ = true;
    stack_->addArrangedSubview(grid_);
  }
  // The empty second cell gives the row both columns, which are then merged so the view can span
  // them.
  auto& row = grid_->addRow({std::move(view), nullptr});
  if (grid_->numberOfRows() == 1) configureColumns();
  row.mergeCells(0, grid_->numberOfColumns());
  // Overrides the trailing placement that column 0 gives its labels.
  row.cell(0).xPlacement = GridPlacement::leading;
  if (grid_->numberOfRows() > 1) row.setTopPadding(rowTopPadding);
}

void QorSettingsContentView::installAppearancePicker() {
  if (!appearanceController_) return;
  // The order of these titles is what appearanceChanged and refreshAppearancePopUp rely on for
  // their indexes; change all three together.
  appearancePopUp_->addItemsWithTitles({"System", "Light", "Dark"});
  // The closure holds a plain pointer to this view, so the pop-up must not send its action once
  // the view is gone.
  appearancePopUp_->onAction = [this](platform::Control&) { appearanceChanged(); };
  if (groupsAppearance_) {
    auto group = addGroup();
    group->addSpacedRow("Appearance", appearancePopUp_, false);
  } else {
    auto& row = makeGridRow("Appearance", appearancePopUp_);
    if (grid_->numberOfRows() > 1) row.setTopPadding(rowTopPadding);
  }
}

void QorSettingsContentView::appearanceChanged() {
  if (!appearanceController_) return;
  switch (appearancePopUp_->indexOfSelectedItem()) {
    case 0: appearanceController_->setPreference(QorAppearancePreference::system); break;
    case 1: appearanceController_->setPreference(QorAppearancePreference::light); break;
    case 2: appearanceController_->setPreference(QorAppearancePreference::dark); break;
    // An index outside the three items, such as no selection, leaves the stored preference
    // untouched.
    default: break;
  }
}

void QorSettingsContentView::refreshAppearancePopUp() {
  if (!appearanceController_) return;
  // Reads the stored string itself; a missing value leaves the index at 0, the System item.
  auto stored = appearanceController_->store().defaults->string(QorAppearanceStore::key);
  int index = 0;
  if (stored && *stored == "light") index = 1;
  if (stored && *stored == "dark") index = 2;
  appearancePopUp_->selectItemAtIndex(index);
}

}  // namespace qor
