/*
 * Turns encoded files, SVG icons and raw pixels into cairo image surfaces, and reads or encodes
 * them again. A decoder is chosen from the leading bytes, and what it draws passes through
 * fromSurface, which copies the pixels into a new Storage; sharingSurface wraps the caller's
 * surface instead. Copies of an Image hold the same Storage through a shared_ptr. Sizes are
 * checked against withinLimits both before decoding and when a surface is wrapped. gdk-pixbuf and
 * librsvg are reached through function tables that may be null, so the tables are tested before
 * use.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/foundation/SharedLibrary.h"
#include "platform/graphics/detail/SVGFanOut.h"

namespace platform {

// Owns one reference to the surface and gives it back when the last Image holding it goes. It is
// handed around by shared_ptr; copying the struct itself would release the same reference twice.
struct Image::Storage {
  cairo_surface_t* surface = nullptr;
  double scale = 1;
  ~Storage() {
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {

// The parameters are 64-bit so that the product cannot overflow once both sides have passed. A
// side within kMaxSide is not enough: 16384 x 4096 is exactly kMaxPixels and passes, 16384 x 4097
// does not.
bool withinLimits(std::int64_t w, std::int64_t h) {
  return w > 0 && h > 0 && w <= Image::kMaxSide && h <= Image::kMaxSide && w * h <= Image::kMaxPixels;
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

enum class Format { png, jpeg, gif, tiff, other };

// The length is compared first, so input shorter than the prefix is answered false without being
// read past its end.
bool startsWith(std::span<const std::uint8_t> b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

// Outside bytes are told apart by their own signatures; a file's name says nothing we trust.
Format formatOf(std::span<const std::uint8_t> b) {
  if (b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0) return Format::png;
  if (startsWith(b, "\xff\xd8\xff")) return Format::jpeg;
  if (startsWith(b, "GIF87a") || startsWith(b, "GIF89a")) return Format::gif;
  // These prefixes contain a zero byte, so their length is given. Built from the bare literal, the
  // second would end after "MM" and match anything that starts with those two letters.
  if (startsWith(b, std::string_view("II*\0", 4)) || startsWith(b, std::string_view("MM\0*", 4)))
    return Format::tiff;
  return Format::other;
}

// Null for png and other. fromBytes deals with both before it asks, so the loader is given a real
// name.
const char* pixbufTypeName(Format format) {
  switch (format) {
    case Format::jpeg: return "jpeg";
    case Format::gif: return "gif";
    case Format::tiff: return "tiff";
    default: return nullptr;
  }
}

// The IHDR chunk must come first; its size is read before cairo allocates anything.
bool pngSizeAcceptable(std::span<const std::uint8_t> b) {
  // The 24 bytes are the signature (8), the chunk's length (4) and type (4), then width and height
  // (4 each), which is why the type is compared at 12 and the sizes are read at 16 and 20.
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
  // PNG stores numbers with the high byte first: 00 00 01 00 is 256. Each byte is widened to
  // unsigned before the shift, since a promoted int would have its sign bit hit by a high byte of
  // 0x80 or more. A huge value thus stays positive and fails the limits.
  auto be32 = [&](size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
  };
  return withinLimits(be32(16), be32(20));
}

// Position of cairo's PNG reader in the bytes. `at` stays at or below bytes.size(), which the
// subtraction in readChunk depends on.
struct ReadCursor {
  std::span<const std::uint8_t> bytes;
  size_t at = 0;
};

// cairo expects exactly `length` bytes or an error, so a truncated file ends as a read error and
// not as a short read.
cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* c = static_cast<ReadCursor*>(closure);
  // Compares with what is left instead of adding to `at`, so no sum can wrap round.
  if (c->bytes.size() - c->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, c->bytes.data() + c->at, length);
  c->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// cairo calls this repeatedly while encoding; the pieces appended in order are the finished file.
cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// gdk-pixbuf, opened with the first JPEG, GIF or TIFF decoded: icons are PNG and SVG, and the
// library with its JPEG decoder is 0.2 MB of resident memory from the start when linked. Each
// member is named and typed as its function.
struct PixbufLibrary {
  // decltype does not evaluate its operand: it takes the type from the header without making the
  // linker need the function.
  decltype(&::gdk_pixbuf_loader_new_with_type) gdk_pixbuf_loader_new_with_type = nullptr;
  decltype(&::gdk_pixbuf_loader_write) gdk_pixbuf_loader_write = nullptr;
  decltype(&::gdk_pixbuf_loader_close) gdk_pixbuf_loader_close = nullptr;
  decltype(&::gdk_pixbuf_loader_get_pixbuf) gdk_pixbuf_loader_get_pixbuf = nullptr;
  decltype(&::gdk_pixbuf_loader_set_size) gdk_pixbuf_loader_set_size = nullptr;
  decltype(&::gdk_pixbuf_get_width) gdk_pixbuf_get_width = nullptr;
  decltype(&::gdk_pixbuf_get_height) gdk_pixbuf_get_height = nullptr;
  decltype(&::gdk_pixbuf_get_n_channels) gdk_pixbuf_get_n_channels = nullptr;
  decltype(&::gdk_pixbuf_get_has_alpha) gdk_pixbuf_get_has_alpha = nullptr;
  decltype(&::gdk_pixbuf_get_bits_per_sample) gdk_pixbuf_get_bits_per_sample = nullptr;
  decltype(&::gdk_pixbuf_get_rowstride) gdk_pixbuf_get_rowstride = nullptr;
  decltype(&::gdk_pixbuf_read_pixels) gdk_pixbuf_read_pixels = nullptr;
  decltype(&::gdk_pixbuf_error_quark) gdk_pixbuf_error_quark = nullptr;

  // None (logged) when the library is missing: those formats then decode as unsupported.
  static const PixbufLibrary* shared() {
    // Keep each pointer beside its own symbol name. Width, height, channels, alpha, bits per
    // sample and row stride have the same signature, so a swapped pair would still compile and
    // return the wrong number.
    auto bindAll = [](const SharedLibrary& library, PixbufLibrary& l) {
      return library.bind(l.gdk_pixbuf_loader_new_with_type, "gdk_pixbuf_loader_new_with_type",
                          l.gdk_pixbuf_loader_write, "gdk_pixbuf_loader_write",
                          l.gdk_pixbuf_loader_close, "gdk_pixbuf_loader_close",
                          l.gdk_pixbuf_loader_get_pixbuf, "gdk_pixbuf_loader_get_pixbuf",
                          l.gdk_pixbuf_loader_set_size, "gdk_pixbuf_loader_set_size",
                          l.gdk_pixbuf_get_width, "gdk_pixbuf_get_width",
                          l.gdk_pixbuf_get_height, "gdk_pixbuf_get_height",
                          l.gdk_pixbuf_get_n_channels, "gdk_pixbuf_get_n_channels",
                          l.gdk_pixbuf_get_has_alpha, "gdk_pixbuf_get_has_alpha",
                          l.gdk_pixbuf_get_bits_per_sample, "gdk_pixbuf_get_bits_per_sample",
                          l.gdk_pixbuf_get_rowstride, "gdk_pixbuf_get_rowstride",
                          l.gdk_pixbuf_read_pixels, "gdk_pixbuf_read_pixels",
                          l.gdk_pixbuf_error_quark, "gdk_pixbuf_error_quark");
    };
    return SharedLibrary::functions<PixbufLibrary>("libgdk_pixbuf-2.0.so.0", bindAll);
  }
};

// Carries the verdict of onSizePrepared back to decodeWithPixbuf. It lives on that function's
// stack, which outlasts the write and close calls during which the signal fires.
struct PixbufGuard {
  bool tooLarge = false;
};

// Runs inside the loader once the header's size is known and before the pixels are allocated. It
// cannot return a failure, so it sets the flag and decodeWithPixbuf turns that into tooLarge.
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  if (!withinLimits(width, height)) {
    static_cast<PixbufGuard*>(data)->tooLarge = true;
    // Not null here: a loader exists only after decodeWithPixbuf has found the library.
    const PixbufLibrary* gdk = PixbufLibrary::shared();
    // Asking for a tiny result keeps the loader from allocating the forged size; the result is
    // thrown away.
    gdk->gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

void ignoreLoaderComplaint(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The surface returned belongs to the caller, who must destroy it. On failure nothing is left to
// release: each early return drops the loader and any surface made so far.
std::expected<cairo_surface_t*, Image::DecodeError> decodeWithPixbuf(std::span<const std::uint8_t> bytes,
                                                                     const char* typeName) {
  // The loaders complain on standard error about the broken files they are shown; outside
  // bytes are often broken, and the failure is answered to the caller instead.
  static std::once_flag quiet;
  // The handler applies to the whole process, and each call to g_log_set_handler would add another
  // one, so it is installed once and not per decode.
  std::call_once(quiet, [] {
    g_log_set_handler("GdkPixbuf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                      ignoreLoaderComplaint, nullptr);
  });
  const PixbufLibrary* gdk = PixbufLibrary::shared();
  if (gdk == nullptr) return std::unexpected(Image::DecodeError::unsupported);
  // The loader of the one format the signature named: gdk-pixbuf would otherwise sniff the bytes
  // itself and hand them to any loader installed on the machine.
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk->gdk_pixbuf_loader_new_with_type(typeName, &error);
  if (!loader) {
    if (error) g_error_free(error);
    return std::unexpected(Image::DecodeError::unsupported);
  }
  PixbufGuard guard;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &guard);
  bool written = gdk->gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // The pointer must be null again before close receives it, as GLib expects an unset GError. The
  // write's outcome is kept in `written`.
  if (error) {
    g_error_free(error);
    error = nullptr;
  }
  // Closed even after a failed write, because a loader must be closed before its last reference
  // goes. Closing also makes the loader finish its work, so a file that ends too early can still
  // fail here.
  bool closed = gdk->gdk_pixbuf_loader_close(loader, &error);
  Image::DecodeError failure = Image::DecodeError::malformed;
  if (error) {
    if (error->domain == gdk->gdk_pixbuf_error_quark() && error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE)
      failure = Image::DecodeError::unsupported;
    g_error_free(error);
  }
  GdkPixbuf* pixbuf = (written && closed && !guard.tooLarge) ? gdk->gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    g_object_unref(loader);
    // The size verdict comes first, since whatever the loader reported after being shrunk says
    // little about the file.
    return std::unexpected(guard.tooLarge ? Image::DecodeError::tooLarge : failure);
  }
  int w = gdk->gdk_pixbuf_get_width(pixbuf), h = gdk->gdk_pixbuf_get_height(pixbuf);
  int channels = gdk->gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk->gdk_pixbuf_get_has_alpha(pixbuf);
  // The copy below reads s[0] to s[2], and s[3] when there is alpha, as single bytes. Any other
  // layout is refused here, before a row is touched.
  if (gdk->gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3) || !withinLimits(w, h)) {
    g_object_unref(loader);
    return std::unexpected(Image::DecodeError::unsupported);
  }
  // The format chosen here decides what isOpaque later answers: RGB24 for sources without alpha.
  cairo_surface_t* surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    g_object_unref(loader);
    return std::unexpected(Image::DecodeError::tooLarge);
  }
  // cairo requires a flush before its memory is written directly and a mark_dirty afterwards, so
  // that it does not go on using something it cached.
  cairo_surface_flush(surface);
  const guchar* src = gdk->gdk_pixbuf_read_pixels(pixbuf);
  int srcStride = gdk->gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int dstStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    // Source and target rows may be padded differently, so each row's start is computed from its
    // own stride. The cast does the multiplication in size_t instead of int.
    const guchar* s = src + static_cast<size_t>(y) * srcStride;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    for (int x = 0; x < w; ++x, s += channels) {
      std::uint32_t a = alpha ? s[3] : 255;
      // gdk-pixbuf gives straight colour and cairo wants it multiplied by alpha, rounded. With c =
      // 200 and a = 128: (25600 + 127) / 255 = 100. At a = 255 the value comes back unchanged, at
      // a = 0 it is 0.
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // One word with alpha in the top byte, then red, green and blue. Straight red 200 at alpha
      // 128 becomes 0x80640000.
      d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  g_object_unref(loader);
  return surface;
}

}  // namespace

Image::Image(std::shared_ptr<Storage> storage, Size size) : storage_(std::move(storage)), size_(size) {}

std::expected<Image, Image::DecodeError> Image::fromBytes(std::span<const std::uint8_t> bytes, double scale) {
  if (bytes.empty()) return std::unexpected(DecodeError::empty);
  // Written as a negation so that NaN, for which each comparison is false, is replaced by 1 too.
  if (!(scale > 0)) scale = 1;
  cairo_surface_t* surface = nullptr;
  Format format = formatOf(bytes);
  if (format == Format::other) return std::unexpected(DecodeError::unsupported);
  if (format == Format::png) {
    // Must stay ahead of the cairo call, which allocates for whatever size the header states.
    if (!pngSizeAcceptable(bytes)) return std::unexpected(DecodeError::tooLarge);
    ReadCursor cursor{bytes};
    // Reads the stream to its end before returning, so the cursor may live on the stack. A failure
    // still returns a surface object, whose status tells and which must be destroyed.
    surface = cairo_image_surface_create_from_png_stream(readChunk, &cursor);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return std::unexpected(DecodeError::malformed);
    }
  } else {
    auto decoded = decodeWithPixbuf(bytes, pixbufTypeName(format));
    if (!decoded) return std::unexpected(decoded.error());
    surface = *decoded;
  }
  // fromSurface makes its own copy, so the decoder's surface is released right after, whether or
  // not that worked. A PNG that cairo decodes to a format other than ARGB32 or RGB24 is refused
  // there and ends as unsupported.
  auto image = fromSurface(surface, scale);
  cairo_surface_destroy(surface);
  if (!image) return std::unexpected(DecodeError::unsupported);
  return *image;
}

namespace {

// librsvg, opened the first time an SVG is drawn: it is the largest library we use (6 MB of a
// process's resident memory once mapped) and most programs of ours, most of the time, draw none.
struct SVGLibrary {
  // The names are shorter than the symbols here, so only the strings passed to bind tie each
  // pointer to its function.
  decltype(&rsvg_handle_new_from_stream_sync) newFromStream = nullptr;
  decltype(&rsvg_handle_render_document) renderDocument = nullptr;

  // None when the library is not installed or lacks what we call: SVGs then decode as unsupported.
  static const SVGLibrary* shared() {
    return SharedLibrary::functions<SVGLibrary>("librsvg-2.so.2", [](const SharedLibrary& library, SVGLibrary& found) {
      return library.bind(found.newFromStream, "rsvg_handle_new_from_stream_sync",
                          found.renderDocument, "rsvg_handle_render_document");
    });
  }
};

}  // namespace

// Cheap refusals come first: length, requested size, compression and the element count are settled
// before librsvg is opened or given a byte.
std::expected<Image, Image::DecodeError> Image::decodeIconSVG(std::span<const std::uint8_t> bytes, int pixelSize,
                                                             double scale) {
  if (bytes.empty()) return std::unexpected(DecodeError::empty);
  if (pixelSize < 1) return std::unexpected(DecodeError::unsupported);
  // The byte limit also bounds the measuring below, which is given no more than 1,048,576 bytes.
  if (pixelSize > kMaxIconPixelSize || bytes.size() > kMaxIconSVGBytes) return std::unexpected(DecodeError::tooLarge);
  if (startsWith(bytes, "\x1f\x8b")) return std::unexpected(DecodeError::unsupported);
  switch (detail::measureSVGFanOut(bytes, kMaxIconSVGElements)) {
    case detail::SVGFanOut::withinBound: break;
    case detail::SVGFanOut::overBound: return std::unexpected(DecodeError::tooLarge);
    case detail::SVGFanOut::malformed: return std::unexpected(DecodeError::malformed);
  }
  if (!(scale > 0)) scale = 1;
  const SVGLibrary* svg = SVGLibrary::shared();
  if (svg == nullptr) return std::unexpected(DecodeError::unsupported);
  // No base file: the document cannot pull in other files. The default flags keep librsvg's own
  // limits on elements and references, which bound what a small document can fan out to.
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  GError* error = nullptr;
  // The stream borrows `bytes` without copying them. The call reads the stream to its end before
  // returning, so the stream can be released at once, whether or not a handle came back.
  RsvgHandle* handle = svg->newFromStream(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
  g_object_unref(stream);
  if (!handle) {
    if (error) g_error_free(error);
    return std::unexpected(DecodeError::malformed);
  }
  // Not checked yet: a context made on a failed surface ignores drawing, and the status is read
  // once after rendering. A new ARGB32 surface starts fully transparent, so whatever the icon
  // leaves undrawn stays so.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelSize, pixelSize);
  cairo_t* cr = cairo_create(surface);
  // Drawn into the asked square whatever width and height the document claims, so its cost is
  // bounded by the icon's size rather than by numbers inside the file.
  RsvgRectangle viewport{0, 0, static_cast<double>(pixelSize), static_cast<double>(pixelSize)};
  bool drawn = svg->renderDocument(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  g_object_unref(handle);
  // `drawn` decides the outcome; the error object is only released.
  if (error) g_error_free(error);
  if (!drawn || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::unexpected(DecodeError::malformed);
  }
  auto image = fromSurface(surface, scale);
  cairo_surface_destroy(surface);
  if (!image) return std::unexpected(DecodeError::malformed);
  return *image;
}

std::optional<Image> Image::fromPixels(int w, int h, std::span<const std::uint8_t> bgra, int bytesPerRow,
                                       double scale) {
  // The limits come first, so w * 4 is at most 65536 and cannot overflow.
  if (!withinLimits(w, h) || bytesPerRow < w * 4) return std::nullopt;
  // The last row needs only its pixels, not its padding. For w = 2, h = 3 and bytesPerRow = 12
  // that is 12 * 2 + 8 = 32 bytes, not 36.
  if (bgra.size() < static_cast<size_t>(bytesPerRow) * (h - 1) + static_cast<size_t>(w) * 4) return std::nullopt;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // Row by row, because cairo picks its own stride, which may differ from the caller's. The values
  // are taken as they are, so they must already be premultiplied.
  for (int y = 0; y < h; ++y)
    std::memcpy(dst + static_cast<size_t>(y) * stride, bgra.data() + static_cast<size_t>(y) * bytesPerRow,
                static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(surface);
  auto image = fromSurface(surface, scale);
  cairo_surface_destroy(surface);
  return image;
}

// The caller keeps its reference and may destroy the surface afterwards.
std::optional<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
    return std::nullopt;
  cairo_format_t format = cairo_image_surface_get_format(surface);
  // Both formats take 4 bytes per pixel, which the row copies here and the readers elsewhere in
  // the class depend on. Allowing another format means changing those too.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
  if (!(scale > 0)) scale = 1;
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  if (!withinLimits(w, h)) return std::nullopt;
  // An own copy, so that later drawing into the source does not change this image.
  cairo_surface_t* copy = cairo_image_surface_create(format, w, h);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return std::nullopt;
  }
  // Drawing still pending in the source has to reach its memory before the bytes are read.
  cairo_surface_flush(surface);
  cairo_surface_flush(copy);
  int from = cairo_image_surface_get_stride(surface), to = cairo_image_surface_get_stride(copy);
  const unsigned char* s = cairo_image_surface_get_data(surface);
  unsigned char* d = cairo_image_surface_get_data(copy);
  for (int y = 0; y < h; ++y)
    std::memcpy(d + static_cast<size_t>(y) * to, s + static_cast<size_t>(y) * from, static_cast<size_t>(w) * 4);
  if (format == CAIRO_FORMAT_RGB24) {
    // cairo leaves the unused byte undefined; keep it 255 so the bytes read as opaque BGRA.
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(d + static_cast<size_t>(y) * to);
      for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
    }
  }
  cairo_surface_mark_dirty(copy);
  auto storage = std::make_shared<Storage>();
  // The copy's reference passes to the storage, so it is not destroyed here. The size follows from
  // the scale: 64 pixels at scale 2 are 32 points.
  storage->surface = copy;
  storage->scale = scale;
  return Image(std::move(storage), Size{w / scale, h / scale});
}

// Accepts ARGB32 only. The unused byte of an RGB24 surface is set to 255 in fromSurface's copy,
// and here there is no copy to set it in.
std::optional<Image> Image::sharingSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return std::nullopt;
  if (!(scale > 0)) scale = 1;
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  if (!withinLimits(w, h)) return std::nullopt;
  // bytes() and pixel() read the memory directly, so what has been drawn so far must be in it.
  cairo_surface_flush(surface);
  auto storage = std::make_shared<Storage>();
  // An extra reference, so the caller can destroy its own while the image lives on.
  storage->surface = cairo_surface_reference(surface);
  storage->scale = scale;
  return Image(std::move(storage), Size{w / scale, h / scale});
}

// These accessors need a storage. Each factory supplies one; an Image that has been moved from has
// none.
int Image::pixelWidth() const { return cairo_image_surface_get_width(storage_->surface); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(storage_->surface); }
double Image::scale() const { return storage_->scale; }
Size Image::size() const { return size_; }
// The storage is shared, so identity() and scale() stay the same while size() no longer equals
// pixels divided by scale.
Image Image::withSize(Size points) const { return Image(storage_, points); }
// Answered from the format without looking at pixels: an ARGB32 image whose alpha is 255
// throughout is still false here. opaqueCopy does the looking.
bool Image::isOpaque() const { return cairo_image_surface_get_format(storage_->surface) == CAIRO_FORMAT_RGB24; }
int Image::bytesPerRow() const { return cairo_image_surface_get_stride(storage_->surface); }

// Returns an image with the same storage when already RGB24. Otherwise all pixels are scanned
// before anything is allocated, and the first alpha below 255 ends it with none. A failed
// allocation gives none as well.
std::optional<Image> Image::opaqueCopy() const {
  if (isOpaque()) return *this;
  int w = pixelWidth(), h = pixelHeight(), from = bytesPerRow();
  const unsigned char* s = cairo_image_surface_get_data(storage_->surface);
  for (int y = 0; y < h; ++y) {
    const auto* row = s + static_cast<size_t>(y) * from;
    for (int x = 0; x < w; ++x) {
      std::uint32_t v;
      std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
      if ((v >> 24) != 0xff) return std::nullopt;
    }
  }
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return std::nullopt;
  }
  cairo_surface_flush(copy);
  int to = cairo_image_surface_get_stride(copy);
  unsigned char* d = cairo_image_surface_get_data(copy);
  // Opaque premultiplied pixels are their own RGB words, the unused byte kept at 255.
  for (int y = 0; y < h; ++y)
    std::memcpy(d + static_cast<size_t>(y) * to, s + static_cast<size_t>(y) * from, static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(copy);
  auto storage = std::make_shared<Storage>();
  storage->surface = copy;
  storage->scale = storage_->scale;
  // size_ is passed on rather than recomputed, so a size set by withSize survives. The storage is
  // new, and so is the identity.
  return Image(std::move(storage), size_);
}

// Includes any padding at the end of rows, so step by bytesPerRow(), not by width * 4. The span is
// valid only while some Image holds this storage.
std::span<const std::uint8_t> Image::bytes() const {
  return {cairo_image_surface_get_data(storage_->surface),
          static_cast<size_t>(bytesPerRow()) * static_cast<size_t>(pixelHeight())};
}

// Coordinates outside the image give the default Rgba8, which cannot be told from a fully
// transparent pixel.
Rgba8 Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
  std::uint32_t v;
  std::memcpy(&v, bytes().data() + static_cast<size_t>(y) * bytesPerRow() + static_cast<size_t>(x) * 4, 4);
  std::uint32_t a = isOpaque() ? 255 : v >> 24;
  // Undoes the premultiplication, rounded: 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a
  // value of 200 may come back one lower. The cap handles a colour above its alpha, as in 200 at
  // alpha 100, which would give 510. Alpha 0 is answered before the division.
  auto un = [a](std::uint32_t c) -> std::uint8_t {
    if (a == 0) return 0;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), static_cast<std::uint8_t>(a)};
}

std::expected<std::vector<std::uint8_t>, Image::EncodeError> Image::pngData() const {
  std::vector<std::uint8_t> out;
  if (cairo_surface_write_to_png_stream(storage_->surface, writeChunk, &out) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(EncodeError::failed);
  return out;
}

// Encoding comes first, so an image that cannot be encoded leaves the disk untouched.
std::expected<void, Image::EncodeError> Image::writePNG(const std::filesystem::path& path) const {
  auto data = pngData();
  if (!data) return std::unexpected(data.error());
  std::filesystem::path temporary = path;
  // Beside the target, so that the rename stays within one file system. The process id keeps two
  // processes writing the same path from sharing a temporary.
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    file.flush();
    // One test covers opening, writing and flushing, since a stream that has failed stays failed.
    // The flush before it brings out errors such as a full disk, which would otherwise appear only
    // when the file closes, after the test.
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return std::unexpected(EncodeError::cannotWrite);
    }
  }
  std::error_code error;
  // The block above has closed the file by now. Until this succeeds the old target stays as it
  // was.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return std::unexpected(EncodeError::cannotWrite);
  }
  return {};
}

// The address of the storage: equal for copies and withSize results. Two sharingSurface calls on
// one surface give different identities, as each makes its own storage.
const void* Image::identity() const { return storage_.get(); }
// Borrowed: take a cairo reference to keep it longer than the image.
cairo_surface_t* Image::surface() const { return storage_->surface; }

}  // namespace platform
