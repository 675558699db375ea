#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// A cell that shows the number of its row; cells are reused by the identifier "cell".
class RowCell : public View {
 public:
  RowCell() { setIdentifier("cell"); }
  int row = -1;
};

class Rows final : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(int count) : count(count) {}
  int numberOfRows(TableView&) override { return count; }
  ViewRef viewForRow(TableView& table, const TableColumn*, int row) override {
    auto cell = std::dynamic_pointer_cast<RowCell>(table.makeView("cell"));
    if (!cell) {
      cell = std::make_shared<RowCell>();
      ++made;
    }
    cell->row = row;
    return cell;
  }
  std::optional<double> heightOfRow(TableView& table, int row) override {
    if (heights.empty()) return std::nullopt;
    return heights[static_cast<std::size_t>(row) % heights.size()] + 0 * table.rowHeight();
  }
  bool shouldSelectRow(TableView&, int row) override { return !unselectable.contains(row); }
  void selectionDidChange(TableView& table) override {
    changes.push_back(table.selectedRow());
    // A page whose reply arrives mid-click rebuilds its rows there and then.
    if (reloadOnChange) table.reloadData();
  }

  int count;
  int made = 0;
  std::vector<double> heights;
  std::set<int> unselectable;
  std::vector<int> changes;
  bool reloadOnChange = false;
};

struct TableFixture {
  testing::UIEnvironment env;
  Window window{{0, 0, 240, 300}, WindowStyle::titled};
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 0, 240, 300});
  std::shared_ptr<TableView> table = std::make_shared<TableView>();
  std::shared_ptr<Rows> rows;
  explicit TableFixture(int count) : rows(std::make_shared<Rows>(count)) {
    table->addTableColumn(std::make_shared<TableColumn>("name"));
    table->setRowHeight(30);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(table);
    window.contentView()->addSubview(scroll);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window.makeKeyAndOrderFront();
  }
  // Every row view in the table shows its own row, and only rows in view have views.
  void expectLiveRowsMatchTheView() {
    auto [first, end] = table->rowsInRect(table->visibleRect());
    EXPECT_EQ(table->numberOfAvailableRowViews(), static_cast<std::size_t>(end - first));
    table->enumerateAvailableRowViews([&](TableRowView& view, int row) {
      EXPECT_GE(row, first);
      EXPECT_LT(row, end);
      EXPECT_EQ(view.frame(), table->rectOfRow(row));
      auto* cell = dynamic_cast<RowCell*>(table->viewAtColumn(0, row, false));
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->row, row);
    });
  }
  Point windowPointOfRow(int row) {
    Rect r = table->rectOfRow(row);
    return table->convertPointToView({r.midX(), r.midY()}, nullptr);
  }
};

TEST(TableView, TenThousandRowsKeepViewsOnlyForTheRowsInView) {
  TableFixture f(10000);
  EXPECT_EQ(f.table->frame().size, (Size{240, 300000}));
  f.expectLiveRowsMatchTheView();
  EXPECT_EQ(f.table->numberOfAvailableRowViews(), 10u);
  // Through the whole list by trackpad and by jumps; partly shown rows count as in view.
  for (int step = 0; step < 60; ++step) f.window.sendEvent(Event::scroll({100, 100}, 0, -97, true));
  f.expectLiveRowsMatchTheView();
  for (double y : {12345.0, 150000.0, 299700.0, 299999.0, 0.0}) {
    f.scroll->contentView().scrollToPoint({0, y});
    f.expectLiveRowsMatchTheView();
  }
  f.table->scrollRowToVisible(9999);
  EXPECT_EQ(f.scroll->contentView().bounds().origin.y, 299700);
  f.expectLiveRowsMatchTheView();
  // A row partly in view at each end: never more than eleven cells were ever made.
  EXPECT_LE(f.rows->made, 11);
  f.table->reloadData();
  f.expectLiveRowsMatchTheView();
  EXPECT_LE(f.rows->made, 11);
}

TEST(TableView, KeysMoveTheSelectionOverSelectableRowsAndScroll) {
  TableFixture f(20);
  f.rows->unselectable = {2, 19};
  f.window.makeFirstResponder(f.table.get());
  struct Step {
    std::uint16_t key;
    std::uint64_t flags;
    int selected;
  };
  const Step steps[] = {
      {KeyCode::downArrow, 0, 0},   // none selected: the first row
      {KeyCode::downArrow, 0, 1},
      {KeyCode::downArrow, 0, 3},   // row 2 is skipped
      {KeyCode::upArrow, 0, 1},
      {KeyCode::upArrow, 0, 0},
      {KeyCode::upArrow, 0, 0},     // at the top it stays
      {KeyCode::downArrow, ModifierFlag::shift, 1},  // one row may be selected: Shift only moves
  };
  for (const auto& s : steps) {
    f.window.sendEvent(Event::arrow(s.key, s.flags));
    EXPECT_EQ(f.table->selectedRow(), s.selected);
    EXPECT_EQ(f.table->numberOfSelectedRows(), 1);
  }
  EXPECT_EQ(f.rows->changes, (std::vector<int>{0, 1, 3, 1, 0, 1}));
  // Moving down past the view scrolls the row into it; the last row cannot be chosen.
  for (int i = 0; i < 25; ++i) f.window.sendEvent(Event::arrow(KeyCode::downArrow));
  EXPECT_EQ(f.table->selectedRow(), 18);
  EXPECT_TRUE(f.table->visibleRect().contains({10, f.table->rectOfRow(18).maxY() - 1}));
  auto* row = f.table->rowViewAtRow(18, false);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->isSelected());
  EXPECT_TRUE(row->isEmphasized());
  EXPECT_TRUE(row->isAccessibilitySelected());
  // Code may select what a person may not; the owner still hears of it.
  f.table->selectRowIndexes({19}, false);
  EXPECT_EQ(f.rows->changes.back(), 19);
  f.window.makeFirstResponder(nullptr);
  EXPECT_FALSE(f.table->rowViewAtRow(18, false)->isEmphasized());
}

TEST(TableView, ClicksSelectToggleExtendAndDoubleClickSendsTheRow) {
  TableFixture f(8);
  std::vector<int> doubles;
  f.table->onDoubleAction = [&](TableView& t) { doubles.push_back(t.clickedRow()); };
  auto click = [&](Point at, std::uint64_t flags = 0, int count = 1) {
    f.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, at, flags, count));
    f.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, at, flags, count));
  };
  click(f.windowPointOfRow(3));
  EXPECT_EQ(f.table->selectedRowIndexes(), (std::set<int>{3}));
  EXPECT_EQ(f.window.firstResponder(), f.table.get());
  click(f.windowPointOfRow(5), 0, 2);
  EXPECT_EQ(doubles, (std::vector<int>{5}));
  EXPECT_EQ(f.table->selectedRow(), 3);  // the second click of a pair selects nothing new
  click(f.windowPointOfRow(5), ModifierFlag::command);  // single selection: Command just selects
  EXPECT_EQ(f.table->selectedRowIndexes(), (std::set<int>{5}));

  f.table->setAllowsMultipleSelection(true);
  click(f.windowPointOfRow(1), ModifierFlag::command);
  click(f.windowPointOfRow(6), ModifierFlag::command);
  EXPECT_EQ(f.table->selectedRowIndexes(), (std::set<int>{1, 5, 6}));
  click(f.windowPointOfRow(5), ModifierFlag::command);
  EXPECT_EQ(f.table->selectedRowIndexes(), (std::set<int>{1, 6}));
  click(f.windowPointOfRow(3), ModifierFlag::shift);  // from the last row clicked
  EXPECT_EQ(f.table->selectedRowIndexes(), (std::set<int>{3, 4, 5, 6}));

  f.rows->unselectable = {0};
  click(f.windowPointOfRow(0));
  EXPECT_EQ(f.table->selectedRowIndexes(), (std::set<int>{3, 4, 5, 6}));
  // Below the last row: nothing is clicked and the selection goes.
  click({100, 20}, 0, 1);
  EXPECT_EQ(f.table->clickedRow(), -1);
  EXPECT_EQ(f.table->selectedRow(), -1);
  click({100, 20}, 0, 2);
  EXPECT_EQ(doubles, (std::vector<int>{5, -1}));
}

TEST(TableView, NewRowCountsKeepStayingViewsAndVariableHeightsPlaceRows) {
  TableFixture f(6);
  f.table->selectRowIndexes({5}, false);
  TableRowView* second = f.table->rowViewAtRow(1, false);
  int madeBefore = f.rows->made;
  f.rows->count = 3;
  f.table->noteNumberOfRowsChanged();
  EXPECT_EQ(f.table->rowViewAtRow(1, false), second);  // kept; its owner refills it in place
  EXPECT_EQ(f.rows->made, madeBefore);
  EXPECT_EQ(f.table->selectedRow(), -1);  // the selected row is gone
  EXPECT_EQ(f.rows->changes.back(), -1);
  EXPECT_EQ(f.table->numberOfAvailableRowViews(), 3u);
  // The rows' views answer which row holds a view inside them.
  auto badge = std::make_shared<View>(Rect{0, 0, 10, 10});
  f.table->viewAtColumn(0, 2, false)->addSubview(badge);
  EXPECT_EQ(f.table->rowForView(badge.get()), 2);
  EXPECT_EQ(f.table->rowForView(f.scroll.get()), -1);

  f.rows->count = 40;
  f.rows->heights = {20, 45};
  f.table->noteHeightOfRowsChanged();
  f.table->noteNumberOfRowsChanged();
  EXPECT_EQ(f.table->rectOfRow(3), (Rect{0, 85, 240, 45}));
  EXPECT_EQ(f.table->rowAtPoint({10, 84.5}), 2);
  EXPECT_EQ(f.table->rowAtPoint({10, 85}), 3);
  EXPECT_EQ(f.table->rowAtPoint({10, 40 * 32.5 + 1}), -1);
  f.expectLiveRowsMatchTheView();
  EXPECT_EQ(f.table->accessibilityRole(), "AXTable");
  EXPECT_EQ(f.table->accessibilityChildren().size(), f.table->numberOfAvailableRowViews());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(TableView, RowsRebuiltDuringAClickTakeNoEventsAfterLeaving) {
  TableFixture f(8);
  f.rows->reloadOnChange = true;
  Point row = f.windowPointOfRow(2);
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, row));
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, row));
  f.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, row));
  EXPECT_EQ(f.table->selectedRow(), 2);
  f.expectLiveRowsMatchTheView();
}

}  // namespace
}  // namespace platform
