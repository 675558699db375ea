#pragma once

#include <functional>
#include <optional>

#include "Kivo/panel/PanelShape.h"
#include "core/search/SearchResult.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "shared/IconLoader.h"

namespace kivo {

// The square card beside the search pane: the selected row's large icon, or the file's own
// picture where the preview has one, with its name below.
class ResultPaneView final : public platform::View {
 public:
  ResultPaneView();
  bool isFlipped() const override { return true; }
  void viewDidChangeEffectiveAppearance() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  const PanelShape& shape() const { return shape_; }
  // Hidden unless the card shows in the launcher form.
  void setShape(const PanelShape& shape);
  void dropRenderings() { setNeedsDisplay(); }

  const std::optional<SearchResult>& result() const { return result_; }
  void setResult(std::optional<SearchResult> result);
  // A picture of the file in place of its icon; none returns to the icon.
  void setPreview(std::optional<platform::Image> image);
  bool hasPreview() const { return preview_.has_value(); }

  // The shared icon cache; none draws no icon.
  IconLoader* icons = nullptr;
  // The icon side for a pane height: 32/55 of it, even.
  static double iconSide(const PanelShape& shape);
  // The request the card makes for a result, which the controller warms with the rows'.
  static IconRequest iconRequest(const AppEntry& entry, const PanelShape& shape);

 private:
  PanelShape shape_ = PanelShape::standard();
  std::optional<SearchResult> result_;
  std::optional<platform::Image> preview_;
};

}  // namespace kivo
