#pragma once

#include <optional>
#include <set>
#include <string_view>

#include "platform/ui/DynamicColor.h"
#include "platform/ui/GridView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace qor {

// The rounded, bordered box in which settings pages gather related rows: a two-column grid of
// labels and 150-point controls. Spaced rows stand 14 points further down with a hairline
// separator midway to the nearest visible row above; rows can be hidden and shown again.
class QorSettingsGroup final : public platform::View {
 public:
  static constexpr double cornerRadius = 7;
  static constexpr double borderWidth = 1;
  static constexpr double verticalInset = 9;
  static constexpr double spacedRowPadding = 14;
  static constexpr double controlWidth = 150;

  QorSettingsGroup();

  platform::GridView& grid() { return *grid_; }
  const platform::GridView& grid() const { return *grid_; }
  int numberOfRows() const { return grid_->numberOfRows(); }

  double horizontalInset() const { return horizontalInset_; }
  void setHorizontalInset(double inset);
  const platform::DynamicColor& borderColor() const { return borderColor_; }
  void setBorderColor(platform::DynamicColor colour);
  const platform::DynamicColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(platform::DynamicColor colour);
  const std::set<int>& looseRows() const { return looseRows_; }
  const platform::ConstraintRef& leadingInsetConstraint() const { return leading_; }
  const platform::ConstraintRef& trailingInsetConstraint() const { return trailing_; }

  platform::GridRow& addRow(std::string_view label, platform::ViewRef control);
  void addUnlabelledRow(platform::ViewRef control);
  void addSpacedRow(std::string_view label, platform::ViewRef control, bool centred);
  platform::GridRow& addWideRow(platform::ViewRef view);
  void setRowHidden(platform::GridRow& row, bool hidden);

  // The nearest row above `index` that is not hidden.
  std::optional<int> previousVisibleRow(int index) const;
  struct Extent {
    double top;
    double bottom;
  };
  std::optional<Extent> rowExtent(int index) const;
  // The separators to draw, in the box's coordinates.
  std::vector<platform::Rect> separatorRects() const;

  void viewDidChangeEffectiveAppearance() override;
  // A group that comes back into a window (its tab selected again) may find another
  // appearance there than the one its layer colours were resolved in.
  void viewDidMoveToWindow() override;
  void layout() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

 private:
  void configureColumns();
  void applyInset();
  void applyLayerColors();
  void updateLooseRowPadding();
  void makeSpaced(platform::GridRow& row);

  std::shared_ptr<platform::GridView> grid_;
  double horizontalInset_ = 9;
  platform::DynamicColor borderColor_;
  platform::DynamicColor backgroundColor_;
  platform::ConstraintRef leading_;
  platform::ConstraintRef trailing_;
  std::set<int> looseRows_;
};

}  // namespace qor
