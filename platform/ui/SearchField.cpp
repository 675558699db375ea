#include "platform/ui/SearchField.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Window.h"

namespace platform {

SearchField::SearchField(std::string text) : TextField(std::move(text)) {
  setBezelStyle(BezelStyle::rounded);
  setPlaceholderString("Search");
}

Rect SearchField::textRect() const {
  Rect r = TextField::textRect();
  // Room for the glass at the start and the clear button at the end.
  double left = iconRoom - textInset().width + 4;
  return {r.minX() + left, r.minY(), std::max(0.0, r.width() - left - (iconRoom - textInset().width)), r.height()};
}

Rect SearchField::cancelButtonRect() const {
  if (stringValue().empty()) return {};
  Rect b = bounds();
  double side = std::min(14.0, b.height() - 4);
  return {b.maxX() - 4 - side, b.midY() - side / 2, side, side};
}

void SearchField::draw(GraphicsContext& context, const Rect& dirty) {
  TextField::draw(context, dirty);
  Rect b = bounds();
  Color ink = DynamicColor::secondaryLabel().resolved();
  // The magnifying glass: a ring and its handle, drawn upright whichever way y points.
  double cx = b.minX() + 11, cy = b.midY(), r = 4;
  double handle = isFlipped() ? 1 : -1;
  context.setStrokeColor(ink);
  context.setLineWidth(1.5);
  context.stroke(Path::ellipse({cx - r, cy - r, 2 * r, 2 * r}));
  Path stem;
  stem.moveTo({cx + r * 0.7, cy + handle * r * 0.7});
  stem.lineTo({cx + r * 1.8, cy + handle * r * 1.8});
  context.setLineCap(LineCap::round);
  context.stroke(stem);
  Rect cancel = cancelButtonRect();
  if (cancel.isEmpty()) return;
  context.setFillColor(DynamicColor::tertiaryLabel().resolved());
  context.fill(Path::ellipse(cancel));
  double k = cancel.width() * 0.22;
  Path cross;
  cross.moveTo({cancel.midX() - k, cancel.midY() - k});
  cross.lineTo({cancel.midX() + k, cancel.midY() + k});
  cross.moveTo({cancel.midX() - k, cancel.midY() + k});
  cross.lineTo({cancel.midX() + k, cancel.midY() - k});
  context.setStrokeColor(DynamicColor::textBackground().resolved());
  context.setLineWidth(1.5);
  context.stroke(cross);
}

void SearchField::mouseDown(const Event& event) {
  Rect cancel = cancelButtonRect();
  if (!cancel.isEmpty() && cancel.insetBy(-2, -2).contains(convertPointFromView(event.locationInWindow, nullptr))) {
    // Clearing is a change the person made: the editor (when editing) takes it as one undoable
    // step, and the list hears of it through the action.
    auto keep = weak_from_this().lock();
    if (TextView* editor = currentEditor()) {
      editor->selectAll();
      editor->doCommandBySelector("deleteBackward:");
    } else {
      setStringValue({});
      sendAction();
    }
    return;
  }
  TextField::mouseDown(event);
}

void SearchField::textDidChange(TextView& editor) {
  auto keep = weak_from_this().lock();
  TextField::textDidChange(editor);
  sendAction();
}

}  // namespace platform
