/*
 * Draws the sticker from its centre: the context is moved there and tilted by π/30, which is 6
 * degrees, so each shape is given around 0,0.
 */
#include "KivoSettings/intro/SetupSticker.h"

#include <numbers>

#include "KivoSettings/intro/SetupAnimations.h"
#include "platform/graphics/GraphicsContext.h"

namespace kivo {

SetupSticker::SetupSticker(platform::Rect frame) : platform::View(frame) { setWantsLayer(true); }

void SetupSticker::draw(platform::GraphicsContext& c, const platform::Rect&) {
  using platform::Color;
  using platform::Path;
  c.save();
  c.translate(bounds().midX(), bounds().midY());
  c.rotate(-std::numbers::pi / 30);
  // Painted first, so that the card covers all of it but a rim 5 points to the right and 7 down.
  c.setFillColor(Color::rgb255(29, 29, 31, 0.85));
  c.fill(Path::roundedRect({-45, -43, 100, 100}, 24));
  c.setFillColor(Color::white(1));
  c.fill(Path::roundedRect({-50, -50, 100, 100}, 24));
  c.setFillColor(setupBlue().resolved());
  c.fill(Path::roundedRect({-43, -43, 86, 86}, 19));
  c.setFillColor(Color::white(1));
  c.fill(Path::roundedRect({-2.9082125603864735, -24.92753623188406, 5.816425120772947, 49.85507246376812},
                           2.9082125603864735));
  c.restore();
}

}  // namespace kivo
