#pragma once

#include <memory>
#include <optional>
#include <span>

#include "platform/graphics/GraphicsContext.h"

namespace platform {

enum class Origin { topLeft, bottomLeft };

// An offscreen raster of premultiplied BGRA pixels (one 32-bit word per pixel, top row first
// in memory) with a graphics context drawing into it in points: `scale` pixels per point, the
// user space's origin at the top-left corner with y growing downwards, or at the bottom-left
// with y growing upwards, as the caller asks. Starts fully transparent.
class BitmapContext final {
 public:
  static std::optional<BitmapContext> make(int pixelWidth, int pixelHeight, double scale = 1,
                                           Origin origin = Origin::topLeft, ColorSpace space = ColorSpace::sRGB);
  // Pixels enough for `points` at `scale`, rounded up.
  static std::optional<BitmapContext> make(Size points, double scale, Origin origin = Origin::topLeft,
                                           ColorSpace space = ColorSpace::sRGB);
  // The same pixels in a raster `pixelHeight` rows high, top rows first: the rows both have are
  // as they were, rows gained are transparent. Memory already held for the rows is used again
  // where it is enough, so a raster that grows and shrinks between a few heights neither
  // allocates nor copies. Null where the height is not one a raster can have.
  static std::optional<BitmapContext> withPixelHeight(BitmapContext&& old, int pixelHeight);
  BitmapContext(BitmapContext&&) noexcept;
  BitmapContext& operator=(BitmapContext&&) noexcept;
  ~BitmapContext();

  GraphicsContext& context();
  int pixelWidth() const;
  int pixelHeight() const;
  int bytesPerRow() const;
  double scale() const;
  Origin origin() const;
  ColorSpace colorSpace() const;
  // pixel size / scale.
  Size size() const;

  // The pixels after everything drawn so far.
  std::span<std::uint8_t> data();
  // A pixel by memory position: (0, 0) is the first pixel of the top row.
  Rgba8 pixel(int x, int y) const;
  // A copy of the pixels, at this context's scale.
  std::optional<Image> makeImage() const;
  // The context's own pixels as an image, not a copy: later drawing shows in it.
  std::optional<Image> currentImage() const;

 private:
  struct Impl;
  explicit BitmapContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
