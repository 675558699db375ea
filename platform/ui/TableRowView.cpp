/*
 * Holds a row's selection state and paints the highlight from it, asking for a redraw when the
 * state is set.
 */
#include "platform/ui/TableRowView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/DynamicColor.h"

namespace platform {

void TableRowView::setSelected(bool on) {
  if (selected_ == on) return;
  selected_ = on;
  setNeedsDisplay();
}

void TableRowView::setEmphasized(bool on) {
  if (emphasized_ == on) return;
  emphasized_ = on;
  setNeedsDisplay();
}

void TableRowView::setSelectionHighlightStyle(SelectionHighlightStyle style) {
  style_ = style;
  setNeedsDisplay();
}

void TableRowView::draw(GraphicsContext& c, const Rect& dirty) {
  // The checks sit here, so an override of drawSelection() runs only for a selected row whose
  // style is not none.
  if (selected_ && style_ != SelectionHighlightStyle::none) drawSelection(c, dirty);
}

void TableRowView::drawSelection(GraphicsContext& c, const Rect&) {
  c.setFillColor(emphasized_ ? DynamicColor::selectedContentBackground().resolved()
                             : DynamicColor::unemphasizedSelectedContentBackground().resolved());
  // A row 200 wide gets a highlight 190 wide, 5 in from each side.
  c.fill(Path::roundedRect(bounds().insetBy(5, 0), 5));
}

}  // namespace platform
