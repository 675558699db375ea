/*
 * Sizes and places arranged views by direct arithmetic. fittingSize() adds up what the visible
 * views need, layout() sets their frames in the same order with the same spacings, and
 * firstBaselineOffsetFromTop() works out a view's place in a row by the same sums as layout(), so
 * the two have to change together. arranged_ gives the order, and custom_ holds spacings by view
 * address.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

#include "platform/ui/ConstraintSolver.h"

namespace platform {

void StackView::setOrientation(Orientation o) {
  orientation_ = o;
  setNeedsLayout();
}
void StackView::setAlignment(Alignment a) {
  alignment_ = a;
  setNeedsLayout();
}
void StackView::setSpacing(double spacing) {
  spacing_ = spacing;
  invalidateIntrinsicContentSize();
}
void StackView::setEdgeInsets(EdgeInsets insets) {
  insets_ = insets;
  invalidateIntrinsicContentSize();
}
void StackView::setCustomSpacing(double spacing, const View* after) {
  custom_[after] = spacing;
  invalidateIntrinsicContentSize();
}

void StackView::addArrangedSubview(ViewRef view) { insertArrangedSubview(std::move(view), arranged_.size()); }

void StackView::insertArrangedSubview(ViewRef view, std::size_t index) {
  if (!view) return;
  // A view already arranged moves instead of appearing twice, and the index counts after it is
  // taken out: in A, B, C, putting A at 2 gives B, C, A.
  std::erase(arranged_, view);
  index = std::min(index, arranged_.size());
  arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), view);
  if (view->superview() != this) addSubview(view);
  invalidateIntrinsicContentSize();
}

// The view stays a subview, but layout() no longer places it. Its custom spacing is dropped, so
// another view at the same address can't inherit it.
void StackView::removeArrangedSubview(const View* view) {
  std::erase_if(arranged_, [view](const ViewRef& v) { return v.get() == view; });
  custom_.erase(view);
  invalidateIntrinsicContentSize();
}

std::vector<ViewRef> StackView::visibleArranged() const {
  std::vector<ViewRef> out;
  for (const auto& v : arranged_) {
    if (!v->isHidden()) out.push_back(v);
  }
  return out;
}

double StackView::spacingAfter(const View* view) const {
  auto it = custom_.find(view);
  return it == custom_.end() ? spacing_ : it->second;
}

Size StackView::fittingSize() const {
  ConstraintSolver::FittingScope scope;
  bool column = orientation_ == Orientation::vertical;
  double along = 0, across = 0;
  auto views = visibleArranged();
  for (std::size_t i = 0; i < views.size(); ++i) {
    Size f = ConstraintSolver::fitted(*views[i]);
    along += column ? f.height : f.width;
    across = std::max(across, column ? f.width : f.height);
    // No spacing follows the last view. A column of 100 x 20 and 60 x 30 with spacing 8 and insets
    // of 10 comes to 120 x 78 before the stack's own constraints.
    if (i + 1 < views.size()) along += spacingAfter(views[i].get());
  }
  Size s = column ? Size{across + insets_.left + insets_.right, along + insets_.top + insets_.bottom}
                  : Size{along + insets_.left + insets_.right, across + insets_.top + insets_.bottom};
  // Constraints on the stack itself (a minimum width, say) still hold.
  Size constrained = ConstraintSolver::fittingSize(*this);
  return {std::max(s.width, constrained.width), std::max(s.height, constrained.height)};
}

std::optional<double> StackView::firstBaselineOffsetFromTop() const {
  auto views = visibleArranged();
  if (views.empty()) return std::nullopt;
  if (orientation_ == Orientation::vertical) {
    auto baseline = views.front()->firstBaselineOffsetFromTop();
    if (!baseline) return std::nullopt;
    return insets_.top + *baseline;
  }
  // Across a row, views stand where layout() puts them in a stack of its fitting height.
  double inner = fittingSize().height - insets_.top - insets_.bottom;
  for (const auto& v : views) {
    auto baseline = v->firstBaselineOffsetFromTop();
    if (!baseline) continue;
    double h = alignment_ == Alignment::height ? inner : v->fittingSize().height;
    double fromTop = insets_.top;
    // With an inner height of 40 and a top inset of 5, a centred view 20 high with its baseline at
    // 15 answers 5 + 10 + 15 = 30.
    if (alignment_ == Alignment::centerY) fromTop += (inner - h) / 2;
    if (alignment_ == Alignment::bottom) fromTop += inner - h;
    return fromTop + *baseline;
  }
  return std::nullopt;
}

void StackView::layout() {
  Rect b = bounds();
  bool column = orientation_ == Orientation::vertical;
  double inner = column ? b.width() - insets_.left - insets_.right : b.height() - insets_.top - insets_.bottom;
  // Position along the stack from its leading or top edge.
  double at = column ? insets_.top : insets_.left;
  // Room left over along the stack stays empty at the end, as nothing stretches in that direction.
  for (const auto& v : visibleArranged()) {
    Size f = v->fittingSize();
    if (column) {
      double w = alignment_ == Alignment::width ? inner : std::min(f.width, std::max(inner, f.width));
      double x = insets_.left;
      // A view wider than the stack sticks out equally on both sides: 120 in 100 moves x by -10.
      // Alignments meant for rows change nothing here, so they act as leading.
      if (alignment_ == Alignment::centerX) x += (inner - w) / 2;
      if (alignment_ == Alignment::trailing) x += inner - w;
      double h = f.height;
      // The offset counts down from the top, while unflipped y grows upwards: in bounds 100 high
      // from 0, a view 20 high at offset 10 gets y 70, or 10 when flipped.
      double y = isFlipped() ? b.minY() + at : b.maxY() - at - h;
      v->setFrame({b.minX() + x, y, w, h});
      at += h + spacingAfter(v.get());
    } else {
      double h = alignment_ == Alignment::height ? inner : f.height;
      double w = f.width;
      double fromTop = insets_.top;
      if (alignment_ == Alignment::centerY) fromTop += (inner - h) / 2;
      if (alignment_ == Alignment::bottom) fromTop += inner - h;
      double y = isFlipped() ? b.minY() + fromTop : b.maxY() - fromTop - h;
      v->setFrame({b.minX() + at, y, w, h});
      at += w + spacingAfter(v.get());
    }
  }
}

}  // namespace platform
