/*
 * Decides when a view's drawing is stale and makes the bitmap it is redrawn into.
 * DrawingEnvironment::of() reads what the surroundings contribute to a RenderKey, needsDrawing()
 * compares such a key with the stored one, and makeBitmapContext() turns points and scale into a
 * checked pixel size.
 */
#include "shared/RenderKey.h"

#include <cmath>

#include "platform/ui/Appearance.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace kivo {

DrawingEnvironment DrawingEnvironment::of(const platform::View& view) {
  DrawingEnvironment environment;
  const platform::Window* window = view.window();
  environment.scale = window ? window->backingScaleFactor() : 2.0;
  platform::AppearanceRef appearance = view.effectiveAppearance();
  environment.appearance = appearance ? appearance->name() : std::string(platform::Appearance::aqua);
  environment.colorSpace = ColorSpaceKey{platform::ColorSpace::sRGB};
  return environment;
}

std::optional<platform::BitmapContext> makeBitmapContext(platform::ColorSpace colorSpace, double width, double height,
                                                         double scale) {
  // A NaN would slip through both range checks below, since its comparisons are false, and
  // converting it to int is undefined.
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(scale)) return std::nullopt;
  // 10.3 points at scale 2 are 20.6 pixels, so 21; 0.2 points are 0.4, so 0 and no context.
  double pixelWidth = std::round(width * scale);
  double pixelHeight = std::round(height * scale);
  if (pixelWidth <= 0 || pixelHeight <= 0) return std::nullopt;
  // Past the largest raster we make, the context would be refused anyway; say so before the
  // conversion to int could overflow.
  if (pixelWidth > platform::Image::kMaxSide || pixelHeight > platform::Image::kMaxSide) return std::nullopt;
  return platform::BitmapContext::make(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), scale,
                                       platform::Origin::topLeft, colorSpace);
}

bool needsDrawing(const std::optional<RenderKey>& stored, const RenderKey& current, bool layerHasContents) {
  return !layerHasContents || !stored || !(*stored == current);
}

}  // namespace kivo
