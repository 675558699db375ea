#include "Kivo/panel/ResultPaneView.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/ResultsView.h"
#include "Kivo/panel/TitleLayouts.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Layer.h"
#include "shared/PanelColors.h"
#include "shared/RenderKey.h"
#include "shared/ScreenHelpers.h"

namespace kivo {

ResultPaneView::ResultPaneView() {
  setIdentifier("resultPane");
  setWantsLayer(true);
  layer()->setCornerRadius(16);
  layer()->setCornerCurve(platform::CornerCurve::continuous);
  layer()->setBorderWidth(1);
  performInEffectiveAppearance(*this, [this] {
    layer()->setBorderColor(PanelColors::resultPaneBorder().resolved(*effectiveAppearance()));
  });
}

void ResultPaneView::viewDidChangeEffectiveAppearance() {
  performInEffectiveAppearance(*this, [this] {
    layer()->setBorderColor(PanelColors::resultPaneBorder().resolved(*effectiveAppearance()));
  });
  setNeedsDisplay();
}

double ResultPaneView::iconSide(const PanelShape& shape) {
  return PanelShape::cardIconSide(static_cast<int>(shape.paneHeight()));
}

IconRequest ResultPaneView::iconRequest(const AppEntry& entry, const PanelShape& shape) {
  return {ResultsView::iconSubject(entry), iconSide(shape)};
}

void ResultPaneView::setShape(const PanelShape& shape) {
  shape_ = shape;
  setHidden(!shape.showsCard());
  setNeedsDisplay();
}

void ResultPaneView::setResult(std::optional<SearchResult> result) {
  if (result == result_) return;
  result_ = std::move(result);
  preview_.reset();
  setNeedsDisplay();
}

void ResultPaneView::setPreview(std::optional<platform::Image> image) {
  preview_ = std::move(image);
  setNeedsDisplay();
}

void ResultPaneView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  auto appearance = effectiveAppearance();
  const platform::Appearance& look = *appearance;
  platform::Rect box = bounds();
  if (preview_ && preview_->size().width > 0 && preview_->size().height > 0) {
    // A file's own picture takes the card, fitted inside 14 points of margin.
    platform::Rect room = box.insetBy(14, 14);
    double factor = std::min(room.width() / preview_->size().width, room.height() / preview_->size().height);
    double w = std::round(preview_->size().width * factor);
    double h = std::round(preview_->size().height * factor);
    context.drawImage(*preview_, {std::round(room.midX() - w / 2), std::round(room.midY() - h / 2), w, h});
    return;
  }
  if (!result_) return;
  double d = iconSide(shape_);
  double e = std::round(d * 0.09375);
  double n = shape_.paneHeight() - 28;
  auto fitted = titleLayoutFor(look).fitAttributedTitle(result_->entry.name, result_->matched, TitleAlignment::centred, n);
  double nameHeight = std::ceil(fitted.height);
  // The icon's artwork without its empty margin, half a margin and the name make one block,
  // centred in the card.
  double block = e / 2 + (d - 2 * e) + nameHeight;
  double iconY = std::round((box.height() - block) / 2 - e);
  if (icons) {
    DrawingEnvironment environment = DrawingEnvironment::of(*this);
    if (auto image = icons->icon(iconRequest(result_->entry, shape_), environment.appearance, environment.scale)) {
      context.drawImage(*image, {std::round((box.width() - d) / 2), iconY, d, d});
    }
  }
  platform::TextLayoutOptions options;
  options.width = n;
  options.truncation = platform::TextTruncation::tail;
  options.alignment = platform::TextAlignment::center;
  platform::TextLayout name(fitted.text.string, options);
  name.draw(context, {14, iconY + d - e / 2});
}

}  // namespace kivo
