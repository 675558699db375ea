/*
 * Lays views out in rows and columns whose sizes come from their content. Setters on rows, columns
 * and the grid report to contentChanged(), and sizes are worked out afresh by measure() each time
 * they are needed. fittingSize() measures without a width to fill, whereas layout() measures
 * against the bounds and then places each view by its placement and alignment. Rows and columns
 * point back to their grid, and every row has one cell for each column.
 */
#include "platform/ui/GridView.h"

#include <algorithm>

#include "platform/ui/ConstraintSolver.h"

namespace platform {

void GridRow::setTopPadding(double p) {
  topPadding_ = p;
  if (grid_) grid_->contentChanged();
}
void GridRow::setBottomPadding(double p) {
  bottomPadding_ = p;
  if (grid_) grid_->contentChanged();
}
void GridRow::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  // The row's views go with it, so that nothing of a hidden row is drawn or hit.
  for (auto& c : cells_) {
    if (c.contentView) c.contentView->setHidden(hidden);
  }
  if (grid_) grid_->contentChanged();
}
void GridRow::setYPlacement(GridPlacement p) {
  yPlacement_ = p;
  if (grid_) grid_->contentChanged();
}
void GridRow::setRowAlignment(GridRowAlignment a) {
  rowAlignment_ = a;
  if (grid_) grid_->contentChanged();
}
void GridRow::mergeCells(int first, int count) {
  // A range that doesn't fit the row is ignored.
  if (first < 0 || count < 1 || first + count > static_cast<int>(cells_.size())) return;
  cells_[static_cast<std::size_t>(first)].span = count;
  // Covered cells are skipped by measure() and layout(). Merging 3 cells from column 1 gives cell
  // 1 a span of 3 and covers cells 2 and 3.
  for (int i = first + 1; i < first + count; ++i) cells_[static_cast<std::size_t>(i)].covered = true;
  if (grid_) grid_->contentChanged();
}
int GridRow::numberOfCells() const { return static_cast<int>(cells_.size()); }
// Throws std::out_of_range for a column the row doesn't have; a negative one becomes a huge index
// and throws as well.
GridCell& GridRow::cell(int column) { return cells_.at(static_cast<std::size_t>(column)); }
const GridCell& GridRow::cell(int column) const { return cells_.at(static_cast<std::size_t>(column)); }
int GridRow::index() const {
  if (!grid_) return -1;
  for (int i = 0; i < grid_->numberOfRows(); ++i) {
    // Found by address, so the answer follows the row's present place. It is -1 for a row without
    // a grid.
    if (&grid_->row(i) == this) return i;
  }
  return -1;
}

void GridColumn::setWidth(std::optional<double> width) {
  width_ = width;
  if (grid_) grid_->contentChanged();
}
void GridColumn::setXPlacement(GridPlacement p) {
  xPlacement_ = p;
  if (grid_) grid_->contentChanged();
}
void GridColumn::setHidden(bool hidden) {
  hidden_ = hidden;
  if (grid_) grid_->contentChanged();
}

void GridView::setRowSpacing(double s) {
  rowSpacing_ = s;
  contentChanged();
}
void GridView::setColumnSpacing(double s) {
  columnSpacing_ = s;
  contentChanged();
}
void GridView::setRowAlignment(GridRowAlignment a) {
  rowAlignment_ = a;
  contentChanged();
}
void GridView::setXPlacement(GridPlacement p) {
  xPlacement_ = p;
  contentChanged();
}
void GridView::setYPlacement(GridPlacement p) {
  yPlacement_ = p;
  contentChanged();
}

void GridView::contentChanged() {
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

GridRow& GridView::addRow(std::vector<ViewRef> views) {
  // The widest row decides the number of columns. Earlier rows gain empty cells here, because
  // measure() and layout() index every row's cells by column without a check.
  while (columns_.size() < views.size()) {
    columns_.push_back(std::make_unique<GridColumn>());
    columns_.back()->grid_ = this;
    for (auto& r : rows_) r->cells_.emplace_back();
  }
  auto row = std::make_unique<GridRow>();
  row->grid_ = this;
  row->cells_.resize(columns_.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    row->cells_[i].contentView = views[i];
    // A null view leaves its cell empty; it takes part in neither measuring nor layout.
    if (views[i]) {
      views[i]->setTranslatesAutoresizingMaskIntoConstraints(false);
      addSubview(views[i]);
    }
  }
  rows_.push_back(std::move(row));
  contentChanged();
  // The row lives in its own allocation, so this reference holds while more rows are added.
  return *rows_.back();
}

// The nearest setting wins: the cell's, then the column's, then the grid's, and leading when all
// inherit.
GridPlacement GridView::xFor(const GridRow& row, int column) const {
  auto p = row.cell(column).xPlacement;
  if (p == GridPlacement::inherited) p = columns_[static_cast<std::size_t>(column)]->xPlacement();
  if (p == GridPlacement::inherited) p = xPlacement_;
  return p == GridPlacement::inherited ? GridPlacement::leading : p;
}

// As xFor(), but the row stands between the cell and the grid, and the last resort is top.
GridPlacement GridView::yFor(const GridRow& row, int column) const {
  auto p = row.cell(column).yPlacement;
  if (p == GridPlacement::inherited) p = row.yPlacement();
  if (p == GridPlacement::inherited) p = yPlacement_;
  return p == GridPlacement::inherited ? GridPlacement::top : p;
}

GridRowAlignment GridView::alignmentFor(const GridRow& row, int column) const {
  auto a = row.cell(column).rowAlignment;
  if (a == GridRowAlignment::inherited) a = row.rowAlignment();
  if (a == GridRowAlignment::inherited) a = rowAlignment_;
  return a == GridRowAlignment::inherited ? GridRowAlignment::none : a;
}

namespace {
// A view without a baseline sits with its bottom edge on the line.
double baselineOf(const View& v, double height) { return v.firstBaselineOffsetFromTop().value_or(height); }
}  // namespace

// Works out column widths, then row heights and ascents. An `available` of 0 asks for the natural
// widths; a larger one also stretches the free columns, those shown and without a set width.
GridView::Measure GridView::measure(double available) const {
  ConstraintSolver::FittingScope scope;
  std::size_t nc = columns_.size();
  Measure m;
  m.widths.assign(nc, 0);
  for (std::size_t c = 0; c < nc; ++c) {
    if (columns_[c]->hidden_) continue;
    if (columns_[c]->width_) {
      m.widths[c] = *columns_[c]->width_;
      continue;
    }
    for (const auto& r : rows_) {
      const auto& cell = r->cells_[c];
      // Merged cells wait for the next pass, since their width belongs to several columns.
      if (r->hidden_ || cell.covered || cell.span > 1 || !cell.contentView) continue;
      m.widths[c] = std::max(m.widths[c], ConstraintSolver::fitted(*cell.contentView).width);
    }
  }
  auto visibleColumns = [&](std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t c = from; c < to; ++c) n += columns_[c]->hidden_ ? 0 : 1;
    return n;
  };
  // Merged cells wider than the columns they span widen the first free column among them.
  for (const auto& r : rows_) {
    if (r->hidden_) continue;
    for (std::size_t c = 0; c < nc; ++c) {
      const auto& cell = r->cells_[c];
      if (cell.span <= 1 || !cell.contentView) continue;
      std::size_t end = std::min(nc, c + static_cast<std::size_t>(cell.span));
      double have = 0;
      for (std::size_t k = c; k < end; ++k) have += m.widths[k];
      // The gaps inside the span count as room. Columns of 40 and 60 with a spacing of 6 offer
      // 106, so a merged view of 150 adds 44 to the first free one.
      have += columnSpacing_ * std::max(0, visibleColumns(c, end) - 1);
      double need = ConstraintSolver::fitted(*cell.contentView).width;
      if (need > have) {
        // The span's first column takes the growth when none in it is free.
        std::size_t grow = c;
        for (std::size_t k = c; k < end; ++k) {
          if (!columns_[k]->width_ && !columns_[k]->hidden_) {
            grow = k;
            break;
          }
        }
        m.widths[grow] += need - have;
      }
    }
  }
  if (available > 0) {
    double total = 0;
    for (double w : m.widths) total += w;
    total += columnSpacing_ * std::max(0, visibleColumns(0, nc) - 1);
    // Shared equally among the free columns: 300 available against 240 used gives two of them 30
    // each. When there is too little room nothing shrinks.
    double spare = available - total;
    int free = 0;
    for (std::size_t c = 0; c < nc; ++c) free += (!columns_[c]->width_ && !columns_[c]->hidden_) ? 1 : 0;
    if (spare > 0 && free > 0) {
      for (std::size_t c = 0; c < nc; ++c) {
        if (!columns_[c]->width_ && !columns_[c]->hidden_) m.widths[c] += spare / free;
      }
    }
  }
  for (const auto& r : rows_) {
    double height = 0, above = 0, below = 0;
    bool baseline = false;
    if (!r->hidden_) {
      for (std::size_t c = 0; c < nc; ++c) {
        const auto& cell = r->cells_[c];
        if (cell.covered || !cell.contentView) continue;
        double h = ConstraintSolver::fitted(*cell.contentView).height;
        if (alignmentFor(*r, static_cast<int>(c)) == GridRowAlignment::firstBaseline) {
          baseline = true;
          double b = baselineOf(*cell.contentView, h);
          // Tallest part above the baseline and tallest part below it are kept apart, since they
          // may come from different views. Heights 20 and 24 with baselines at 15 and 12 need 15 +
          // 12 = 27, more than either view.
          above = std::max(above, b);
          below = std::max(below, h - b);
        } else {
          height = std::max(height, h);
        }
      }
    }
    // Hidden rows add a 0 too, so that both lists keep the same indices as the rows.
    m.heights.push_back(std::max(height, above + below));
    m.ascents.push_back(baseline ? above : 0);
  }
  return m;
}

Size GridView::fittingSize() const {
  ConstraintSolver::FittingScope scope;
  Measure m = measure(0);
  double w = 0;
  int cols = 0;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c]->hidden_) continue;
    w += m.widths[c];
    ++cols;
  }
  w += columnSpacing_ * std::max(0, cols - 1);
  double h = 0;
  int shown = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r]->hidden_) continue;
    // Spacing goes only between shown rows, while padding applies to the first and last as well.
    // layout() adds up the same way.
    h += (shown > 0 ? rowSpacing_ : 0) + rows_[r]->topPadding_ + m.heights[r] + rows_[r]->bottomPadding_;
    ++shown;
  }
  Size constrained = ConstraintSolver::fittingSize(*this);
  // Constraints on the grid itself may ask for more than its content does; the larger wins in each
  // direction.
  return {std::max(w, constrained.width), std::max(h, constrained.height)};
}

void GridView::layout() {
  Rect b = bounds();
  Measure m = measure(b.width());
  std::vector<double> xs(columns_.size(), 0);
  double x = 0;
  bool firstColumn = true;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c]->hidden_) continue;
    if (!firstColumn) x += columnSpacing_;
    firstColumn = false;
    xs[c] = x;
    x += m.widths[c];
  }
  double top = 0;
  int shown = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const auto& row = *rows_[r];
    if (row.hidden_) continue;
    top += (shown > 0 ? rowSpacing_ : 0) + row.topPadding_;
    ++shown;
    double height = m.heights[r];
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const auto& cell = row.cells_[c];
      if (cell.covered || !cell.contentView || columns_[c]->hidden_) continue;
      std::size_t end = std::min(columns_.size(), c + static_cast<std::size_t>(cell.span));
      // From the first column's left edge to the last one's right edge, so gaps are included.
      // Shown columns at 0 and 46, 40 and 60 wide, give 46 + 60 - 0 = 106.
      double cellWidth = xs[end - 1] + m.widths[end - 1] - xs[c];
      Size f = cell.contentView->fittingSize();
      double w = f.width, cx = xs[c];
      switch (xFor(row, static_cast<int>(c))) {
        case GridPlacement::fill:
        // Only here may a view grow past its fitted width; the other cases keep that width and cap
        // it at the cell's.
        case GridPlacement::none: w = cellWidth; break;
        case GridPlacement::trailing: w = std::min(w, cellWidth), cx += cellWidth - w; break;
        case GridPlacement::center: w = std::min(w, cellWidth), cx += (cellWidth - w) / 2; break;
        default: w = std::min(w, cellWidth); break;
      }
      double h = f.height, fromTop = 0;
      if (alignmentFor(row, static_cast<int>(c)) == GridRowAlignment::firstBaseline) {
        // Lowers the view until its baseline meets the row's: with an ascent of 15 and its own
        // baseline at 12 it starts 3 down. The vertical placement is not consulted then.
        fromTop = m.ascents[r] - baselineOf(*cell.contentView, h);
      } else {
        switch (yFor(row, static_cast<int>(c))) {
          case GridPlacement::fill: h = height; break;
          case GridPlacement::bottom: fromTop = height - h; break;
          case GridPlacement::center: fromTop = (height - h) / 2; break;
          default: break;
        }
      }
      // Offsets so far run down from the top. In bounds 100 high starting at 0, a view 20 high and
      // 10 down gets y 10 when flipped and 70 otherwise.
      double y = isFlipped() ? b.minY() + top + fromTop : b.maxY() - (top + fromTop) - h;
      cell.contentView->setFrame({b.minX() + cx, y, w, h});
    }
    top += height + row.bottomPadding_;
  }
}

}  // namespace platform
