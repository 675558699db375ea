/*
 * Provides a drawing surface of 32-bit pixels in memory, with a GraphicsContext over it that works
 * in points. The make functions validate the size, create the cairo surface and set up the
 * transform for the chosen origin, and the accessors read back from that surface. withPixelHeight
 * swaps in a surface of another height and reuses the memory when it can. Cairo may hold drawing
 * back, so code that touches the pixels directly flushes the surface first.
 */
#include "platform/graphics/BitmapContext.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

// The context is released before the surface it draws on. Members may still be unset when a make
// function gives up halfway, which is why the surface is tested for null.
struct BitmapContext::Impl {
  cairo_surface_t* surface = nullptr;
  // Memory of our own under the surface (for a raster that changed height), with room for this
  // many rows; cairo's own otherwise.
  std::shared_ptr<std::uint8_t> rows;
  // May exceed the surface's height after a shrink, and lets the raster grow again without a new
  // allocation.
  int rowCapacity = 0;
  double scale = 1;
  Origin origin = Origin::topLeft;
  ColorSpace space = ColorSpace::sRGB;
  std::unique_ptr<GraphicsContext> context;
  ~Impl() {
    context.reset();
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {
// Maps points to pixels. For a bottom-left origin the y axis is flipped: with h 100 and scale 2, a
// point at y 10 lands on pixel row 100 - 20 = 80.
std::unique_ptr<GraphicsContext> contextFor(cairo_surface_t* surface, int h, double scale, Origin origin, ColorSpace space) {
  cairo_t* cr = cairo_create(surface);
  if (origin == Origin::bottomLeft) {
    cairo_translate(cr, 0, h);
    cairo_scale(cr, scale, -scale);
  } else {
    cairo_scale(cr, scale, scale);
  }
  auto context = std::make_unique<GraphicsContext>(cr, scale, space);
  // Gives up the reference from cairo_create, so GraphicsContext must hold one of its own.
  cairo_destroy(cr);
  return context;
}
}  // namespace

BitmapContext::BitmapContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BitmapContext::BitmapContext(BitmapContext&&) noexcept = default;
BitmapContext& BitmapContext::operator=(BitmapContext&&) noexcept = default;
BitmapContext::~BitmapContext() = default;

// The area is computed in 64 bits because the product of two ints could overflow. Writing !(scale
// > 0) also rejects not-a-number, which scale <= 0 would let through.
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
  impl->context = contextFor(impl->surface, h, scale, origin, space);
  return BitmapContext(std::move(impl));
}

// Takes over the old raster's pixels, scale, origin and colour space at a new height. If it fails,
// old keeps its surface and stays usable; on success old is emptied and must not be used again.
std::optional<BitmapContext> BitmapContext::withPixelHeight(BitmapContext&& old, int h) {
  Impl& was = *old.impl_;
  int w = old.pixelWidth(), oldH = old.pixelHeight();
  if (h <= 0 || h > Image::kMaxSide || static_cast<std::int64_t>(w) * h > Image::kMaxPixels) return std::nullopt;
  int stride = old.bytesPerRow();
  auto rowBytes = static_cast<std::size_t>(stride);
  cairo_surface_flush(was.surface);
  std::shared_ptr<std::uint8_t> rows = was.rows;
  int capacity = was.rowCapacity;
  // The first call always copies, since cairo owns the original memory. Later calls copy only to
  // grow past the capacity: with room for 100 rows, going to 60 and back to 80 reuses the block
  // and clears rows 60 to 79.
  if (!rows || capacity < h) {
    // Zeroed memory makes the rows below the copied ones transparent.
    auto* memory = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(h), rowBytes));
    if (!memory) return std::nullopt;
    std::memcpy(memory, cairo_image_surface_get_data(was.surface), rowBytes * static_cast<std::size_t>(std::min(h, oldH)));
    rows = std::shared_ptr<std::uint8_t>(memory, [](std::uint8_t* p) { std::free(p); });
    capacity = h;
  } else if (h > oldH) {
    // Rows past the old height may hold what a taller raster drew there once.
    std::memset(rows.get() + rowBytes * static_cast<std::size_t>(oldH), 0, rowBytes * static_cast<std::size_t>(h - oldH));
  }
  auto impl = std::make_unique<Impl>();
  impl->surface = cairo_image_surface_create_for_data(rows.get(), CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  // The memory lives as long as the last surface over it: an image of the old raster may still
  // be read.
  static cairo_user_data_key_t holdsRows;
  // The surface gets a shared_ptr of its own on the heap, which cairo deletes along with the
  // surface. If attaching it fails, cairo does not call the deleter, so it is deleted here.
  auto* held = new std::shared_ptr<std::uint8_t>(rows);
  if (cairo_surface_set_user_data(impl->surface, &holdsRows, held,
                                  [](void* p) { delete static_cast<std::shared_ptr<std::uint8_t>*>(p); }) != CAIRO_STATUS_SUCCESS) {
    delete held;
    return std::nullopt;
  }
  impl->rows = std::move(rows);
  impl->rowCapacity = capacity;
  impl->scale = was.scale;
  impl->origin = was.origin;
  impl->space = was.space;
  impl->context = contextFor(impl->surface, h, impl->scale, impl->origin, impl->space);
  // Comes last because was refers into this object.
  old.impl_.reset();
  return BitmapContext(std::move(impl));
}

std::optional<BitmapContext> BitmapContext::make(Size points, double scale, Origin origin, ColorSpace space) {
  if (!(scale > 0) || !std::isfinite(points.width) || !std::isfinite(points.height)) return std::nullopt;
  // The small subtraction absorbs rounding noise: 100 points at scale 1.1 multiply to
  // 110.00000000000001, which would otherwise round up to 111 pixels.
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

// Cairo stores colours multiplied by alpha, so they are divided back with rounding: 64 at alpha
// 128 gives (16320 + 64) / 128 = 128. Alpha 0 gives black without dividing, and positions outside
// the raster give a default value.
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
