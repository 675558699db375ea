/*
 * Lays sections of emoji out as a grid and moves a selection through it. Cells are numbered
 * straight through all sections, rows are ranges of cells, and lines are what is shown from top to
 * bottom, headings included. Moves find a cell's row by binary search and carry its column over to
 * another row.
 */
#include "core/sources/EmojiGrid.h"

#include <algorithm>

namespace kivo {

EmojiGrid::EmojiGrid(const std::vector<EmojiSection>& sections, int requested) : columns(std::max(1, requested)) {
  for (const auto& section : sections) {
    if (section.positions.empty()) continue;
    if (section.title) lines.emplace_back(Heading{*section.title});
    const int start = static_cast<int>(cells.size());
    cells.insert(cells.end(), section.positions.begin(), section.positions.end());
    const int end = static_cast<int>(cells.size());
    // Each section starts a new row, and its last may be short: 7 cells in 3 columns give 0–3, 3–6
    // and 6–7, upper ends excluded. At least one column is ensured above, or this loop wouldn't
    // advance.
    for (int lower = start; lower < end; lower += columns) {
      Range range{lower, std::min(end, lower + columns)};
      // The row's line number is the size of `lines` before the row itself is added.
      rows.push_back({static_cast<int>(lines.size()), range});
      lines.emplace_back(range);
    }
  }
}

const EmojiGrid& EmojiGrid::empty() {
  static const EmojiGrid grid;
  return grid;
}

int EmojiGrid::rowOfCell(int cell) const {
  if (rows.size() < 2) return 0;
  int lo = 0, hi = static_cast<int>(rows.size()) - 1;
  while (lo < hi) {
    // Rounds up so that `lo = mid` makes progress; with lo 0 and hi 1, rounding down would repeat
    // forever.
    int mid = (lo + hi + 1) / 2;
    if (cell < rows[mid].cells.lower) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  return lo;
}

int EmojiGrid::lineOfCell(int cell) const { return rows[rowOfCell(cell)].line; }

int EmojiGrid::sameColumn(int cell, int fromRow, int toRow) const {
  const Range& target = rows[toRow].cells;
  // A shorter row gives its last cell: from cell 5 in row 3–6 to row 6–7, min(6 + 2, 6) is 6.
  return std::min(target.lower + (cell - rows[fromRow].cells.lower), target.upper - 1);
}

int EmojiGrid::move(int cell, Direction direction) const {
  const int count = static_cast<int>(cells.size());
  if (cell < 0 || cell >= count) return 0;
  switch (direction) {
    // Left and right follow the cell numbers and so cross rows and sections, whereas up and down
    // stay put at the edges.
    case Direction::left: return std::max(0, cell - 1);
    case Direction::right: return std::min(count - 1, cell + 1);
    case Direction::up:
    case Direction::down: {
      const int row = rowOfCell(cell);
      const int target = direction == Direction::up ? row - 1 : row + 1;
      if (target < 0 || target >= static_cast<int>(rows.size())) return cell;
      return sameColumn(cell, row, target);
    }
  }
  return cell;
}

// Lines `first` up to but excluding `end` are in view. A cell above them moves to the first
// visible row and one below to the last, keeping its column; if no row is in view, the cell stays.
int EmojiGrid::keepCellVisible(int cell, int first, int end) const {
  if (cell < 0 || cell >= static_cast<int>(cells.size())) return cell;
  const int row = rowOfCell(cell);
  const int line = rows[row].line;
  if (line >= first && line < end) return cell;
  auto visible = [&](const Row& candidate) { return candidate.line >= first && candidate.line < end; };
  int target = -1;
  if (line < first) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      if (visible(rows[i])) {
        target = i;
        break;
      }
    }
  } else {
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
      if (visible(rows[i])) {
        target = i;
        break;
      }
    }
  }
  return target < 0 ? cell : sameColumn(cell, row, target);
}

}  // namespace kivo
