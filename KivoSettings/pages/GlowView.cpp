/*
 * Draws a radial glow in the view's current colour, clipped to the ellipse of its bounds; a new
 * colour requests a redraw.
 */
#include "KivoSettings/pages/GlowView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"

namespace kivo {

void GlowView::setColor(std::optional<platform::Color> color) {
  color_ = color;
  setNeedsDisplay();
}

void GlowView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  if (!color_) return;
  platform::Rect oval = bounds();
  platform::Point centre{oval.midX(), oval.midY()};
  // The shorter side sets the radius: bounds of 40 by 30 give 15.
  double radius = std::min(oval.width(), oval.height()) / 2;
  context.save();
  context.clip(platform::Path::ellipse(oval));
  // Strongest in the middle, fading out to nothing at the edge.
  context.drawRadialGradient({{0, color_->withAlpha(0.9)}, {1, color_->withAlpha(0)}}, centre, 0, centre, radius);
  context.restore();
}

}  // namespace kivo
