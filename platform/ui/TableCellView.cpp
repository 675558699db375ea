/*
 * Swaps the named text field's colour as the cell's background style changes, and puts it back
 * afterwards. savedColor_ holds a value only while this cell has whitened the field.
 */
#include "platform/ui/TableCellView.h"

#include "platform/ui/TextField.h"

namespace platform {

void TableCellView::setTextField(const std::shared_ptr<TextField>& field) {
  // The outgoing field gets its own colour back before it is let go.
  if (auto old = textField_.lock(); old && savedColor_) old->setTextColor(*savedColor_);
  savedColor_.reset();
  textField_ = field;
  BackgroundStyle style = style_;
  // Starting from normal makes an emphasized style count as a change, so the new field is whitened
  // too.
  style_ = BackgroundStyle::normal;
  setBackgroundStyle(style);
}

void TableCellView::setBackgroundStyle(BackgroundStyle style) {
  if (style == style_) return;
  style_ = style;
  auto field = textField_.lock();
  if (!field) return;
  if (style == BackgroundStyle::emphasized) {
    // Only the system's label colours follow the selection; a colour the owner chose stays.
    const DynamicColor& colour = field->textColor();
    if (colour == DynamicColor::label() || colour == DynamicColor::secondaryLabel() ||
        colour == DynamicColor::tertiaryLabel()) {
      savedColor_ = colour;
      field->setTextColor(DynamicColor::white());
    }
  } else if (savedColor_) {
    field->setTextColor(*savedColor_);
    savedColor_.reset();
  }
}

}  // namespace platform
