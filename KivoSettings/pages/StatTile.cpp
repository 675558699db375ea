#include "KivoSettings/pages/StatTile.h"

#include <algorithm>

#include "design/QorTextStyle.h"
#include "platform/ui/DynamicColor.h"

namespace kivo {

StatTile::StatTile(std::string caption)
    : caption_(platform::TextField::label(std::move(caption))), valueLabel_(platform::TextField::label(noValue)) {
  caption_->setFont(qor::QorTextStyles::font(qor::QorTextStyle::subheadline));
  caption_->setTextColor(platform::DynamicColor::secondaryLabel());
  caption_->setTruncation(platform::TextTruncation::tail);
  valueLabel_->setFont(platform::Font::monospacedDigitSystem(22, platform::FontWeight::medium));
  valueLabel_->setTextColor(platform::DynamicColor::label());
  valueLabel_->setTruncation(platform::TextTruncation::tail);
  addSubview(caption_);
  addSubview(valueLabel_);
}

// The caption hangs from the top edge, the number stands on the bottom edge; neither is wider
// than the tile.
void StatTile::layout() {
  platform::Rect b = bounds();
  platform::Size caption = caption_->fittingSize();
  platform::Size value = valueLabel_->fittingSize();
  double captionWidth = std::min(caption.width, b.width());
  double valueWidth = std::min(value.width, b.width());
  // y grows upwards here: the top edge is maxY.
  caption_->setFrame({b.minX(), b.maxY() - caption.height, captionWidth, caption.height});
  valueLabel_->setFrame({b.minX(), b.minY(), valueWidth, value.height});
}

}  // namespace kivo
