/*
 * Measures and draws wrapped text through layout(), which builds a fresh text layout for each use.
 * Lines wrap at the preferred width, not the view's own, so a size can be given before the view
 * has a frame. intrinsicContentSize() keeps its result in measured_, and a setter that changes
 * what the layout depends on has to clear it. Empty text has zero size, no lines and nothing to
 * draw.
 */
#include "KivoSettings/controls/WrappingLabel.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/AccessibilityElement.h"

namespace kivo {

WrappingLabel::WrappingLabel(std::string text) : text_(std::move(text)) {}

void WrappingLabel::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  measured_.reset();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void WrappingLabel::setFont(platform::Font font) {
  font_ = std::move(font);
  measured_.reset();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void WrappingLabel::setTextColor(platform::DynamicColor color) {
  color_ = std::move(color);
  setNeedsDisplay();
}

void WrappingLabel::setAlignment(platform::TextAlignment alignment) {
  alignment_ = alignment;
  measured_.reset();
  setNeedsDisplay();
}

void WrappingLabel::setPreferredMaxLayoutWidth(double width) {
  maxWidth_ = width;
  measured_.reset();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void WrappingLabel::setMaximumNumberOfLines(int lines) {
  maximumLines_ = lines;
  measured_.reset();
  invalidateIntrinsicContentSize();
}

platform::TextLayout WrappingLabel::layout(const platform::Color& color) const {
  platform::TextLayoutOptions options;
  options.width = maxWidth_;
  options.wraps = true;
  options.alignment = alignment_;
  return platform::TextLayout(platform::AttributedString(text_, {font_, color}), options);
}

int WrappingLabel::lineCount() const {
  if (text_.empty()) return 0;
  // Colour has no bearing on where lines break, so black will do. The count covers the whole text,
  // whatever the line limit.
  return layout(platform::Color::black()).lineCount();
}

platform::Size WrappingLabel::intrinsicContentSize() const {
  if (text_.empty()) return {0, 0};
  if (measured_) return *measured_;
  auto laid = layout(platform::Color::black());
  double height = laid.size().height;
  auto lines = laid.lines();
  if (maximumLines_ > 0 && static_cast<int>(lines.size()) > maximumLines_) {
    const auto& last = lines[static_cast<std::size_t>(maximumLines_ - 1)];
    height = last.top + last.height;
  }
  measured_ = platform::Size{std::ceil(laid.usedWidth()), std::ceil(height)};
  return *measured_;
}

void WrappingLabel::draw(platform::GraphicsContext& context, const platform::Rect&) {
  if (text_.empty()) return;
  auto laid = layout(color_.resolved());
  platform::Rect b = bounds();
  context.save();
  context.clipToRect(b);
  // The box is as wide as the preferred width; the view may be narrower, so the lines are
  // placed by the view's own width for centred and trailing text.
  double x = 0;
  // With a preferred width of 150 in a view 100 wide, centred text starts at -25 and right-aligned
  // text at -50.
  if (alignment_ == platform::TextAlignment::center) x = (b.size.width - maxWidth_) / 2;
  if (alignment_ == platform::TextAlignment::right) x = b.size.width - maxWidth_;
  // Keeps the top of the text at the top of the view, with y running up: a layout 42 high in a
  // view 28 high starts at -14, and the clip cuts the overflow at the bottom.
  laid.draw(context, {x, b.size.height - laid.size().height});
  context.restore();
}

std::string WrappingLabel::accessibilityRole() const { return platform::AccessibilityRole::staticText; }

}  // namespace kivo
