#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ClipView.h"
#include "platform/ui/Control.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableRowView.h"

namespace platform {

class TableView;

// Where a table's rows come from.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfRows(TableView& table) = 0;
};

// What a table asks of its owner about each row. Every answer has a default, so an owner
// answers only what it cares about.
class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  // The cell of a row in a column (reuse one through TableView::makeView); none leaves it empty.
  virtual ViewRef viewForRow(TableView&, const TableColumn*, int) { return nullptr; }
  // The row's own view; none gives a plain TableRowView.
  virtual std::shared_ptr<TableRowView> rowViewForRow(TableView&, int) { return nullptr; }
  // A row's height; none gives the table's row height.
  virtual std::optional<double> heightOfRow(TableView&, int) { return std::nullopt; }
  // Whether a person may select the row (asked for clicks and keys, not for selection by code).
  virtual bool shouldSelectRow(TableView&, int) { return true; }
  // After every change of the selection, by a person or by code.
  virtual void selectionDidChange(TableView&) {}
};

// A list of rows in columns, usually the document of a scroll view. Only the rows in view have
// views: rows that scroll away give their row and cell views back to a pool, from which
// makeView hands them out again by identifier. A click selects (Command toggles and Shift
// extends where several rows may be selected), a double click sends the double action, and the
// arrow keys move the selection over the rows the delegate lets be selected.
class TableView : public Control {
 public:
  explicit TableView(Rect frame = {});
  ~TableView() override;

  // Owners are held weakly: a table never keeps its page alive.
  void setDataSource(std::weak_ptr<TableViewDataSource> source);
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  // Columns.
  const std::vector<std::shared_ptr<TableColumn>>& tableColumns() const { return columns_; }
  void addTableColumn(std::shared_ptr<TableColumn> column);
  TableColumn* tableColumnWithIdentifier(std::string_view identifier) const;

  // Geometry.
  bool isFlipped() const override { return true; }
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  Size intercellSpacing() const { return intercell_; }
  void setIntercellSpacing(Size spacing);
  int numberOfRows() const { return static_cast<int>(heights_.size()); }
  Rect rectOfRow(int row) const;
  // The rows that meet the rectangle, as [first, end).
  std::pair<int, int> rowsInRect(Rect rect) const;
  // −1 outside every row.
  int rowAtPoint(Point point) const;
  // The part of the table shown: the enclosing scroll view's document visible rectangle when
  // there is one.
  virtual Rect visibleRect() const;

  // Content.
  void reloadData();
  // Learns the row count again, keeping the views of rows that stay (their owner refills them).
  void noteNumberOfRowsChanged();
  void noteHeightOfRowsChanged();
  // A view from the pool of views that left the table, by identifier; none when the pool has none.
  ViewRef makeView(std::string_view identifier);
  TableRowView* rowViewAtRow(int row, bool makeIfNecessary);
  View* viewAtColumn(int column, int row, bool makeIfNecessary);
  // The row whose view holds `view`, or −1.
  int rowForView(const View* view) const;
  void enumerateAvailableRowViews(const std::function<void(TableRowView&, int row)>& body) const;
  // How many row views the table has now, and how many cells it has ever been given anew.
  std::size_t numberOfAvailableRowViews() const { return live_.size(); }

  // Selection.
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool on) { allowsEmpty_ = on; }
  // The last row selected, −1 for none.
  int selectedRow() const { return selectedRow_; }
  const std::set<int>& selectedRowIndexes() const { return selection_; }
  int numberOfSelectedRows() const { return static_cast<int>(selection_.size()); }
  bool isRowSelected(int row) const { return selection_.contains(row); }
  void selectRowIndexes(const std::set<int>& rows, bool extendSelection);
  void deselectRow(int row);
  void deselectAll();
  void selectAll();
  TableRowView::SelectionHighlightStyle selectionHighlightStyle() const { return highlight_; }
  void setSelectionHighlightStyle(TableRowView::SelectionHighlightStyle style);

  // Clicks: the row of the last click (−1 below the rows), and the double action.
  int clickedRow() const { return clickedRow_; }
  const std::string& doubleAction() const { return doubleAction_; }
  void setDoubleAction(std::string action) { doubleAction_ = std::move(action); }
  std::function<void(TableView&)> onDoubleAction;

  void scrollRowToVisible(int row);

  const DynamicColor& backgroundColor() const { return background_; }
  void setBackgroundColor(DynamicColor color);

  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void setFrameSize(Size size) override;
  void viewDidMoveToSuperview() override;
  void viewDidMoveToWindow() override;
  bool acceptsFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void mouseDown(const Event& event) override;
  void keyDown(const Event& event) override;

  std::string accessibilityRole() const override { return AccessibilityRole::table; }
  bool isAccessibilityElement() const override { return true; }
  std::vector<AccessibilityElement*> accessibilityChildren() override;

 protected:
  // Moves the selection one selectable row up (−1) or down (+1), as the arrow keys do.
  void moveSelection(int direction, bool extend);

 private:
  struct LiveRow {
    std::shared_ptr<TableRowView> view;
    std::vector<ViewRef> cells;
  };
  void recomputeHeights();
  void tile();
  void sizeToFit();
  void layoutRows();
  LiveRow& makeRow(int row);
  void recycle(int row);
  void recycleAll();
  void placeRow(int row, LiveRow& live);
  void updateRowStates();
  void updateRowStates(bool emphasized);
  void applyRowState(int row, LiveRow& live, bool emphasized);
  void selectionChanged();
  bool emphasized() const;
  std::vector<double> columnWidths() const;
  int selectableFrom(int row, int direction) const;

  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  std::vector<std::shared_ptr<TableColumn>> columns_;
  double rowHeight_ = 24;
  Size intercell_{0, 0};
  std::vector<double> heights_;
  // offsets_[i] is the top of row i; offsets_.back() the bottom of the last.
  std::vector<double> offsets_{0};
  std::map<int, LiveRow> live_;
  std::vector<ViewRef> pool_;
  std::set<int> selection_;
  int selectedRow_ = -1;
  int anchorRow_ = -1;
  bool allowsMultiple_ = false;
  bool allowsEmpty_ = true;
  TableRowView::SelectionHighlightStyle highlight_ = TableRowView::SelectionHighlightStyle::regular;
  int clickedRow_ = -1;
  std::string doubleAction_;
  DynamicColor background_ = DynamicColor::controlBackground();
  std::weak_ptr<View> observedClip_;
  ClipView::ObserverToken clipToken_ = 0;
  bool tiling_ = false;
  bool tileAgain_ = false;
};

}  // namespace platform
