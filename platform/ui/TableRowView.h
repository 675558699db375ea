#pragma once

#include "platform/ui/View.h"

namespace platform {

// The view behind one row of a table: it holds the row's cells and draws the row's selection.
// The selection is emphasized (accent-coloured) while the table has the keyboard focus in the
// key window, and grey otherwise. Subclasses draw their own selection by overriding
// drawSelection.
class TableRowView : public View {
 public:
  enum class SelectionHighlightStyle { regular, none };

  using View::View;

  bool isFlipped() const override { return true; }
  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  bool isEmphasized() const { return emphasized_; }
  void setEmphasized(bool on);
  SelectionHighlightStyle selectionHighlightStyle() const { return style_; }
  void setSelectionHighlightStyle(SelectionHighlightStyle style);

  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  // Draws the selection of a selected row under its cells.
  virtual void drawSelection(GraphicsContext& context, const Rect& dirtyRect);

  std::string accessibilityRole() const override { return AccessibilityRole::row; }
  std::string accessibilitySubrole() const override { return AccessibilitySubrole::tableRow; }
  bool isAccessibilityElement() const override { return true; }
  bool isAccessibilitySelected() const override { return selected_; }
  AccessibilityValue accessibilityValue() const override { return selected_; }

 private:
  bool selected_ = false;
  bool emphasized_ = false;
  SelectionHighlightStyle style_ = SelectionHighlightStyle::regular;
};

}  // namespace platform
