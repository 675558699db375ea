#include "core/sources/EmojiGrid.h"

#include <gtest/gtest.h>

namespace {

using kivo::EmojiGrid;
using Direction = EmojiGrid::Direction;

// Recent (untitled, 3), an empty group, Smileys (7): at four columns
//   line 0: cells 0-2 | line 1: "Smileys" | line 2: 3-6 | line 3: 7-9
EmojiGrid sample() {
  return EmojiGrid({{std::nullopt, {5, 6, 7}}, {"Empty", {}}, {"Smileys", {10, 11, 12, 13, 14, 15, 16}}}, 4);
}

TEST(EmojiGrid, LaysSectionsOutInHeadingsAndRows) {
  auto grid = sample();
  EXPECT_EQ(grid.cells, (std::vector<int>{5, 6, 7, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(grid.lines, (std::vector<EmojiGrid::Line>{EmojiGrid::Range{0, 3}, EmojiGrid::Heading{"Smileys"},
                                                      EmojiGrid::Range{3, 7}, EmojiGrid::Range{7, 10}}));
  EXPECT_EQ(grid.rows, (std::vector<EmojiGrid::Row>{{0, {0, 3}}, {2, {3, 7}}, {3, {7, 10}}}));
  EXPECT_EQ(EmojiGrid({{"A", {1, 2}}}, 0).columns, 1);
  EXPECT_EQ(EmojiGrid::empty(), EmojiGrid({}, 1));

  struct Case {
    int cell, row, line;
  } cases[] = {{-5, 0, 0}, {0, 0, 0}, {2, 0, 0}, {3, 1, 2}, {6, 1, 2}, {9, 2, 3}, {40, 2, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(grid.rowOfCell(c.cell), c.row) << c.cell;
    EXPECT_EQ(grid.lineOfCell(c.cell), c.line) << c.cell;
  }
}

TEST(EmojiGrid, ArrowsKeepTheColumnWithinShortRows) {
  auto grid = sample();
  struct Case {
    int cell;
    Direction direction;
    int answer;
  } cases[] = {
      {6, Direction::up, 2},    // column 3 above a row of three: its last cell
      {2, Direction::down, 5},  {9, Direction::down, 9}, {0, Direction::up, 0},
      {3, Direction::left, 2},  // across the heading
      {0, Direction::left, 0},  {9, Direction::right, 9}, {12, Direction::up, 0}, {-1, Direction::down, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(grid.move(c.cell, c.direction), c.answer) << c.cell;
}

TEST(EmojiGrid, ScrolledOutSelectionComesBackInItsColumn) {
  auto grid = sample();
  EXPECT_EQ(grid.keepCellVisible(1, 0, 2), 1);   // already visible
  EXPECT_EQ(grid.keepCellVisible(1, 2, 4), 4);   // above: the first visible row
  EXPECT_EQ(grid.keepCellVisible(9, 0, 3), 5);   // below: the last visible row
  EXPECT_EQ(grid.keepCellVisible(6, 3, 4), 9);
  EXPECT_EQ(grid.keepCellVisible(2, 1, 2), 2);   // only a heading visible: unchanged
  EXPECT_EQ(grid.keepCellVisible(99, 0, 1), 99);
}

}  // namespace
