#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableRowView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace kivo {

// Names a view once for both its finders: the tests that look it up and the assistive tools
// that read it out.
void identify(platform::View& view, const std::string& identifier);

// The scroller a list box shows its rows in: no background of its own over the box, and a
// vertical scroller that shows only while there is more than fits.
void setUpListScroller(platform::ScrollView& scroller, platform::ViewRef rows);
// The small grey note a list box shows where its rows would be, hidden until the list is empty.
void setUpEmptyLabel(platform::TextField& label);

// The one-point separator between the rows of a box.
class HairlineView final : public platform::View {
 public:
  platform::Size intrinsicContentSize() const override { return {platform::View::noIntrinsicMetric, 1}; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
};

// The rounded group box of fixed rows that the pages show their settings in, with a hairline
// between each two rows.
class ListBoxView final : public platform::View {
 public:
  static constexpr double rowInset = 28;
  static constexpr double hairlineInset = 26;
  static constexpr double rowSpacing = 8.5;
  static constexpr double verticalInset = 9;

  ListBoxView();

  void setRows(const std::vector<platform::ViewRef>& rows);
  std::shared_ptr<platform::StackView> makeRowStack(const std::vector<platform::ViewRef>& rows);

  void viewDidChangeEffectiveAppearance() override { applyColors(); }
  void viewDidMoveToWindow() override { applyColors(); }

 private:
  void applyColors();
};

// A stack that lays out from the top, for lists in scroll views.
class FlippedStackView final : public platform::StackView {
 public:
  bool isFlipped() const override { return true; }
};

// A button that passes only single clicks on.
class SingleClickButton final : public platform::Button {
 public:
  using platform::Button::Button;
  void mouseDown(const platform::Event& event) override;
};

// The table of a list the person edits: Return opens the selected row, Delete removes it.
class ListTableView final : public platform::TableView {
 public:
  std::function<void(int row)> onOpen;
  std::function<void(int row)> onDelete;

  void keyDown(const platform::Event& event) override;
  void rowDoubleClicked() {
    if (onOpen) onOpen(clickedRow());
  }
  // Tells the table of a new number of rows, without animation, only when it changed.
  void syncRowCount(int count);
};

// The base of a list's rows: one content view, centred vertically across the row.
class ListRowView : public platform::TableCellView {
 public:
  explicit ListRowView(platform::ViewRef content);
};

// A text row: a name, a detail in the secondary colour, and a warning badge button.
class ListTextRowView final : public ListRowView {
 public:
  ListTextRowView(std::string identifier, std::function<void()> badgeAction, double rowHeight);

  platform::TextField& name() { return *name_; }
  platform::TextField& detail() { return *detail_; }
  platform::Button& badge() { return *badge_; }

 private:
  ListTextRowView(std::shared_ptr<platform::StackView> stack, std::shared_ptr<platform::TextField> name,
                  std::shared_ptr<platform::TextField> detail, std::shared_ptr<platform::Button> badge);
  std::shared_ptr<platform::TextField> name_;
  std::shared_ptr<platform::TextField> detail_;
  std::shared_ptr<platform::Button> badge_;
};

// The selection as the lists draw it: a rounded rectangle 14 points short of the row's width.
class ListSelectionRowView final : public platform::TableRowView {
 public:
  static constexpr const char* reuseIdentifier = "kivo.list.selectionRow";
  static std::shared_ptr<ListSelectionRowView> dequeue(platform::TableView& table);
  void drawSelection(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
};

std::shared_ptr<platform::TextField> makeColumnHeader(const std::string& text);
std::shared_ptr<platform::Button> makeBadgeButton(std::function<void()> action);
// An editable field of an entry sheet: Escape in it ends the sheet with the first button's answer.
std::shared_ptr<platform::TextField> makeSheetField(const std::string& text, const std::string& placeholder);
// Gives an entry sheet's text view the same Escape as its fields (makeSheetField).
void setSheetEscape(platform::TextView& view);
// A transient popover of a short wrapping text, 12 points inside its edges.
std::shared_ptr<platform::Popover> makeTextPopover(const std::string& text);
// Closes the popover the page holds, then shows a new one of the text below the anchor and
// keeps it in `held`, so that a page never shows two at once.
void showTextPopover(const std::string& text, platform::View& anchor, std::shared_ptr<platform::Popover>& held);
// Runs `body` with each row view's first cell that is a `Cell`, and its row, so a page refills
// the rows the table already shows in place.
template <typename Cell>
void withRowCell(platform::TableView& table, const std::function<void(Cell&, int row)>& body) {
  table.enumerateAvailableRowViews([&](platform::TableRowView&, int row) {
    if (auto* cell = dynamic_cast<Cell*>(table.viewAtColumn(0, row, false))) body(*cell, row);
  });
}
// The first view with that identifier among a stack's arranged stacks' arranged views.
platform::View* findSubview(platform::StackView& stack, const std::string& identifier);
// "Delete “name”?" as a sheet of the window; `action` runs only for Delete.
void confirmDelete(const std::string& name, platform::Window& window, std::function<void()> action);
// The warning sheet before a page goes back to its defaults; `action` runs only for Restore Defaults
// and only while `alive` still holds (the page may be gone by the time the person answers).
void confirmRestoreDefaults(const std::string& message, const std::string& informative, platform::Window& window,
                            std::weak_ptr<bool> alive, std::function<void()> action);

}  // namespace kivo
