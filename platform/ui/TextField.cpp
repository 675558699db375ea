#include "platform/ui/TextField.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"

namespace platform {

TextField::TextField(std::string text) : text_(std::move(text)) {}

std::shared_ptr<TextField> TextField::label(std::string text) {
  auto field = std::make_shared<TextField>(std::move(text));
  field->setEditable(false);
  field->setDrawsBackground(false);
  return field;
}

void TextField::setStringValue(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}
void TextField::setFont(Font font) {
  font_ = std::move(font);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}
void TextField::setTextColor(DynamicColor color) {
  color_ = std::move(color);
  setNeedsDisplay();
}
void TextField::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}
void TextField::setTruncation(TextTruncation truncation) {
  truncation_ = truncation;
  setNeedsDisplay();
}

AttributedString TextField::attributed() const {
  // Resolved when drawn, so the colour follows the appearance the field is drawn in.
  return AttributedString(text_, TextAttributes{font_, color_.resolved(), 0});
}

Size TextField::intrinsicContentSize() const {
  Size text = TextLayout::measure(AttributedString(text_.empty() ? " " : text_, TextAttributes{font_, Color::black(), 0}));
  double width = text_.empty() ? 0 : text.width;
  return {std::ceil(width) + 2 * horizontalPadding, std::ceil(font_.metrics().lineHeight())};
}

Size TextField::fittingSize() const {
  Size intrinsic = intrinsicContentSize();
  Size constrained = View::fittingSize();
  return {std::max(intrinsic.width, constrained.width), std::max(intrinsic.height, constrained.height)};
}

std::optional<double> TextField::firstBaselineOffsetFromTop() const { return font_.defaultBaselineOffset(); }

void TextField::draw(GraphicsContext& context, const Rect&) {
  Rect b = bounds();
  if (drawsBackground_) {
    context.setFillColor(DynamicColor::textBackground().resolved());
    context.fillRect(b);
  }
  if (text_.empty()) return;
  TextLayoutOptions options;
  options.width = std::max(0.0, b.width() - 2 * horizontalPadding);
  options.alignment = alignment_;
  options.truncation = truncation_;
  TextLayout layout(attributed(), options);
  double height = layout.size().height;
  // The text sits at the top of the field, whichever way its y axis points, and stays inside it.
  double y = isFlipped() ? b.minY() : b.maxY() - height;
  context.save();
  context.clipToRect(b);
  layout.draw(context, {b.minX() + horizontalPadding, y});
  context.restore();
}

}  // namespace platform
