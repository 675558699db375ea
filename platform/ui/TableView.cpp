/*
 * Shows a data source's rows with views made for the visible ones and reused as they scroll.
 * Changes in data or height rebuild offsets_ in recomputeHeights(), then tile() sizes the table
 * and has layoutRows() recycle the rows that left and make those that entered. A bounds change of
 * the enclosing clip view calls tile() as well. Recycled views wait in pool_ until makeView()
 * hands them out by identifier. Selection changes end in selectionChanged(), which restyles the
 * live rows before it tells the delegate.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/Window.h"

namespace platform {

TableView::TableView(Rect frame) : Control(frame) {
  setActionHandler("selectAll:", [this](Responder*) { selectAll(); });
}

TableView::~TableView() {
  // The observer captures this table, so it must be removed from a clip view that outlives it.
  if (auto clip = std::static_pointer_cast<ClipView>(observedClip_.lock())) clip->removeBoundsObserver(clipToken_);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> source) {
  dataSource_ = std::move(source);
  reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  reloadData();
}

void TableView::addTableColumn(std::shared_ptr<TableColumn> column) {
  if (!column) return;
  columns_.push_back(std::move(column));
  reloadData();
}

TableColumn* TableView::tableColumnWithIdentifier(std::string_view identifier) const {
  for (auto& c : columns_) {
    if (c->identifier() == identifier) return c.get();
  }
  return nullptr;
}

void TableView::setRowHeight(double height) {
  if (height == rowHeight_ || height <= 0) return;
  rowHeight_ = height;
  noteHeightOfRowsChanged();
}

void TableView::setIntercellSpacing(Size spacing) {
  intercell_ = spacing;
  noteHeightOfRowsChanged();
}

// The rectangle includes the spacing below the row: with rows of 20 and a spacing of 2, row 3
// starts at 66 and is 22 high.
Rect TableView::rectOfRow(int row) const {
  if (row < 0 || row >= numberOfRows()) return {};
  auto i = static_cast<std::size_t>(row);
  return {0, offsets_[i], bounds().width(), offsets_[i + 1] - offsets_[i]};
}

// Returns a half-open range, first row to one past the last. With offsets 0, 22, 44, 66 a
// rectangle from y 22 to 44 gives {1, 2}, which is row 1 alone: rows that merely touch an edge are
// left out.
std::pair<int, int> TableView::rowsInRect(Rect rect) const {
  if (heights_.empty() || rect.height() <= 0) return {0, 0};
  // offsets_ grows: the first row whose bottom lies below the rectangle's top, up to the first
  // whose top lies at or below its bottom.
  auto first = std::upper_bound(offsets_.begin() + 1, offsets_.end(), rect.minY());
  auto last = std::lower_bound(offsets_.begin(), offsets_.end() - 1, rect.maxY());
  int a = static_cast<int>(first - (offsets_.begin() + 1));
  int b = static_cast<int>(last - offsets_.begin());
  a = std::clamp(a, 0, numberOfRows());
  // The end is never below the start, so a rectangle outside the rows gives an empty range.
  b = std::clamp(b, a, numberOfRows());
  return {a, b};
}

int TableView::rowAtPoint(Point point) const {
  if (point.y < 0 || point.x < 0 || point.x >= bounds().width()) return -1;
  // The row is the one before the first offset beyond y: with offsets 0, 22, 44, 66, y 30 finds 44
  // at index 2 and so row 1. A point in the spacing counts for the row above it, and one at 66 or
  // lower gives -1.
  auto it = std::upper_bound(offsets_.begin(), offsets_.end(), point.y);
  int row = static_cast<int>(it - offsets_.begin()) - 1;
  return row >= 0 && row < numberOfRows() ? row : -1;
}

Rect TableView::visibleRect() const {
  if (auto* clip = dynamic_cast<ClipView*>(superview())) return clip->documentVisibleRect();
  return visibleRectOf(*this);
}

// offsets_ has one entry more than heights_: heights of 20 and 30 with a spacing of 2 give 0, 22,
// 54, the last being the total height. Without a data source, or with a negative count, there are
// no rows and offsets_ is a single 0, so offsets_.back() stays valid.
void TableView::recomputeHeights() {
  auto source = dataSource_.lock();
  auto delegate = delegate_.lock();
  int count = source ? std::max(0, source->numberOfRows(*this)) : 0;
  heights_.assign(static_cast<std::size_t>(count), rowHeight_);
  if (delegate) {
    for (int i = 0; i < count; ++i) {
      // A row without a height from the delegate keeps rowHeight_; one with a height gets at least
      // 1.
      if (auto h = delegate->heightOfRow(*this, i)) heights_[static_cast<std::size_t>(i)] = std::max(1.0, *h);
    }
  }
  offsets_.assign(heights_.size() + 1, 0);
  for (std::size_t i = 0; i < heights_.size(); ++i) offsets_[i + 1] = offsets_[i] + heights_[i] + intercell_.height;
}

void TableView::reloadData() {
  // Recycling all rows makes the delegate supply their views again; noteNumberOfRowsChanged()
  // alone keeps the live views of rows that still exist.
  recycleAll();
  noteNumberOfRowsChanged();
}

void TableView::noteNumberOfRowsChanged() {
  recomputeHeights();
  for (auto it = live_.begin(); it != live_.end();) {
    int row = it->first;
    // Step on before recycle(), which erases this row's entry and would invalidate the iterator.
    ++it;
    if (row >= numberOfRows()) recycle(row);
  }
  std::set<int> kept;
  for (int r : selection_) {
    if (r < numberOfRows()) kept.insert(r);
  }
  bool changed = kept != selection_;
  selection_ = std::move(kept);
  // If the selected row is gone, the highest one left takes over: {2, 5, 9} cut to 6 rows leaves
  // {2, 5} with row 5 as selectedRow_.
  if (!selection_.contains(selectedRow_)) selectedRow_ = selection_.empty() ? -1 : *selection_.rbegin();
  if (clickedRow_ >= numberOfRows()) clickedRow_ = -1;
  tile();
  // Reported after tile(), so the delegate finds the rows already laid out.
  if (changed) selectionChanged();
}

void TableView::noteHeightOfRowsChanged() {
  recomputeHeights();
  tile();
}

// Sizing and row making can lead back here, for instance through the clip view's observer. A
// nested call only sets tileAgain_, and the outer loop then runs another pass. Four passes are the
// limit, so a delegate that asks for layout each time cannot keep it going forever.
void TableView::tile() {
  if (tiling_) {
    tileAgain_ = true;
    return;
  }
  tiling_ = true;
  int passes = 0;
  do {
    tileAgain_ = false;
    sizeToFit();
    layoutRows();
  } while (tileAgain_ && ++passes < 4);
  tiling_ = false;
  setNeedsDisplay();
}

void TableView::sizeToFit() {
  double height = offsets_.back();
  double width = frame().width();
  if (auto* clip = dynamic_cast<ClipView*>(superview())) {
    // The table spans its clip view, so that a click below the last row still lands on it.
    width = clip->bounds().width();
    height = std::max(height, clip->bounds().height());
  }
  Size size{width, height};
  // Calls the base class directly, so this resize does not itself start tile() through the
  // override.
  if (size != frame().size) View::setFrameSize(size);
}

// The result runs parallel to columns_, with 0 for a hidden column. In a table 300 wide with a
// spacing of 3, a fixed column of 97 leaves 200, and two flexible columns get 200 / 2 - 3 = 97
// each. Minimum widths win over the even share, so the total can exceed the table's width.
std::vector<double> TableView::columnWidths() const {
  std::vector<double> widths;
  double fixed = 0;
  int flexible = 0;
  for (auto& c : columns_) {
    if (c->isHidden()) {
      widths.push_back(0);
      continue;
    }
    widths.push_back(c->width());
    if (c->resizesWithTable()) {
      ++flexible;
    } else {
      fixed += c->width() + intercell_.width;
    }
  }
  // The columns that follow the table share what the fixed ones leave, evenly.
  double rest = bounds().width() - fixed;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i]->isHidden() && columns_[i]->resizesWithTable()) {
      // flexible is at least 1 here, because the same test counted this column above.
      widths[i] = std::max(columns_[i]->minWidth(), rest / flexible - intercell_.width);
    }
  }
  return widths;
}

void TableView::placeRow(int row, LiveRow& live) {
  Rect r = rectOfRow(row);
  live.view->setFrame({r.minX(), r.minY(), r.width(), r.height() - intercell_.height});
  auto widths = columnWidths();
  // Half the spacing goes before the first column, which leaves the other half after the last.
  double x = intercell_.width / 2;
  for (std::size_t i = 0; i < live.cells.size() && i < widths.size(); ++i) {
    if (live.cells[i]) live.cells[i]->setFrame({x, 0, widths[i], r.height() - intercell_.height});
    x += widths[i] + (columns_[i]->isHidden() ? 0 : intercell_.width);
  }
}

// The row view comes from the delegate, else from the pool's empty identifier, else it is new. The
// row is entered in live_ before it is styled and placed, and the returned reference is to that
// entry.
TableView::LiveRow& TableView::makeRow(int row) {
  auto delegate = delegate_.lock();
  LiveRow live;
  if (delegate) live.view = delegate->rowViewForRow(*this, row);
  if (!live.view) {
    auto reused = makeView("");
    live.view = std::dynamic_pointer_cast<TableRowView>(reused);
    if (!live.view) live.view = std::make_shared<TableRowView>();
  }
  for (auto& column : columns_) {
    ViewRef cell;
    if (delegate && !column->isHidden()) cell = delegate->viewForRow(*this, column.get(), row);
    if (cell) live.view->addSubview(cell);
    // A null is stored for a hidden column or a missing cell, so that cell indexes keep matching
    // columns_.
    live.cells.push_back(cell);
  }
  live.view->setSelectionHighlightStyle(highlight_);
  addSubview(live.view);
  auto& placed = live_[row] = std::move(live);
  applyRowState(row, placed, emphasized());
  placeRow(row, placed);
  return placed;
}

// Does nothing for a row that is not live. Cells are taken out and pooled one by one, so a reused
// row view comes back without its former cells.
void TableView::recycle(int row) {
  auto it = live_.find(row);
  if (it == live_.end()) return;
  LiveRow live = std::move(it->second);
  live_.erase(it);
  for (auto& cell : live.cells) {
    if (!cell) continue;
    cell->removeFromSuperview();
    pool_.push_back(cell);
  }
  live.view->removeFromSuperview();
  // Row views are pooled too: a plain one under the empty identifier, a custom one under its own.
  pool_.push_back(live.view);
}

void TableView::recycleAll() {
  while (!live_.empty()) recycle(live_.begin()->first);
}

// Takes the most recently pooled view with this identifier out of the pool, or returns null. The
// view still has its old content, so whoever asks must fill it again.
ViewRef TableView::makeView(std::string_view identifier) {
  for (auto it = pool_.rbegin(); it != pool_.rend(); ++it) {
    if ((*it)->identifier() != identifier) continue;
    ViewRef view = *it;
    // erase() needs a forward iterator; the base of the next reverse position points at the
    // element that it refers to.
    pool_.erase(std::next(it).base());
    return view;
  }
  return nullptr;
}

void TableView::layoutRows() {
  auto [first, end] = rowsInRect(visibleRect());
  // Collected first, because recycle() erases from live_ and must not run inside a loop over it.
  // Recycling before making lets entering rows reuse the views of leaving ones.
  std::vector<int> leaving;
  for (auto& [row, live] : live_) {
    if (row < first || row >= end) leaving.push_back(row);
  }
  for (int row : leaving) recycle(row);
  for (int row = first; row < end; ++row) {
    auto it = live_.find(row);
    if (it == live_.end()) {
      makeRow(row);
    } else {
      placeRow(row, it->second);
    }
  }
}

TableRowView* TableView::rowViewAtRow(int row, bool makeIfNecessary) {
  if (auto it = live_.find(row); it != live_.end()) return it->second.view.get();
  if (!makeIfNecessary || row < 0 || row >= numberOfRows()) return nullptr;
  // A row made outside the visible range lasts only until the next layoutRows() recycles it.
  return makeRow(row).view.get();
}

View* TableView::viewAtColumn(int column, int row, bool makeIfNecessary) {
  auto* rowView = rowViewAtRow(row, makeIfNecessary);
  if (!rowView || column < 0) return nullptr;
  // The lookup cannot fail: a row view was returned, so the row is in live_.
  auto& cells = live_.at(row).cells;
  return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)].get() : nullptr;
}

int TableView::rowForView(const View* view) const {
  for (const auto& [row, live] : live_) {
    if (view && view->isDescendantOf(live.view.get())) return row;
  }
  return -1;
}

void TableView::enumerateAvailableRowViews(const std::function<void(TableRowView&, int)>& body) const {
  // A copy: the body may change the table.
  std::vector<std::pair<int, std::shared_ptr<TableRowView>>> rows;
  for (const auto& [row, live] : live_) rows.emplace_back(row, live.view);
  for (auto& [row, view] : rows) body(*view, row);
}

// Rows out of range are skipped. The set is walked in ascending order, so the highest valid row
// becomes both selectedRow_ and the anchor. Without multiple selection each row replaces the one
// before: {2, 5} ends as {5}.
void TableView::selectRowIndexes(const std::set<int>& rows, bool extend) {
  std::set<int> next = extend ? selection_ : std::set<int>{};
  int last = -1;
  for (int r : rows) {
    if (r < 0 || r >= numberOfRows()) continue;
    if (!allowsMultiple_ && (!next.empty() || last >= 0)) next.clear();
    next.insert(r);
    last = r;
  }
  // Where an empty selection is not allowed, a request that would clear the existing one is
  // ignored.
  if (next.empty() && !allowsEmpty_ && !selection_.empty()) return;
  // The same set still counts as a change when it moves selectedRow_ to another row.
  if (next == selection_ && (last < 0 || last == selectedRow_)) return;
  selection_ = std::move(next);
  selectedRow_ = last >= 0 ? last : (selection_.empty() ? -1 : *selection_.rbegin());
  if (last >= 0) anchorRow_ = last;
  selectionChanged();
}

void TableView::deselectRow(int row) {
  if (!selection_.contains(row)) return;
  if (selection_.size() == 1 && !allowsEmpty_) return;
  selection_.erase(row);
  if (selectedRow_ == row) selectedRow_ = selection_.empty() ? -1 : *selection_.rbegin();
  selectionChanged();
}

void TableView::deselectAll() {
  if (selection_.empty() || !allowsEmpty_) return;
  selection_.clear();
  selectedRow_ = -1;
  selectionChanged();
}

// Going through selectRowIndexes() makes the last row the selected row and the anchor.
void TableView::selectAll() {
  if (!allowsMultiple_ || numberOfRows() == 0) return;
  std::set<int> all;
  for (int r = 0; r < numberOfRows(); ++r) all.insert(r);
  selectRowIndexes(all, false);
}

void TableView::setSelectionHighlightStyle(TableRowView::SelectionHighlightStyle style) {
  highlight_ = style;
  for (auto& [row, live] : live_) live.view->setSelectionHighlightStyle(style);
  updateRowStates();
}

void TableView::selectionChanged() {
  updateRowStates();
  if (auto delegate = delegate_.lock()) delegate->selectionDidChange(*this);
}

bool TableView::emphasized() const { return isFirstResponder() && window() && window()->isKeyWindow(); }

void TableView::updateRowStates() { updateRowStates(emphasized()); }

void TableView::updateRowStates(bool emph) {
  for (auto& [row, live] : live_) applyRowState(row, live, emph);
}

// Run for new rows as well as live ones, so a reused view does not keep the selection look of its
// former row.
void TableView::applyRowState(int row, LiveRow& live, bool emph) {
  bool selected = selection_.contains(row);
  live.view->setSelected(selected);
  live.view->setEmphasized(emph);
  // Cells on an accent-coloured selection draw their text in white.
  bool onAccent = selected && emph && highlight_ != TableRowView::SelectionHighlightStyle::none;
  for (auto& cell : live.cells) {
    if (auto* tableCell = dynamic_cast<TableCellView*>(cell.get())) {
      tableCell->setBackgroundStyle(onAccent ? TableCellView::BackgroundStyle::emphasized
                                             : TableCellView::BackgroundStyle::normal);
    }
  }
}

void TableView::scrollRowToVisible(int row) {
  if (row < 0 || row >= numberOfRows()) return;
  scrollRectToVisible(*this, rectOfRow(row));
}

void TableView::setBackgroundColor(DynamicColor color) {
  background_ = std::move(color);
  setNeedsDisplay();
}

void TableView::draw(GraphicsContext& c, const Rect&) {
  // The key window may have changed since the rows were told; they draw right after this.
  updateRowStates();
  Color fill = background_.resolved();
  if (fill.alpha <= 0) return;
  c.setFillColor(fill);
  c.fillRect(bounds());
}

void TableView::setFrameSize(Size size) {
  View::setFrameSize(size);
  // A resize during a tile pass is part of that pass; one from elsewhere needs new layout.
  if (!tiling_) tile();
}

void TableView::viewDidMoveToSuperview() {
  // The old clip view's observer goes first, so that at most one clip view drives this table.
  if (auto old = std::static_pointer_cast<ClipView>(observedClip_.lock())) old->removeBoundsObserver(clipToken_);
  observedClip_.reset();
  if (auto* clip = dynamic_cast<ClipView*>(superview())) {
    observedClip_ = clip->weak_from_this();
    clipToken_ = clip->observeBounds([this] { tile(); });
  }
  tile();
}

void TableView::viewDidMoveToWindow() { updateRowStates(); }

bool TableView::becomeFirstResponder() {
  // The window records the new first responder only after this answers, so the rows are told
  // what the focus is about to be.
  updateRowStates(window() && window()->isKeyWindow());
  return true;
}

bool TableView::resignFirstResponder() {
  // Passes false outright instead of asking emphasized(), which depends on isFirstResponder().
  updateRowStates(false);
  return true;
}

// Walks from row in steps of direction until the delegate accepts one: if it refuses 3 and 4, a
// walk down from 3 gives 5. Returns -1 when the rows run out, or at once for a start out of range.
// direction must not be 0, or a refused row would be asked about forever.
int TableView::selectableFrom(int row, int direction) const {
  auto delegate = delegate_.lock();
  for (int r = row; r >= 0 && r < numberOfRows(); r += direction) {
    if (!delegate || delegate->shouldSelectRow(const_cast<TableView&>(*this), r)) return r;
  }
  return -1;
}

void TableView::moveSelection(int direction, bool extend) {
  if (numberOfRows() == 0) return;
  int from = selectedRow_;
  // With nothing selected, moving down starts at the first row and moving up at the last.
  int start = from < 0 ? (direction > 0 ? 0 : numberOfRows() - 1) : from + direction;
  int target = selectableFrom(start, direction);
  if (target < 0) return;
  // The range runs from the fixed anchor to the moving end: with anchor 3, reaching 5 gives {3, 4,
  // 5}, and one step back gives {3, 4}. It is stored directly because selectRowIndexes() would
  // move the anchor to the highest row.
  if (extend && allowsMultiple_ && anchorRow_ >= 0) {
    std::set<int> range;
    for (int r = std::min(anchorRow_, target); r <= std::max(anchorRow_, target); ++r) range.insert(r);
    int anchor = anchorRow_;
    selection_ = std::move(range);
    selectedRow_ = target;
    anchorRow_ = anchor;
    selectionChanged();
  } else {
    selectRowIndexes({target}, false);
  }
  scrollRowToVisible(target);
}

void TableView::mouseDown(const Event& event) {
  if (!isEnabled()) return;
  // The click may have landed on a cell that passed it up: the table takes the focus itself.
  if (window() && !isFirstResponder()) window()->makeFirstResponder(this);
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  int row = rowAtPoint(p);
  // Recorded before any action is sent, so handlers can see which row was clicked; -1 means none.
  clickedRow_ = row;
  if (event.clickCount >= 2) {
    // The first click of the pair has already selected; the second only sends the double action.
    if (onDoubleAction) onDoubleAction(*this);
    if (!doubleAction_.empty()) Application::shared().sendAction(doubleAction_, target(), this);
    return;
  }
  auto delegate = delegate_.lock();
  if (row < 0) {
    deselectAll();
  } else if (!delegate || delegate->shouldSelectRow(*this, row)) {
    // Command is tested before Shift, so it wins when both are held. Without multiple selection
    // both are ignored and the click selects a single row.
    bool toggle = (event.modifierFlags & ModifierFlag::command) && allowsMultiple_;
    bool range = (event.modifierFlags & ModifierFlag::shift) && allowsMultiple_ && anchorRow_ >= 0;
    if (toggle) {
      if (selection_.contains(row)) {
        deselectRow(row);
      } else {
        selectRowIndexes({row}, true);
      }
    } else if (range) {
      // With the anchor at 2, a Shift-click on 6 selects 2 to 6, and a following one on 4 shrinks
      // that to 2 to 4, because the anchor stays.
      std::set<int> span;
      for (int r = std::min(anchorRow_, row); r <= std::max(anchorRow_, row); ++r) span.insert(r);
      int anchor = anchorRow_;
      selection_ = std::move(span);
      selectedRow_ = row;
      anchorRow_ = anchor;
      selectionChanged();
    } else {
      selectRowIndexes({row}, false);
    }
  }
  // Sent for a single click wherever it lands, even below the last row or on a row the delegate
  // refuses.
  sendAction();
}

void TableView::keyDown(const Event& event) {
  bool shift = (event.modifierFlags & ModifierFlag::shift) != 0;
  switch (ControlKeys::of(event)) {
    // The arrow keys are consumed even when there is no further row to move to.
    case ControlKeys::Key::up: moveSelection(-1, shift); return;
    case ControlKeys::Key::down: moveSelection(1, shift); return;
    default: Control::keyDown(event); return;
  }
}

// Only rows that have views at the moment are listed.
std::vector<AccessibilityElement*> TableView::accessibilityChildren() {
  std::vector<AccessibilityElement*> out;
  for (auto& [row, live] : live_) out.push_back(live.view.get());
  return out;
}

}  // namespace platform
