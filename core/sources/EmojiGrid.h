#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "core/sources/Emoji.h"

namespace kivo {

// The emoji grid's layout as a value: sections become headings and rows of cells; it answers
// where a cell sits, where an arrow moves the selection, and where scrolling takes it.
struct EmojiGrid {
  struct Range {
    int lower = 0;
    int upper = 0;  // excluded
    friend bool operator==(const Range&, const Range&) = default;
  };
  struct Heading {
    std::string title;
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  using Line = std::variant<Heading, Range>;
  struct Row {
    int line = 0;
    Range cells;
    friend bool operator==(const Row&, const Row&) = default;
  };
  enum class Direction { up, down, left, right };

  std::vector<int> cells;
  std::vector<Line> lines;
  int columns = 1;
  std::vector<Row> rows;

  EmojiGrid() = default;
  EmojiGrid(const std::vector<EmojiSection>& sections, int columns);
  static const EmojiGrid& empty();

  int rowOfCell(int cell) const;
  int lineOfCell(int cell) const;
  int move(int cell, Direction direction) const;
  int keepCellVisible(int cell, int firstVisibleLine, int endVisibleLine) const;

  friend bool operator==(const EmojiGrid&, const EmojiGrid&) = default;

 private:
  int sameColumn(int cell, int fromRow, int toRow) const;
};

}  // namespace kivo
