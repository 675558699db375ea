#include "Kivo/panel/ResultPaneView.h"

#include <algorithm>
#include <cmath>

#include "Kivo/panel/PanelColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"

namespace kivo {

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
  context.setFillColor(PanelColors::searchPane(look));
  context.fill(platform::Path::roundedRect(box, 12));
  if (!result_) return;
  double side = PanelShape::cardIconSide(static_cast<int>(shape_.paneHeight()));
  if (preview_ && preview_->size().width > 0 && preview_->size().height > 0) {
    // The picture fits the card's inner square, keeping its proportions.
    double room = box.width() - 16;
    double factor = std::min(room / preview_->size().width, (box.height() - 30) / preview_->size().height);
    double w = std::round(preview_->size().width * factor);
    double h = std::round(preview_->size().height * factor);
    context.drawImage(*preview_, {std::round(box.midX() - w / 2), 8, w, h});
  } else {
    platform::Rect icon{std::round(box.midX() - side / 2), std::round((box.height() - 22 - side) / 2), side, side};
    auto image = iconFor ? iconFor(result_->entry, side) : std::nullopt;
    if (image) {
      context.drawImage(*image, icon);
    } else {
      context.setFillColor(PanelColors::separator(look));
      context.fill(platform::Path::roundedRect(icon, side / 4));
    }
  }
  platform::TextLayoutOptions options;
  options.width = box.width() - 12;
  options.truncation = platform::TextTruncation::tail;
  options.alignment = platform::TextAlignment::center;
  platform::TextLayout name(
      platform::AttributedString(result_->entry.name, {platform::Font::system(11), PanelColors::textSecondary(look)}),
      options);
  name.draw(context, {6, box.height() - 8 - name.size().height});
}

}  // namespace kivo
