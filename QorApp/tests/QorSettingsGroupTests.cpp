/*
 * Covers the bordered group of rows and the separators it draws between them. Spaced and wide rows
 * are recorded as loose when another row comes before them, and a loose row gets 14 points of
 * padding and a separator above it. Hiding or showing a row works the padding out again at once.
 * Row extents and separator positions depend on layout, so each test lays the group out before it
 * reads them.
 */
#include <gtest/gtest.h>

#include "QorApp/QorSettingsGroup.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "platform/ui/Layer.h"

namespace qor {
namespace {

using testing::FixedControl;

std::shared_ptr<FixedControl> control() { return std::make_shared<FixedControl>(platform::Size{100, 20}); }

// Lays the group out at its fitting size, as its page would.
void layOut(QorSettingsGroup& group) {
  // The size is set first, because the subtree is laid out inside the frame the group has at that
  // moment.
  group.setFrame({{0, 0}, group.fittingSize()});
  group.layoutSubtreeIfNeeded();
}

TEST(QorSettingsGroup, SpacedRowsGetPaddingAndSeparatorsMidway) {
  testing::SettingsEnvironment env;
  QorSettingsGroup group;
  group.addSpacedRow("First", control(), false);
  EXPECT_TRUE(group.looseRows().empty());
  group.addSpacedRow("Second", control(), false);
  auto& plain = group.addRow("Third", control());
  // Row 0 was added as spaced too, but it is first and so not loose. Row 2 came through addRow and
  // asks for no space.
  EXPECT_EQ(group.looseRows(), (std::set<int>{1}));
  EXPECT_EQ(group.grid().row(0).topPadding(), 0);
  EXPECT_EQ(group.grid().row(1).topPadding(), 14);
  EXPECT_EQ(plain.topPadding(), 0);
  group.addWideRow(control());
  EXPECT_EQ(group.looseRows(), (std::set<int>{1, 3}));

  layOut(group);
  auto first = group.rowExtent(0), second = group.rowExtent(1), third = group.rowExtent(2);
  ASSERT_TRUE(first && second && third);
  // 4 points of grid spacing plus the 14 of padding make 18; the plain row below has the spacing
  // alone.
  EXPECT_EQ(first->bottom - second->top, 4 + 14);
  EXPECT_EQ(second->bottom - third->top, 4);
  auto separators = group.separatorRects();
  // Four rows with two loose ones, 1 and 3, give two separators and not three.
  ASSERT_EQ(separators.size(), 2u);
  // The line is centred in the gap of 18, 9 points from either row.
  EXPECT_EQ(separators[0].midY(), (first->bottom + second->top) / 2);
  EXPECT_EQ(separators[0], (platform::Rect{8, separators[0].minY(), group.bounds().width() - 16, 1}));
}

TEST(QorSettingsGroup, HidingRowsMovesPaddingAndSeparators) {
  testing::SettingsEnvironment env;
  QorSettingsGroup group;
  auto& first = group.addRow("First", control());
  group.addSpacedRow("Second", control(), false);
  auto& second = group.grid().row(1);
  layOut(group);
  EXPECT_EQ(group.separatorRects().size(), 1u);

  group.setRowHidden(first, true);
  // With the row above hidden, the second is the first visible one and loses its padding; showing
  // the row again brings back 14.
  EXPECT_EQ(second.topPadding(), 0);
  layOut(group);
  EXPECT_TRUE(group.separatorRects().empty());

  group.setRowHidden(first, false);
  EXPECT_EQ(second.topPadding(), 14);
  layOut(group);
  EXPECT_EQ(group.separatorRects().size(), 1u);

  // Hiding the loose row itself takes its separator away as well, so no line is left under the
  // last visible row.
  group.setRowHidden(second, true);
  layOut(group);
  EXPECT_TRUE(group.separatorRects().empty());
}

TEST(QorSettingsGroup, InsetAndLayerColours) {
  testing::SettingsEnvironment env;
  QorSettingsGroup group;
  group.addSpacedRow("First", control(), false);
  group.addSpacedRow("Second", control(), false);
  group.setHorizontalInset(20);
  EXPECT_EQ(group.leadingInsetConstraint()->constant(), 20);
  // The trailing constant is negative because it is measured inward from the group's right edge:
  // 400 - 20 = 380 for the grid.
  EXPECT_EQ(group.trailingInsetConstraint()->constant(), -20);
  group.setFrame({0, 0, 400, group.fittingSize().height});
  group.layoutSubtreeIfNeeded();
  EXPECT_EQ(group.grid().frame().minX(), 20);
  EXPECT_EQ(group.grid().frame().maxX(), 380);
  ASSERT_EQ(group.separatorRects().size(), 1u);
  // Separators reach one point beyond the grid on each side: they start at 20 - 1 = 19 and are 400
  // - 2 × 19 = 362 wide.
  EXPECT_EQ(group.separatorRects()[0].minX(), 19);
  EXPECT_EQ(group.separatorRects()[0].width(), 400 - 38);

  const auto& layer = group.layer()->model();
  EXPECT_EQ(layer.cornerRadius, 7);
  EXPECT_EQ(layer.cornerCurve, platform::CornerCurve::continuous);
  EXPECT_EQ(layer.borderWidth, 1);
  EXPECT_EQ(layer.borderColor, platform::Color::rgb255(231, 231, 231));
  EXPECT_EQ(layer.backgroundColor, platform::Color::rgb255(252, 252, 252));
  // Set on the group alone, which shows that its colours are resolved for the view's own
  // appearance and not the application's.
  group.setAppearance(platform::Appearance::named(platform::Appearance::darkAqua));
  EXPECT_EQ(group.layer()->model().borderColor, platform::Color::rgb255(86, 86, 86));
  EXPECT_EQ(group.layer()->model().backgroundColor, platform::Color::rgb255(47, 47, 47));
}

}  // namespace
}  // namespace qor
