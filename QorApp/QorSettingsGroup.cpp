/*
 * Wraps a grid view in a layer that paints the fill and border. The add methods append rows to the
 * grid; those that want spacing also record the row's index in a shared set, which drives both the
 * extra top padding and the separators. Hiding a row recomputes the padding, because it depends on
 * a visible row above. Separators are not stored: drawing derives them from the cells' laid-out
 * frames, so a new layout, inset or border colour asks for a redraw.
 */
#include "QorApp/QorSettingsGroup.h"

#include <algorithm>

#include "QorApp/QorSettingsLabels.h"
#include "design/QorWindowColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Layer.h"

namespace qor {

using platform::GridPlacement;
using platform::GridRowAlignment;

QorSettingsGroup::QorSettingsGroup()
    : grid_(std::make_shared<platform::GridView>()),
      borderColor_(QorWindowColors::groupBorder()),
      backgroundColor_(QorWindowColors::groupBackground()) {
  setWantsLayer(true);
  layer()->setCornerRadius(cornerRadius);
  layer()->setCornerCurve(platform::CornerCurve::continuous);
  layer()->setBorderWidth(borderWidth);
  applyLayerColors();
  grid_->setRowSpacing(4);
  grid_->setColumnSpacing(12);
  grid_->setRowAlignment(GridRowAlignment::firstBaseline);
  // Otherwise the grid's autoresizing mask would turn into constraints that clash with the four
  // pinned edges below.
  grid_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(grid_);
  leading_ = platform::leadingAnchor(*grid_).equalTo(platform::leadingAnchor(*this));
  trailing_ = platform::trailingAnchor(*grid_).equalTo(platform::trailingAnchor(*this));
  platform::LayoutConstraint::activate({leading_, trailing_,
                                        platform::topAnchor(*grid_).equalTo(platform::topAnchor(*this), verticalInset),
                                        platform::bottomAnchor(*grid_).equalTo(platform::bottomAnchor(*this), -verticalInset)});
  // Both side constraints are created without a constant; this call gives them the inset, so it
  // has to come after them.
  applyInset();
}

void QorSettingsGroup::setHorizontalInset(double inset) {
  if (inset == horizontalInset_) return;
  horizontalInset_ = inset;
  applyInset();
}

void QorSettingsGroup::applyInset() {
  if (leading_) leading_->setConstant(horizontalInset_);
  if (trailing_) trailing_->setConstant(-horizontalInset_);
  setNeedsDisplay();
}

void QorSettingsGroup::setBorderColor(platform::DynamicColor colour) {
  if (colour == borderColor_) return;
  borderColor_ = std::move(colour);
  applyLayerColors();
  // The separators take the border colour when drawn, so updating the layer alone would leave them
  // in the old one.
  setNeedsDisplay();
}

void QorSettingsGroup::setBackgroundColor(platform::DynamicColor colour) {
  if (colour == backgroundColor_) return;
  backgroundColor_ = std::move(colour);
  // The fill lives in the layer alone: nothing to redraw.
  applyLayerColors();
}

void QorSettingsGroup::applyLayerColors() {
  if (!layer()) return;
  // A layer holds resolved colours and does not follow the appearance, so they are resolved under
  // this view's own appearance, and again whenever that may have changed.
  performWithEffectiveAppearance([&] {
    layer()->setBackgroundColor(backgroundColor_.resolved());
    layer()->setBorderColor(borderColor_.resolved());
  });
}

void QorSettingsGroup::configureColumns() {
  grid_->column(0).setXPlacement(GridPlacement::leading);
  grid_->column(1).setWidth(controlWidth);
  grid_->column(1).setXPlacement(GridPlacement::fill);
}

platform::GridRow& QorSettingsGroup::addRow(std::string_view label, platform::ViewRef control) {
  auto& row = grid_->addRow({makeSettingsLabel(label), std::move(control)});
  // The two columns come with the first row, so their settings wait for it.
  if (grid_->numberOfRows() == 1) configureColumns();
  return row;
}

void QorSettingsGroup::addUnlabelledRow(platform::ViewRef control) { addRow("", std::move(control)); }

void QorSettingsGroup::makeSpaced(platform::GridRow& row) {
  int index = row.index();
  // The first row has nothing above it to stand apart from. Stored indices stay right because this
  // class only appends rows; inserting or removing rows through grid() would shift them.
  if (index <= 0) return;
  looseRows_.insert(index);
  updateLooseRowPadding();
  setNeedsDisplay();
}

void QorSettingsGroup::addSpacedRow(std::string_view label, platform::ViewRef control, bool centred) {
  auto& row = addRow(label, std::move(control));
  makeSpaced(row);
  if (centred) {
    // The row leaves the grid's first-baseline alignment so that the vertical centring can take
    // effect.
    row.setRowAlignment(GridRowAlignment::none);
    row.setYPlacement(GridPlacement::center);
  }
}

platform::GridRow& QorSettingsGroup::addWideRow(platform::ViewRef view) {
  auto& row = grid_->addRow({std::move(view), nullptr});
  if (grid_->numberOfRows() == 1) configureColumns();
  row.mergeCells(0, grid_->numberOfColumns());
  row.cell(0).xPlacement = GridPlacement::leading;
  makeSpaced(row);
  return row;
}

void QorSettingsGroup::setRowHidden(platform::GridRow& row, bool hidden) {
  if (row.isHidden() == hidden) return;
  row.setHidden(hidden);
  updateLooseRowPadding();
  setNeedsDisplay();
}

std::optional<int> QorSettingsGroup::previousVisibleRow(int index) const {
  for (int i = index - 1; i >= 0; --i) {
    if (i < grid_->numberOfRows() && !grid_->row(i).isHidden()) return i;
  }
  return std::nullopt;
}

void QorSettingsGroup::updateLooseRowPadding() {
  for (int index : looseRows_) {
    // With row 0 hidden and row 1 spaced, row 1 is the topmost in sight and gets 0 instead of 14.
    double wanted = previousVisibleRow(index) ? spacedRowPadding : 0;
    auto& row = grid_->row(index);
    if (row.topPadding() != wanted) row.setTopPadding(wanted);
  }
}

std::optional<QorSettingsGroup::Extent> QorSettingsGroup::rowExtent(int index) const {
  if (index < 0 || index >= grid_->numberOfRows() || grid_->row(index).isHidden()) return std::nullopt;
  const auto& row = grid_->row(index);
  // If no cell contributes a view, top stays below bottom and the result is empty. Y grows
  // upwards, so a row's top is its largest maxY.
  double top = -1e300, bottom = 1e300;
  for (int c = 0; c < row.numberOfCells(); ++c) {
    const auto& view = row.cell(c).contentView;
    if (!view || !view->superview()) continue;
    platform::Rect r = view->convertRectToView(view->bounds(), this);
    top = std::max(top, r.maxY());
    bottom = std::min(bottom, r.minY());
  }
  if (top < bottom) return std::nullopt;
  return Extent{top, bottom};
}

std::vector<platform::Rect> QorSettingsGroup::separatorRects() const {
  std::vector<platform::Rect> out;
  for (int index : looseRows_) {  // a set: ascending
    auto here = rowExtent(index);
    if (!here) continue;
    auto previous = previousVisibleRow(index);
    if (!previous) continue;
    auto above = rowExtent(*previous);
    if (!above) continue;
    // If the row above ends at 100 and this one starts at 82, y is 91 and the line covers 90.5 to
    // 91.5. With an inset of 9 it starts at x = 8 and is 16 narrower than the box.
    double y = (here->top + above->bottom) / 2;
    double x = horizontalInset_ - 1;
    out.push_back({x, y - 0.5, std::max(0.0, bounds().width() - 2 * x), 1});
  }
  return out;
}

void QorSettingsGroup::viewDidChangeEffectiveAppearance() {
  applyLayerColors();
  setNeedsDisplay();
}

void QorSettingsGroup::viewDidMoveToWindow() {
  applyLayerColors();
  setNeedsDisplay();
}

void QorSettingsGroup::layout() {
  View::layout();
  setNeedsDisplay();
}

void QorSettingsGroup::draw(platform::GraphicsContext& c, const platform::Rect&) {
  // The rows' frames are only final after layout; the window lays out before it draws.
  c.setFillColor(borderColor_.resolved());
  for (const auto& r : separatorRects()) c.fillRect(r);
}

}  // namespace qor
