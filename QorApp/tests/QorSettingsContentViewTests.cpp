/*
 * Covers the settings page, a vertical stack that holds loose views, groups and one shared grid of
 * labelled rows. Rows go into the grid, which enters the stack with its first row, while views and
 * groups are arranged beside it. The page keeps a content floor and a group margin, and from these
 * it derives the least width of its groups and its own preferred size. The appearance picker sits
 * on top of this: it writes through the controller and reads its selection back from the stored
 * word.
 */
#include <gtest/gtest.h>

#include "QorApp/QorSettingsContentView.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "platform/ui/TextField.h"

namespace qor {
namespace {

using testing::FixedControl;

std::string labelOf(platform::GridView& grid, int row) {
  auto* label = dynamic_cast<platform::TextField*>(grid.cell(0, row).contentView.get());
  return label ? label->stringValue() : "<none>";
}

TEST(QorSettingsContentView, StartsEmptyWithoutAController) {
  testing::SettingsEnvironment env;
  QorSettingsContentView page(nullptr, false);
  EXPECT_TRUE(page.stack().arrangedSubviews().empty());
  EXPECT_FALSE(page.gridIsInStack());
  EXPECT_EQ(page.numberOfRows(), 0);
  EXPECT_EQ(page.frame().size, (platform::Size{534, 40}));
  page.appearanceChanged();  // ignored without a controller
  // Without a controller the change must leave the defaults untouched, not even storing a default
  // word.
  EXPECT_FALSE(env.defaults->hasObject("appearance"));
}

TEST(QorSettingsContentView, RowsPaddingLabelsAndContentOrder) {
  testing::SettingsEnvironment env;
  QorSettingsContentView page(nullptr, false);
  auto before = std::make_shared<FixedControl>(platform::Size{300, 20});
  auto after = std::make_shared<FixedControl>(platform::Size{300, 20});
  page.addView(before);
  // One trailing colon is dropped from a label and no more: "Shortcut:" becomes "Shortcut",
  // "Colons::" keeps one colon, and ":" ends up empty.
  page.addRow("Shortcut:", std::make_shared<FixedControl>(platform::Size{100, 22}));
  page.addView(after);
  page.addRow("Colons::", std::make_shared<FixedControl>(platform::Size{100, 22}));
  page.addUnlabelledRow(std::make_shared<FixedControl>(platform::Size{100, 22}));
  page.addRow(":", std::make_shared<FixedControl>(platform::Size{100, 22}), true);

  // The grid joined the stack where its first row came, and later rows went into it.
  const auto& arranged = page.stack().arrangedSubviews();
  // Six additions give three arranged views, because the four rows share the one grid.
  ASSERT_EQ(arranged.size(), 3u);
  EXPECT_EQ(arranged[0], before);
  EXPECT_EQ(arranged[1].get(), &page.grid());
  EXPECT_EQ(arranged[2], after);

  auto& grid = page.grid();
  EXPECT_EQ(labelOf(grid, 0), "Shortcut");
  EXPECT_EQ(labelOf(grid, 1), "Colons:");
  EXPECT_EQ(labelOf(grid, 2), "");
  EXPECT_EQ(labelOf(grid, 3), "");
  // The first row has nothing above it to stand apart from, so it gets no padding; the next
  // labelled row gets 10.
  EXPECT_EQ(grid.row(0).topPadding(), 0);
  EXPECT_EQ(grid.row(1).topPadding(), 10);
  EXPECT_EQ(grid.row(2).topPadding(), 0);  // attached 4 points under the row above
  // The last row was added with true, which trades baseline alignment for vertical centring.
  EXPECT_EQ(grid.row(3).rowAlignment(), platform::GridRowAlignment::none);
  EXPECT_EQ(grid.row(3).yPlacement(), platform::GridPlacement::center);
  EXPECT_EQ(grid.column(1).width(), 150);
  EXPECT_EQ(grid.column(0).xPlacement(), platform::GridPlacement::trailing);
}

TEST(QorSettingsContentView, WideFirstRowSpansBothColumns) {
  testing::SettingsEnvironment env;
  QorSettingsContentView page(nullptr, false);
  page.addWideRow(std::make_shared<FixedControl>(platform::Size{400, 30}));
  auto& row = page.grid().row(0);
  // The control's cell is merged across the label and control columns, so a width of 400 is not
  // held to the control column.
  EXPECT_EQ(row.cell(0).span, 2);
  EXPECT_EQ(row.cell(0).xPlacement, platform::GridPlacement::leading);
  EXPECT_EQ(row.topPadding(), 0);
}

TEST(QorSettingsContentView, GroupFloorsFollowTheFloorAndMargin) {
  testing::SettingsEnvironment env;
  QorSettingsContentView page(nullptr, false);
  auto group = page.addGroup();
  EXPECT_EQ(page.groupFloors().size(), 1u);
  // The floor starts at 534 and the margin at 20 on each side: 534 - 2 × 20 = 494.
  EXPECT_EQ(group->fittingSize().width, 494);
  page.setContentFloor({600, 0});
  // 600 - 2 × 20 = 560, and with the margin of 30 below, 600 - 2 × 30 = 540. The group already on
  // the page is updated in both cases.
  EXPECT_EQ(group->fittingSize().width, 560);
  page.setGroupMargin(30);
  EXPECT_EQ(group->fittingSize().width, 540);
  page.setContentFloor({600, 200});  // the height alone touches no group
  EXPECT_EQ(page.groupFloors()[0]->constant(), 540);

  // An equal colour touches no group; another one reaches every group.
  auto mine = platform::DynamicColor(platform::Color::rgb255(1, 2, 3));
  // Gives the group a colour unlike the page's, so that a needless pass over the groups would be
  // seen to overwrite it.
  group->setBorderColor(mine);
  page.setGroupBorderColor(page.groupBorderColor());
  EXPECT_EQ(group->borderColor(), mine);
  page.setGroupHorizontalInset(20);
  EXPECT_EQ(group->horizontalInset(), 20);
}

TEST(QorSettingsContentView, PreferredSizeIsAtLeastTheFloor) {
  testing::SettingsEnvironment env;
  QorSettingsContentView page(nullptr, false);
  page.addView(std::make_shared<FixedControl>(platform::Size{460, 260}));  // fits 500 x 300
  // The margins add 40 in each direction to the 460 x 260 view.
  EXPECT_EQ(page.fittingSize(), (platform::Size{500, 300}));
  // Width and height are compared with the floor separately: 500 is raised to 534, while 300 is
  // already enough.
  EXPECT_EQ(page.preferredSize(), (platform::Size{534, 300}));
}

TEST(QorSettingsContentView, AppearancePickerInTheGridOrInAGroup) {
  testing::SettingsEnvironment env;
  // The second argument decides where the picker goes: false puts it in the page's grid, true in a
  // group of its own.
  QorSettingsContentView inGrid(env.appearance, false);
  EXPECT_EQ(inGrid.numberOfRows(), 1);
  EXPECT_EQ(labelOf(inGrid.grid(), 0), "Appearance");
  EXPECT_EQ(inGrid.appearancePopUp().itemTitles(), (std::vector<std::string>{"System", "Light", "Dark"}));
  EXPECT_EQ(inGrid.appearancePopUp().indexOfSelectedItem(), 0);

  QorSettingsContentView grouped(env.appearance, true);
  EXPECT_EQ(grouped.numberOfRows(), 0);
  ASSERT_EQ(grouped.groups().size(), 1u);
  auto* group = grouped.groups()[0];
  EXPECT_EQ(group->numberOfRows(), 1);
  // As the first row of its group the picker is not loose, so it has neither extra padding nor a
  // separator.
  EXPECT_TRUE(group->looseRows().empty());

  // Choosing stores and applies; the stored word selects the item again.
  grouped.appearancePopUp().choose(2);
  EXPECT_EQ(env.defaults->string("appearance"), "dark");
  env.defaults->set("appearance", platform::PlistValue("light"));
  grouped.refreshAppearancePopUp();
  EXPECT_EQ(grouped.appearancePopUp().indexOfSelectedItem(), 1);
  // The word is compared with its case, so "LIGHT" is unknown and the picker falls back to System,
  // item 0.
  env.defaults->set("appearance", platform::PlistValue("LIGHT"));
  grouped.refreshAppearancePopUp();
  EXPECT_EQ(grouped.appearancePopUp().indexOfSelectedItem(), 0);
}

}  // namespace
}  // namespace qor
