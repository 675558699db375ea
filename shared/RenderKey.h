#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class View;
}

namespace kivo {

// The colour space a drawing was made for. Our colour spaces are values, so two keys naming
// the same space are equal however they were obtained.
struct ColorSpaceKey {
  platform::ColorSpace cg = platform::ColorSpace::sRGB;
  friend bool operator==(const ColorSpaceKey&, const ColorSpaceKey&) = default;
};

// What a view's drawing depends on besides its own content: scale, appearance, colour space.
// Scales compare as floating-point numbers, so a NaN scale never equals anything and such a
// view draws every time.
struct DrawingEnvironment {
  double scale = 2;
  std::string appearance;
  ColorSpaceKey colorSpace;

  // The view's window's backing scale (2 without a window), its effective appearance's name,
  // and the colour space of its screen. Our screens all draw in sRGB, so the colour space is
  // sRGB whichever screen the view is on.
  static DrawingEnvironment of(const platform::View& view);

  friend bool operator==(const DrawingEnvironment& a, const DrawingEnvironment& b) {
    return a.scale == b.scale && a.appearance == b.appearance && a.colorSpace == b.colorSpace;
  }
};

// Everything a drawing was made for: the view's content revision, its bounds size and its
// environment. A view draws again only when its new key differs from the one it stored.
struct RenderKey {
  std::int64_t revision = 0;
  platform::Size size;
  DrawingEnvironment environment;

  friend bool operator==(const RenderKey& a, const RenderKey& b) {
    return a.revision == b.revision && a.size.width == b.size.width && a.size.height == b.size.height &&
           a.environment == b.environment;
  }
};

// The one bitmap factory the panel's views and the grain draw into: width × scale and
// height × scale pixels (rounded, halves away from zero), drawn in points with the origin at
// the top-left and y growing downwards. None when a side rounds to zero or below, or when a
// size or scale is not finite.
[[nodiscard]] std::optional<platform::BitmapContext> makeBitmapContext(platform::ColorSpace colorSpace, double width,
                                                                       double height, double scale);

// Whether a view whose last drawing was made for `stored` (none before its first) must draw
// again for `current`: when the keys differ or the layer holds nothing yet.
bool needsDrawing(const std::optional<RenderKey>& stored, const RenderKey& current, bool layerHasContents);

}  // namespace kivo
