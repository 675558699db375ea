#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class GridView;

// Where a cell's view sits inside its cell; `inherited` takes the row's, then the column's,
// then the grid's choice.
enum class GridPlacement { inherited, none, leading, trailing, top, bottom, center, fill };
enum class GridRowAlignment { inherited, none, firstBaseline, lastBaseline };

struct GridCell {
  ViewRef contentView;  // null: an empty cell
  GridPlacement xPlacement = GridPlacement::inherited;
  GridPlacement yPlacement = GridPlacement::inherited;
  GridRowAlignment rowAlignment = GridRowAlignment::inherited;
  // Cells merged into one: the first of them spans `span` columns; the others are covered.
  int span = 1;
  bool covered = false;
};

class GridRow {
 public:
  double topPadding() const { return topPadding_; }
  void setTopPadding(double padding);
  double bottomPadding() const { return bottomPadding_; }
  void setBottomPadding(double padding);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  GridPlacement yPlacement() const { return yPlacement_; }
  void setYPlacement(GridPlacement p);
  GridRowAlignment rowAlignment() const { return rowAlignment_; }
  void setRowAlignment(GridRowAlignment a);
  // Merges the cells of columns first…first+count−1 into one.
  void mergeCells(int first, int count);
  int numberOfCells() const;
  GridCell& cell(int column);
  const GridCell& cell(int column) const;
  int index() const;

 private:
  friend class GridView;
  GridView* grid_ = nullptr;
  std::vector<GridCell> cells_;
  double topPadding_ = 0;
  double bottomPadding_ = 0;
  bool hidden_ = false;
  GridPlacement yPlacement_ = GridPlacement::inherited;
  GridRowAlignment rowAlignment_ = GridRowAlignment::inherited;
};

class GridColumn {
 public:
  // None: as wide as its widest cell (and any room the grid has to spare).
  std::optional<double> width() const { return width_; }
  void setWidth(std::optional<double> width);
  GridPlacement xPlacement() const { return xPlacement_; }
  void setXPlacement(GridPlacement p);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);

 private:
  friend class GridView;
  GridView* grid_ = nullptr;
  std::optional<double> width_;
  GridPlacement xPlacement_ = GridPlacement::inherited;
  bool hidden_ = false;
};

// Rows and columns of cells, each holding a view or nothing. Row heights follow their tallest
// cell (or aligned baselines), column widths their widest cell unless fixed; rows stand
// rowSpacing plus their top padding apart.
class GridView : public View {
 public:
  explicit GridView(Rect frame = {}) : View(frame) {}

  double rowSpacing() const { return rowSpacing_; }
  void setRowSpacing(double s);
  double columnSpacing() const { return columnSpacing_; }
  void setColumnSpacing(double s);
  GridRowAlignment rowAlignment() const { return rowAlignment_; }
  void setRowAlignment(GridRowAlignment a);
  GridPlacement xPlacement() const { return xPlacement_; }
  void setXPlacement(GridPlacement p);
  GridPlacement yPlacement() const { return yPlacement_; }
  void setYPlacement(GridPlacement p);

  int numberOfRows() const { return static_cast<int>(rows_.size()); }
  int numberOfColumns() const { return static_cast<int>(columns_.size()); }
  // A new row at the end; the grid grows columns as needed. Null views are empty cells.
  GridRow& addRow(std::vector<ViewRef> views);
  GridRow& row(int index) { return *rows_.at(static_cast<std::size_t>(index)); }
  const GridRow& row(int index) const { return *rows_.at(static_cast<std::size_t>(index)); }
  GridColumn& column(int index) { return *columns_.at(static_cast<std::size_t>(index)); }
  GridCell& cell(int column, int row) { return this->row(row).cell(column); }

  void layout() override;
  Size fittingSize() const override;

  // Used by rows and columns.
  void contentChanged();

 private:
  friend class GridRow;
  struct Measure {
    std::vector<double> widths;
    std::vector<double> heights;
    std::vector<double> ascents;  // per row, for baseline alignment
  };
  Measure measure(double availableWidth) const;
  GridPlacement xFor(const GridRow& row, int column) const;
  GridPlacement yFor(const GridRow& row, int column) const;
  GridRowAlignment alignmentFor(const GridRow& row, int column) const;

  std::vector<std::unique_ptr<GridRow>> rows_;
  std::vector<std::unique_ptr<GridColumn>> columns_;
  double rowSpacing_ = 6;
  double columnSpacing_ = 6;
  GridRowAlignment rowAlignment_ = GridRowAlignment::none;
  GridPlacement xPlacement_ = GridPlacement::leading;
  GridPlacement yPlacement_ = GridPlacement::top;
};

}  // namespace platform
