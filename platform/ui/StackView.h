#pragma once

#include <map>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// Lays its arranged views out in a row or a column, each at its fitting size, with a spacing
// between them. Hidden arranged views take no room.
class StackView : public View {
 public:
  enum class Orientation { horizontal, vertical };
  // Across the stack: for a column, leading/centerX/trailing or width (stretch); for a row,
  // top/centerY/bottom or height (stretch).
  enum class Alignment { leading, centerX, trailing, width, top, centerY, bottom, height };

  explicit StackView(Rect frame = {}) : View(frame) {}

  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation o);
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment a);
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);
  EdgeInsets edgeInsets() const { return insets_; }
  void setEdgeInsets(EdgeInsets insets);
  // Spacing after one view instead of the stack's own.
  void setCustomSpacing(double spacing, const View* after);

  const std::vector<ViewRef>& arrangedSubviews() const { return arranged_; }
  void addArrangedSubview(ViewRef view);
  void insertArrangedSubview(ViewRef view, std::size_t index);
  void removeArrangedSubview(const View* view);

  void layout() override;
  Size fittingSize() const override;
  // A column's first baseline is its first view's; a row's is that of its first view with a
  // baseline, where the row places it. So a stack in a grid row aligned by baselines lines up
  // with the row's label by its text, not by its bottom edge.
  std::optional<double> firstBaselineOffsetFromTop() const override;

 private:
  std::vector<ViewRef> visibleArranged() const;
  double spacingAfter(const View* view) const;
  Orientation orientation_ = Orientation::horizontal;
  Alignment alignment_ = Alignment::centerY;
  double spacing_ = 8;
  EdgeInsets insets_;
  std::vector<ViewRef> arranged_;
  std::map<const View*, double> custom_;
};

}  // namespace platform
