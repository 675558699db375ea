#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// One pixel with straight (not premultiplied) 8-bit components.
struct Rgba8 {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// An immutable raster image: premultiplied BGRA pixels (one 32-bit word per pixel, top row
// first) and a size in points, which is the pixel size divided by the image's scale.
// Copies share the pixels.
class Image {
 public:
  enum class DecodeError { empty, unsupported, malformed, tooLarge };
  enum class EncodeError { failed, cannotWrite };

  // The largest image we decode, so that a forged header cannot make us allocate gigabytes.
  static constexpr int kMaxSide = 16384;
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

  // An icon theme's SVG documents larger than this are refused: the cost of an SVG grows with
  // its bytes, not with the size it is drawn at.
  static constexpr size_t kMaxIconSVGBytes = size_t{1} << 20;
  static constexpr int kMaxIconPixelSize = 1024;
  // ...and so does the number of elements it draws once its references are followed; a real
  // icon has a few thousand.
  static constexpr std::uint64_t kMaxIconSVGElements = 100'000;

  // PNG, JPEG, GIF or TIFF, told apart by their first bytes (never by a name): PNG through cairo,
  // the others through gdk-pixbuf's loader for that one format. Every other format (SVG, PNM,
  // XPM, BMP, ...) is unsupported, so that outside bytes reach only the decoders we mean to use.
  [[nodiscard]] static std::expected<Image, DecodeError> fromBytes(std::span<const std::uint8_t> bytes,
                                                                   double scale = 1);
  // An SVG icon drawn to fit a square of `pixelSize` pixels (aspect kept, centred), whatever
  // size the document claims. Refuses documents over kMaxIconSVGBytes or drawing more than
  // kMaxIconSVGElements (tooLarge), compressed documents
  // (their real size is unknown until expanded) and sizes outside 1...kMaxIconPixelSize.
  [[nodiscard]] static std::expected<Image, DecodeError> decodeIconSVG(std::span<const std::uint8_t> bytes,
                                                                       int pixelSize, double scale = 1);
  // Premultiplied BGRA rows, `bytesPerRow` apart. None for a size of 0, over the limits, or
  // too few bytes.
  [[nodiscard]] static std::optional<Image> fromPixels(int pixelWidth, int pixelHeight, std::span<const std::uint8_t> bgra,
                                         int bytesPerRow, double scale = 1);
  // Takes a reference to an image surface of cairo (format ARGB32 or RGB24).
  [[nodiscard]] static std::optional<Image> fromSurface(cairo_surface_t* surface, double scale = 1);
  // Takes a reference to an image surface of cairo without copying its pixels: what is drawn into
  // the surface later shows in the image. For pixels handed on at once and read while they are
  // still the latest (a window's backing, presented as a frame).
  [[nodiscard]] static std::optional<Image> sharingSurface(cairo_surface_t* surface, double scale = 1);

  int pixelWidth() const;
  int pixelHeight() const;
  double scale() const;
  // pixel size / scale, unless set by withSize.
  Size size() const;
  // The same pixels shown at another size in points (an image's size is independent of its
  // pixels, as a platform image's is).
  Image withSize(Size points) const;
  // Whether every pixel is opaque by construction (RGB images without alpha).
  bool isOpaque() const;
  // The same pixels as an RGB image, when every one of them is opaque; none when any is not.
  // Drawing knows such an image to cover what lies below, so that its pixels are copied rather
  // than blended.
  [[nodiscard]] std::optional<Image> opaqueCopy() const;

  Rgba8 pixel(int x, int y) const;
  int bytesPerRow() const;
  std::span<const std::uint8_t> bytes() const;

  [[nodiscard]] std::expected<std::vector<std::uint8_t>, EncodeError> pngData() const;
  // Written atomically: a temporary beside the target, then renamed over it.
  [[nodiscard]] std::expected<void, EncodeError> writePNG(const std::filesystem::path& path) const;

  // Two images are the same object when they share pixels.
  const void* identity() const;
  cairo_surface_t* surface() const;

 private:
  struct Storage;
  Image(std::shared_ptr<Storage> storage, Size size);
  std::shared_ptr<Storage> storage_;
  Size size_;
};

}  // namespace platform
