#include "platform/graphics/BitmapContext.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace platform {

struct BitmapContext::Impl {
  cairo_surface_t* surface = nullptr;
  double scale = 1;
  Origin origin = Origin::topLeft;
  ColorSpace space = ColorSpace::sRGB;
  std::unique_ptr<GraphicsContext> context;
  ~Impl() {
    context.reset();
    if (surface) cairo_surface_destroy(surface);
  }
};

BitmapContext::BitmapContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BitmapContext::BitmapContext(BitmapContext&&) noexcept = default;
BitmapContext& BitmapContext::operator=(BitmapContext&&) noexcept = default;
BitmapContext::~BitmapContext() = default;

std::optional<BitmapContext> BitmapContext::make(int w, int h, double scale, Origin origin, ColorSpace space) {
  if (w <= 0 || h <= 0 || w > Image::kMaxSide || h > Image::kMaxSide ||
      static_cast<std::int64_t>(w) * h > Image::kMaxPixels || !(scale > 0) || !std::isfinite(scale))
    return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  impl->scale = scale;
  impl->origin = origin;
  impl->space = space;
  cairo_t* cr = cairo_create(impl->surface);
  if (origin == Origin::bottomLeft) {
    cairo_translate(cr, 0, h);
    cairo_scale(cr, scale, -scale);
  } else {
    cairo_scale(cr, scale, scale);
  }
  impl->context = std::make_unique<GraphicsContext>(cr, scale, space);
  cairo_destroy(cr);
  return BitmapContext(std::move(impl));
}

std::optional<BitmapContext> BitmapContext::make(Size points, double scale, Origin origin, ColorSpace space) {
  if (!(scale > 0) || !std::isfinite(points.width) || !std::isfinite(points.height)) return std::nullopt;
  double w = std::ceil(points.width * scale - 1e-9), h = std::ceil(points.height * scale - 1e-9);
  if (w <= 0 || h <= 0 || w > Image::kMaxSide || h > Image::kMaxSide) return std::nullopt;
  return make(static_cast<int>(w), static_cast<int>(h), scale, origin, space);
}

GraphicsContext& BitmapContext::context() { return *impl_->context; }
int BitmapContext::pixelWidth() const { return cairo_image_surface_get_width(impl_->surface); }
int BitmapContext::pixelHeight() const { return cairo_image_surface_get_height(impl_->surface); }
int BitmapContext::bytesPerRow() const { return cairo_image_surface_get_stride(impl_->surface); }
double BitmapContext::scale() const { return impl_->scale; }
Origin BitmapContext::origin() const { return impl_->origin; }
ColorSpace BitmapContext::colorSpace() const { return impl_->space; }
Size BitmapContext::size() const { return {pixelWidth() / impl_->scale, pixelHeight() / impl_->scale}; }

std::span<std::uint8_t> BitmapContext::data() {
  cairo_surface_flush(impl_->surface);
  // Whoever writes through the span changes the pixels behind cairo's back.
  cairo_surface_mark_dirty(impl_->surface);
  return {cairo_image_surface_get_data(impl_->surface), static_cast<size_t>(bytesPerRow()) * pixelHeight()};
}

Rgba8 BitmapContext::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
  cairo_surface_flush(impl_->surface);
  std::uint32_t v;
  std::memcpy(&v,
              cairo_image_surface_get_data(impl_->surface) + static_cast<size_t>(y) * bytesPerRow() +
                  static_cast<size_t>(x) * 4,
              4);
  std::uint32_t a = v >> 24;
  auto un = [a](std::uint32_t c) -> std::uint8_t {
    return a == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), static_cast<std::uint8_t>(a)};
}

std::optional<Image> BitmapContext::makeImage() const {
  cairo_surface_flush(impl_->surface);
  return Image::fromSurface(impl_->surface, impl_->scale);
}

std::optional<Image> BitmapContext::currentImage() const {
  cairo_surface_flush(impl_->surface);
  return Image::sharingSurface(impl_->surface, impl_->scale);
}

}  // namespace platform
