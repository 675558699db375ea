/*
 * Measures and draws one text through the same layout method, which builds a fresh layout each
 * time in the current appearance's color, so that size, baseline and drawing agree.
 */
#include "KivoSettings/intro/SetupTextLabel.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"

namespace kivo {

SetupTextLabel::SetupTextLabel(std::string text, platform::Font font, platform::DynamicColor color,
                               platform::TextAlignment alignment)
    : text_(std::move(text)), font_(std::move(font)), color_(std::move(color)), alignment_(alignment) {}

platform::TextLayout SetupTextLabel::layout(std::optional<double> width) const {
  platform::TextLayoutOptions options;
  options.width = width;
  options.wraps = width.has_value();
  options.alignment = alignment_;
  return platform::TextLayout(
      platform::AttributedString(text_, platform::TextAttributes{font_, color_.resolved(*effectiveAppearance()), 0}),
      options);
}

platform::Size SetupTextLabel::fittingSize() const {
  // Text within the limit keeps its natural width. Wider text is wrapped and takes only the width
  // its lines use: limit 300, natural 520, used 287.3 gives 288, rounded up so that the text still
  // fits.
  auto natural = layout(std::nullopt).size();
  if (!preferredMaxLayoutWidth || natural.width <= *preferredMaxLayoutWidth) {
    return {std::ceil(natural.width), std::ceil(natural.height)};
  }
  auto wrapped = layout(*preferredMaxLayoutWidth);
  return {std::ceil(std::min(*preferredMaxLayoutWidth, wrapped.usedWidth())), std::ceil(wrapped.size().height)};
}

std::optional<double> SetupTextLabel::firstBaselineOffsetFromTop() const {
  // Until the view has a width, the unwrapped text gives the baseline.
  return layout(bounds().width() > 0 ? std::optional<double>(bounds().width()) : std::nullopt).firstBaseline();
}

void SetupTextLabel::draw(platform::GraphicsContext& c, const platform::Rect&) {
  auto l = layout(bounds().width());
  l.draw(c, {0, 0});
}

}  // namespace kivo
