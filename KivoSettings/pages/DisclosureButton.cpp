/*
 * Draws a triangle and a title as one button and keeps whether it is open. A press flips that
 * state, asks for a redraw and reports through onToggle, while setOpen changes it silently;
 * drawing only reads it.
 */
#include "KivoSettings/pages/DisclosureButton.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"

namespace kivo {

namespace {

// Measuring and drawing both use these two distances, so the title starts where the measured width
// expects it.
constexpr double triangleBox = 13;
constexpr double titleSpacing = 4;

platform::Font titleFont() { return platform::Font::system(13); }

}  // namespace

DisclosureButton::DisclosureButton(std::string title) : platform::Button(std::move(title)) {
  // The button's own action does the turning, so assigning another onAction would stop it;
  // listeners belong in onToggle. The state flips first, so a listener already sees the new
  // isOpen().
  onAction = [this](platform::Control&) {
    open_ = !open_;
    setNeedsDisplay();
    if (onToggle) onToggle(open_);
  };
}

void DisclosureButton::setOpen(bool open) {
  if (open_ == open) return;
  open_ = open;
  setNeedsDisplay();
}

platform::Size DisclosureButton::intrinsicContentSize() const {
  platform::Size text = platform::TextLayout::measure(
      platform::AttributedString(title(), platform::TextAttributes{titleFont(), platform::Color::black(), 0}));
  // A title 60.3 points wide gives 13 + 4 + 61 + 2 = 80.
  return {triangleBox + titleSpacing + std::ceil(text.width) + 2, std::max(triangleBox, std::ceil(text.height))};
}

void DisclosureButton::draw(platform::GraphicsContext& context, const platform::Rect&) {
  platform::Rect b = bounds();
  platform::Color ink = isEnabled() ? platform::DynamicColor::secondaryLabel().resolved()
                                    : platform::DynamicColor::tertiaryLabel().resolved();
  if (isHighlighted()) ink = platform::DynamicColor::label().resolved();
  // The triangle, in a 13-point box centred on the row: pointing right when closed, down when open.
  double cy = b.midY();
  double cx = b.minX() + triangleBox / 2;
  double r = 4;
  platform::Path triangle;
  bool flipped = isFlipped();
  // The sign that makes "down" point to the bottom of the screen whichever way the y axis runs.
  double down = flipped ? 1 : -1;
  if (open_) {
    triangle.moveTo({cx - r, cy - down * r * 0.5});
    triangle.lineTo({cx + r, cy - down * r * 0.5});
    triangle.lineTo({cx, cy + down * r * 0.7});
  } else {
    triangle.moveTo({cx - r * 0.5, cy - r});
    triangle.lineTo({cx - r * 0.5, cy + r});
    triangle.lineTo({cx + r * 0.7, cy});
  }
  triangle.close();
  context.setFillColor(ink);
  context.fill(triangle);
  platform::Color text = isEnabled() ? platform::DynamicColor::label().resolved()
                                     : platform::DynamicColor::tertiaryLabel().resolved();
  platform::TextLayout layout(platform::AttributedString(title(), platform::TextAttributes{titleFont(), text, 0}), {});
  double y = (b.height() - layout.size().height) / 2;
  layout.draw(context, {triangleBox + titleSpacing, flipped ? y : b.height() - y - layout.size().height});
}

}  // namespace kivo
