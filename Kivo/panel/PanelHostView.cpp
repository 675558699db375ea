#include "Kivo/panel/PanelHostView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/graphics/Blur.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Window.h"
#include "shared/RenderKey.h"

#include <vector>

namespace kivo {

namespace {

// A blurred rounded rectangle is the same all along its straight edges, so the shadow of a
// large card is kept as the shadow of a small one, and its middle column and row are repeated
// to the card's size when drawn. It is kept as alpha alone, since it is black: a picture of the
// whole shadow in colour held 0.6 MB and more for as long as the launcher runs.
//
// The repeated column and row lie this far inside the card: past the bend of its corners (1.53
// radii) and the blur's reach from them (three box passes of about its standard deviation).
constexpr double sliceReach = 112;
// The side of the small card where a side is sliced; a card no longer than this is kept whole.
constexpr double slicedSide = 2 * sliceReach + 8;

bool isWhole(double value) { return std::abs(value - std::round(value)) < 1e-9; }

// One axis of the shadow in device pixels: the whole shadow's length, the kept one's, and where
// the repeated line lies in the kept one (none when the axis is kept whole).
struct ShadowAxis {
  int whole = 0;
  int kept = 0;
  std::optional<int> repeated;

  // The kept pixel that shows at pixel i of the whole shadow.
  int keptIndex(int i) const {
    if (!repeated || i < *repeated) return i;
    int extra = whole - kept;
    return i <= *repeated + extra ? *repeated : i - extra;
  }
  struct Run {
    int start, length, keptStart;
    bool repeats;
  };
  std::vector<Run> runs() const {
    if (!repeated) return {{0, whole, 0, false}};
    int extra = whole - kept;
    return {{0, *repeated, 0, false},
            {*repeated, extra + 1, *repeated, true},
            {*repeated + extra + 1, kept - *repeated - 1, *repeated + 1, false}};
  }
};

// Card side in points to the axis and the side of the small card whose shadow is kept.
std::pair<ShadowAxis, double> shadowAxis(double side, double room, double scale) {
  ShadowAxis axis;
  axis.whole = static_cast<int>(std::round((side + 2 * room) * scale));
  bool sliced = side > slicedSide && isWhole(side * scale) && isWhole(room * scale) &&
                isWhole(sliceReach * scale) && isWhole(slicedSide * scale);
  double kept = sliced ? slicedSide : side;
  axis.kept = static_cast<int>(std::round((kept + 2 * room) * scale));
  if (sliced) axis.repeated = static_cast<int>(std::round((room + sliceReach) * scale));
  return {axis, kept};
}

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Context = std::unique_ptr<cairo_t, ContextRelease>;

Surface alphaSurface(int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

// The card's outline and, for the clip that keeps the shadow outside the card, the room around
// it, in points of a picture `room` wider than the card on every side.
platform::Path cardOutline(platform::Rect card) {
  return platform::Path::roundedRect(card, PanelHostView::shadowCornerRadius, platform::CornerCurve::continuous);
}
platform::Path roomAround(platform::Rect card, double room) {
  platform::Path outside = platform::Path::rect({0, 0, card.width() + 2 * room, card.height() + 2 * room});
  outside.addPath(cardOutline(card));
  return outside;
}

// The shadow of a card is the blur of its rounded rectangle. The blur is linear and works along
// rows and columns apart, so the blur of the card's plain rectangle is the product of two blurred
// lines, and what the rounded corners take away from it is each corner's own small picture,
// blurred once. A card of a new size then costs two lines, a product and four corners laid in,
// instead of a blur of the whole shadow on the way to the frame that shows it.
//
// Everything is in device pixels at one scale, and only where the card's edges and the shadow's
// fall land on whole pixels, so that every piece lines up with the pixels it stands for.
class ShadowPieces final {
 public:
  // None when the shadow at this scale cannot be laid from pieces.
  static std::optional<ShadowPieces> make(double scale) {
    ShadowPieces pieces;
    pieces.scale_ = scale;
    const double sigma = PanelHostView::shadowRadius * scale;  // the blur of 2 radii, as a Gaussian of half of it
    pieces.radius_ = platform::Blur::boxRadius(sigma);
    if (pieces.radius_ <= 0 || !isWhole(PanelHostView::shadowRoom * scale) ||
        !isWhole(PanelHostView::shadowOffset.height * scale) || PanelHostView::shadowOffset.width != 0) {
      return std::nullopt;
    }
    // As the context's shadow sizes its mask: three deviations and two pixels past the shape.
    pieces.margin_ = static_cast<int>(std::ceil(3 * sigma)) + 2;
    // Three box passes reach 3 radii: a corner's piece has that room on every side.
    pieces.pad_ = 3 * pieces.radius_ + 1;
    pieces.corner_ = static_cast<int>(std::ceil(cornerReach * PanelHostView::shadowCornerRadius * scale)) + 1;
    pieces.side_ = pieces.corner_ + 2 * pieces.pad_;
    if (pieces.pad_ > pieces.margin_) return std::nullopt;
    // The top-left corner of a card far larger than the piece, rasterized as the whole card is.
    const int side = pieces.side_, pad = pieces.pad_;
    Surface raster = alphaSurface(side, side);
    if (!raster) return std::nullopt;
    {
      Context cr(cairo_create(raster.get()));
      cairo_scale(cr.get(), scale, scale);
      platform::GraphicsContext context(cr.get(), scale);
      context.setFillColor(platform::Color::black());
      context.fill(cardOutline({pad / scale, pad / scale, 4.0 * side / scale, 4.0 * side / scale}));
    }
    cairo_surface_flush(raster.get());
    const unsigned char* data = cairo_image_surface_get_data(raster.get());
    const int stride = cairo_image_surface_get_stride(raster.get());
    // What the rounding takes from the plain rectangle's corner.
    pieces.cornerBlurred_.assign(static_cast<std::size_t>(side) * side, 0.0f);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        float plain = x >= pad && y >= pad ? 255.0f : 0.0f;
        pieces.cornerBlurred_[static_cast<std::size_t>(y) * side + x] = plain - data[y * stride + x];
      }
    }
    platform::Blur::boxBlur(pieces.cornerBlurred_, side, side, pieces.radius_);
    return pieces;
  }

  double scale() const { return scale_; }
  // Whether a card of this many pixels can be laid: its corners must not meet.
  bool lays(int width, int height) const { return width >= 2 * corner_ + 2 && height >= 2 * corner_ + 2; }

  // The shadow's alpha for a card of `width` × `height` pixels, in a picture as large as the card
  // with the room around it: black at the shadow's opacity, fallen by its offset, cut away where
  // the card lies. As the context's shadow draws it, pixel for pixel but for rounding.
  Surface picture(int width, int height) const {
    const int m = margin_;
    const int boxWidth = width + 2 * m, boxHeight = height + 2 * m;
    std::vector<float> across(static_cast<std::size_t>(boxWidth), 0.0f), down(static_cast<std::size_t>(boxHeight), 0.0f);
    std::fill(across.begin() + m, across.begin() + m + width, 255.0f);
    std::fill(down.begin() + m, down.begin() + m + height, 1.0f);
    platform::Blur::boxBlurLine(across, radius_);
    platform::Blur::boxBlurLine(down, radius_);
    std::vector<float> blurred(static_cast<std::size_t>(boxWidth) * boxHeight);
    for (int y = 0; y < boxHeight; ++y) {
      float* row = blurred.data() + static_cast<std::size_t>(y) * boxWidth;
      const float weight = down[static_cast<std::size_t>(y)];
      for (int x = 0; x < boxWidth; ++x) row[x] = across[static_cast<std::size_t>(x)] * weight;
    }
    // The corners' pieces, mirrored into place: the card's pixel columns m … m + width - 1 turn
    // about their middle, and so do its rows.
    const int origin = m - pad_;
    for (int corner = 0; corner < 4; ++corner) {
      const bool right = corner & 1, bottom = corner & 2;
      for (int j = 0; j < side_; ++j) {
        const int y = bottom ? 2 * m + height - 1 - (origin + j) : origin + j;
        if (y < 0 || y >= boxHeight) continue;
        float* row = blurred.data() + static_cast<std::size_t>(y) * boxWidth;
        const float* piece = cornerBlurred_.data() + static_cast<std::size_t>(j) * side_;
        if (right) {
          for (int i = 0; i < side_; ++i) {
            const int x = 2 * m + width - 1 - (origin + i);
            if (x >= 0 && x < boxWidth) row[x] -= piece[i];
          }
        } else {
          for (int i = 0; i < side_; ++i) {
            const int x = origin + i;
            if (x >= 0 && x < boxWidth) row[x] -= piece[i];
          }
        }
      }
    }
    Surface mask = alphaSurface(boxWidth, boxHeight);
    if (!mask) return nullptr;
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    for (int y = 0; y < boxHeight; ++y) {
      const float* row = blurred.data() + static_cast<std::size_t>(y) * boxWidth;
      unsigned char* to = data + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < boxWidth; ++x) to[x] = static_cast<unsigned char>(std::clamp(std::lround(row[x]), 0L, 255L));
    }
    cairo_surface_mark_dirty(mask.get());

    const int room = static_cast<int>(std::lround(PanelHostView::shadowRoom * scale_));
    Surface shadow = alphaSurface(width + 2 * room, height + 2 * room);
    if (!shadow) return nullptr;
    Context cr(cairo_create(shadow.get()));
    cairo_scale(cr.get(), scale_, scale_);
    {
      platform::GraphicsContext context(cr.get(), scale_);
      const double around = PanelHostView::shadowRoom;
      // Only what falls outside the card: a card that fades lets nothing dark through.
      context.clip(roomAround({around, around, width / scale_, height / scale_}, around), platform::FillRule::evenOdd);
    }
    cairo_identity_matrix(cr.get());
    cairo_set_source_rgba(cr.get(), 0, 0, 0, PanelHostView::shadowOpacity);
    cairo_mask_surface(cr.get(), mask.get(), room - m,
                       room - m + std::lround(PanelHostView::shadowOffset.height * scale_));
    cr.reset();
    cairo_surface_flush(shadow.get());
    return shadow;
  }

 private:
  ShadowPieces() = default;
  // How far along each edge the continuous corner bends, in radii.
  static constexpr double cornerReach = 1.52866483;

  double scale_ = 1;
  int radius_ = 0, margin_ = 0, pad_ = 0, corner_ = 0, side_ = 0;
  // The top-left corner's lack against the plain rectangle, blurred: side_ × side_ values, the
  // corner's pixel at (pad_, pad_).
  std::vector<float> cornerBlurred_;
};

}  // namespace

class PanelHostView::ShadowLayer final : public platform::Layer {
 public:
  // The small card's shadow (`kept` points at `scale`) and how it stretches to the whole one. A
  // kept size met before only stretches anew.
  void render(platform::Size kept, double scale, ShadowAxis x, ShadowAxis y) {
    x_ = x;
    y_ = y;
    if (mask_ && kept == keptSize_ && scale == keptScale_) return;
    mask_.reset();
    if (!pieces_ || pieces_->scale() != scale) pieces_ = ShadowPieces::make(scale);
    const int width = x.kept - 2 * static_cast<int>(std::lround(shadowRoom * scale));
    const int height = y.kept - 2 * static_cast<int>(std::lround(shadowRoom * scale));
    if (pieces_ && isWhole(kept.width * scale) && isWhole(kept.height * scale) && pieces_->lays(width, height)) {
      mask_ = pieces_->picture(width, height);
    } else {
      mask_ = blurredWhole(kept, scale);
    }
    keptSize_ = kept;
    keptScale_ = scale;
    findInk();
  }

  void drawInContext(platform::GraphicsContext& context) override {
    if (!mask_) return;
    platform::Rect r = presentation().bounds.standardized();
    if (r.isEmpty()) return;
    // The shadow falls only outside the card: a frame that draws again only inside the card (a
    // keystroke's rows, field and preview) has none of it to draw.
    platform::Rect card = r.insetBy(shadowRoom, shadowRoom);
    if (!card.isEmpty() && context.clipLiesInside(card, shadowCornerRadius, platform::CornerCurve::continuous, 2)) return;
    context.perform(r, [&](cairo_t* cr, bool forMask, double alpha) {
      cairo_save(cr);
      cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
      cairo_clip(cr);
      // The whole shadow's pixels laid upright into the layer, as its contents would be.
      double dx = 0, dy = 1;
      cairo_user_to_device_distance(cr, &dx, &dy);
      cairo_translate(cr, r.minX(), r.minY());
      if (dy < 0) {
        cairo_translate(cr, 0, r.height());
        cairo_scale(cr, 1, -1);
      }
      cairo_scale(cr, r.width() / x_.whole, r.height() / y_.whole);
      if (forMask) {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
      } else {
        (void)context.setSource(cr, platform::Color::black(), alpha);
      }
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      bool pixelForPixel = isWhole(m.xx) && std::round(m.xx) == 1 && isWhole(m.yy) && std::round(m.yy) == 1 &&
                           m.xy == 0 && m.yx == 0 && isWhole(m.x0) && isWhole(m.y0);
      if (pixelForPixel) {
        drawRuns(cr);
      } else {
        drawWhole(cr);
      }
      cairo_restore(cr);
    });
  }

 private:
  // On whole device pixels each run of the kept shadow is copied, or its one line repeated.
  void drawRuns(cairo_t* cr) const {
    const auto xRuns = x_.runs(), yRuns = y_.runs();
    if (ink_.size() != xRuns.size() || ink_.empty() || ink_.front().size() != yRuns.size()) return;
    for (const auto& column : xRuns) {
      for (const auto& row : yRuns) {
        if (column.length <= 0 || row.length <= 0) continue;
        const Ink& ink = ink_[&column - xRuns.data()][&row - yRuns.data()];
        if (ink.isEmpty()) continue;
        // Only where the kept part holds any shadow: most of the card's inside holds none.
        auto reach = [](const ShadowAxis::Run& run, int from, int to) {
          if (run.repeats) return std::pair{run.start, run.start + run.length};
          return std::pair{std::max(run.start, from - run.keptStart + run.start),
                           std::min(run.start + run.length, to - run.keptStart + run.start)};
        };
        auto [left, right] = reach(column, ink.x0, ink.x1);
        auto [top, bottom] = reach(row, ink.y0, ink.y1);
        if (left >= right || top >= bottom) continue;
        cairo_save(cr);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask_.get());
        // A repeated line is read at its middle for every pixel of the run.
        auto scale = [](const ShadowAxis::Run& run) { return run.repeats ? 1.0 / (run.length + 1) : 1.0; };
        auto offset = [](const ShadowAxis::Run& run) {
          return run.repeats ? run.keptStart + 0.5 - (run.start + run.length / 2.0) / (run.length + 1)
                             : static_cast<double>(run.keptStart - run.start);
        };
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, scale(column), 0, 0, scale(row), offset(column), offset(row));
        cairo_pattern_set_matrix(pattern, &matrix);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_mask(cr, pattern);
        cairo_pattern_destroy(pattern);
        cairo_restore(cr);
      }
    }
  }

  // Scaled or between pixels (the card opening and closing), the whole shadow is laid out for
  // this frame and drawn smoothly, as one picture.
  void drawWhole(cairo_t* cr) const {
    Surface whole(cairo_image_surface_create(CAIRO_FORMAT_A8, x_.whole, y_.whole));
    if (cairo_surface_status(whole.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_flush(mask_.get());
    const unsigned char* kept = cairo_image_surface_get_data(mask_.get());
    int keptStride = cairo_image_surface_get_stride(mask_.get());
    unsigned char* data = cairo_image_surface_get_data(whole.get());
    int stride = cairo_image_surface_get_stride(whole.get());
    auto runs = x_.runs();
    for (int row = 0; row < y_.whole; ++row) {
      const unsigned char* from = kept + y_.keptIndex(row) * keptStride;
      unsigned char* to = data + row * stride;
      for (const auto& run : runs) {
        if (run.length <= 0) continue;
        if (run.repeats) {
          std::memset(to + run.start, from[run.keptStart], static_cast<std::size_t>(run.length));
        } else {
          std::memcpy(to + run.start, from + run.keptStart, static_cast<std::size_t>(run.length));
        }
      }
    }
    cairo_surface_mark_dirty(whole.get());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(whole.get());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_mask(cr, pattern);
    cairo_pattern_destroy(pattern);
  }

  // The shadow blurred whole, for a card whose edges fall between pixels or that is too small
  // for the pieces: its alpha alone, copied row by row.
  static Surface blurredWhole(platform::Size kept, double scale) {
    auto bitmap = makeBitmapContext(platform::ColorSpace::sRGB, kept.width + 2 * shadowRoom,
                                    kept.height + 2 * shadowRoom, scale);
    if (!bitmap) return nullptr;
    platform::GraphicsContext& context = bitmap->context();
    platform::Rect shape{shadowRoom, shadowRoom, kept.width, kept.height};
    // Only what falls outside the card: a card that fades lets nothing dark through.
    context.clip(roomAround(shape, shadowRoom), platform::FillRule::evenOdd);
    context.setShadow(platform::Shadow{shadowOffset, 2 * shadowRadius, platform::Color::sRGB(0, 0, 0, shadowOpacity)});
    context.setFillColor(platform::Color::black());
    context.fill(cardOutline(shape));
    auto image = bitmap->currentImage();
    if (!image) return nullptr;
    cairo_surface_t* from = image->surface();
    cairo_surface_flush(from);
    Surface mask = alphaSurface(image->pixelWidth(), image->pixelHeight());
    if (!mask || cairo_image_surface_get_format(from) != CAIRO_FORMAT_ARGB32) return nullptr;
    const unsigned char* pixels = cairo_image_surface_get_data(from);
    const int fromStride = cairo_image_surface_get_stride(from);
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    for (int row = 0; row < image->pixelHeight(); ++row) {
      const auto* argb = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(row) * fromStride);
      unsigned char* to = data + static_cast<std::ptrdiff_t>(row) * stride;
      for (int column = 0; column < image->pixelWidth(); ++column) to[column] = static_cast<unsigned char>(argb[column] >> 24);
    }
    cairo_surface_mark_dirty(mask.get());
    return mask;
  }

  // The kept picture's pixels that hold any shadow, part by part: the parts the runs of each
  // axis copy or repeat, in kept pixels.
  struct Ink {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
  };
  static std::vector<std::pair<int, int>> keptParts(const ShadowAxis& axis) {
    if (!axis.repeated) return {{0, axis.kept}};
    return {{0, *axis.repeated}, {*axis.repeated, *axis.repeated + 1}, {*axis.repeated + 1, axis.kept}};
  }
  void findInk() {
    ink_.clear();
    if (!mask_) return;
    cairo_surface_flush(mask_.get());
    const unsigned char* data = cairo_image_surface_get_data(mask_.get());
    const int stride = cairo_image_surface_get_stride(mask_.get());
    const int width = cairo_image_surface_get_width(mask_.get()), height = cairo_image_surface_get_height(mask_.get());
    const auto columns = keptParts(x_), rows = keptParts(y_);
    for (auto [x0, x1] : columns) {
      auto& line = ink_.emplace_back();
      for (auto [y0, y1] : rows) {
        Ink ink{x1, y1, x0, y0};
        for (int y = y0; y < std::min(y1, height); ++y) {
          const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
          for (int x = x0; x < std::min(x1, width); ++x) {
            if (row[x] == 0) continue;
            ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x + 1);
            ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y + 1);
          }
        }
        line.push_back(ink);
      }
    }
  }

  Surface mask_;
  ShadowAxis x_, y_;
  std::vector<std::vector<Ink>> ink_;
  platform::Size keptSize_;
  double keptScale_ = 0;
  std::optional<ShadowPieces> pieces_;
};

PanelHostView::PanelHostView(std::shared_ptr<PanelContentView> content)
    : content_(std::move(content)), shadowLayer_(std::make_shared<ShadowLayer>()) {
  setIdentifier("panelHost");
  setWantsLayer(true);
  shadowLayer_->setImplicitAnimationsEnabled(false);
  layer()->addSublayer(shadowLayer_);
  addSubview(content_);
  // The host draws nothing of its own but the shadow, which says itself what a new card size
  // draws again: a window that grows or shrinks under the card draws only what it gains.
  setHeightChangeRedraw(HeightChangeRedraw{});
}

void PanelHostView::layout() {
  View::layout();
  // Until the controller places it, the card fills the host.
  content_->setFrame(cardFrame_.isEmpty() ? bounds() : cardFrame_);
}

platform::View* PanelHostView::hitTest(platform::Point point) {
  platform::View* hit = View::hitTest(point);
  return hit == this ? nullptr : hit;
}

bool PanelHostView::setCardFrame(const platform::Rect& card) {
  if (card == cardFrame_) return false;
  platform::Rect old = cardFrame_;
  platform::Size oldSize = old.size;
  cardFrame_ = card;
  if (old.isEmpty()) {
    setNeedsDisplay();
  } else if (old.origin == card.origin && old.width() == card.width()) {
    // A card that only changes height keeps its shadow from the top down to where the nearer
    // bottom edge's blur and rounded corners reach; the card covers the shadow but at its
    // corners, which it draws again itself.
    double nearer = std::min(old.maxY(), card.maxY()), farther = std::max(old.maxY(), card.maxY());
    double top = nearer - shadowRoom - 2 * shadowCornerRadius;
    setNeedsDisplayInRect({card.minX() - shadowRoom, top, shadowRoom, nearer - top});
    setNeedsDisplayInRect({card.maxX(), top, shadowRoom, nearer - top});
    setNeedsDisplayInRect({card.minX() - shadowRoom, nearer - 2, card.width() + 2 * shadowRoom, farther + shadowRoom - (nearer - 2)});
  } else {
    setNeedsDisplayInRect(old.insetBy(-shadowRoom, -shadowRoom).unionWith(card.insetBy(-shadowRoom, -shadowRoom)));
  }
  content_->setFrame(card);
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  // The shadow is laid out once per card size and scale and then only moved: drawing it for
  // every frame would cost more than drawing the rest of the panel.
  shadowLayer_->setFrame(card.insetBy(-shadowRoom, -shadowRoom));
  // The shadow's outline, the card's rounded rectangle inside the room around it; the blurred
  // picture below is what is drawn.
  shadowLayer_->setShadowPath(platform::Path::roundedRect(platform::Rect{shadowRoom, shadowRoom, card.width(), card.height()},
                                                          shadowCornerRadius, shadowCornerRadius));
  if (card.size != oldSize || shadowScale_ != backingScaleFactor()) renderShadow(card.size);
  platform::Transaction::commit();
  return true;
}

platform::Layer& PanelHostView::shadowLayer() const { return *shadowLayer_; }

void PanelHostView::renderShadow(platform::Size card) {
  shadowScale_ = backingScaleFactor();
  auto [x, keptWidth] = shadowAxis(card.width, shadowRoom, shadowScale_);
  auto [y, keptHeight] = shadowAxis(card.height, shadowRoom, shadowScale_);
  shadowLayer_->render({keptWidth, keptHeight}, shadowScale_, x, y);
}

PanelHostView::Frames PanelHostView::frames(const platform::Rect& card, const std::optional<platform::Rect>& fixed) {
  platform::Rect window = fixed.value_or(platform::Rect{card.minX() - sideMargin, card.minY() - bottomMargin,
                                                       card.width() + 2 * sideMargin,
                                                       card.height() + sideMargin + bottomMargin});
  return {window, {card.minX() - window.minX(), window.maxY() - card.maxY(), card.width(), card.height()}};
}

PanelHostView::Geometry PanelHostView::cardGeometry() const {
  // Poses scale about the card's own centre, which sits off the layer's anchor once the window
  // has room around the card; down is the way y grows on screen seen from the superview.
  Geometry geometry;
  auto* l = layer();
  if (!l) return {{0, 0}, {0, 1}};
  platform::Rect frame = this->frame();
  platform::Rect card = cardFrame_.isEmpty() ? bounds() : cardFrame_;
  bool superFlipped = superview() ? superview()->isFlipped() : false;
  platform::Point anchor{frame.minX() + l->model().anchorPoint.x * frame.width(),
                         frame.minY() + l->model().anchorPoint.y * frame.height()};
  // The host is flipped: seen from a superview that is not, the card's centre counts from the top.
  platform::Point centre{frame.minX() + card.midX(), superFlipped ? frame.minY() + card.midY() : frame.maxY() - card.midY()};
  geometry.centreOffset = {centre.x - anchor.x, centre.y - anchor.y};
  geometry.down = {0, superFlipped ? 1.0 : -1.0};
  return geometry;
}

platform::AffineTransform PanelHostView::transformOf(const PanelMotion::Pose& pose, const Geometry& g) const {
  double s = pose.scale;
  return {s, 0, 0, s, (1 - s) * g.centreOffset.x + pose.drop * g.down.x, (1 - s) * g.centreOffset.y + pose.drop * g.down.y};
}

void PanelHostView::addCardAnimation(std::span<const PanelMotion::Pose> poses, std::span<const double> times,
                                     const std::string& key, bool holds) {
  auto* l = layer();
  if (!l || times.empty() || poses.size() != times.size()) return;
  double total = times.back();
  auto geometry = cardGeometry();
  auto transform = std::make_shared<platform::KeyframeAnimation>("transform");
  auto opacity = std::make_shared<platform::KeyframeAnimation>("opacity");
  for (std::size_t i = 0; i < times.size(); ++i) {
    double keyTime = total > 0 ? times[i] / total : 0;
    transform->values.emplace_back(transformOf(poses[i], geometry));
    transform->keyTimes.push_back(keyTime);
    opacity->values.emplace_back(poses[i].opacity);
    opacity->keyTimes.push_back(keyTime);
  }
  transform->duration = opacity->duration = total;
  auto group = std::make_shared<platform::AnimationGroup>();
  group->animations = {transform, opacity};
  group->duration = total;
  if (holds) {
    group->fillMode = platform::Animation::FillMode::forwards;
    group->removedOnCompletion = false;
  }
  l->addAnimation(group, key);
  setNeedsDisplay();
}

void PanelHostView::playOpening(PanelMotion::Pose start) {
  closing_.reset();
  std::vector<PanelMotion::Pose> poses;
  std::vector<double> times;
  for (const auto& frame : PanelMotion::openingKeyframes) {
    poses.push_back(PanelMotion::openingPose(frame.progress, start));
    times.push_back(frame.time);
  }
  addCardAnimation(poses, times, cardAnimationKey, false);
}

void PanelHostView::playClosing(PanelMotion::ClosingStyle style) {
  closing_ = style;
  std::vector<PanelMotion::Pose> poses;
  std::vector<double> times;
  for (const auto& frame : PanelMotion::closingKeyframes(style)) {
    poses.push_back(PanelMotion::closingPose(style, frame.progress));
    times.push_back(frame.time);
  }
  addCardAnimation(poses, times, cardAnimationKey, true);
}

void PanelHostView::removeCardAnimation() {
  closing_.reset();
  if (auto* l = layer()) l->removeAnimationForKey(cardAnimationKey);
  setNeedsDisplay();
}

PanelMotion::Pose PanelHostView::presentedPose() const {
  auto* l = layer();
  if (!l || !l->animationForKey(cardAnimationKey)) return PanelMotion::restPose;
  auto state = l->presentation();
  auto g = cardGeometry();
  double s = state.transform.a;
  double along = (state.transform.tx - (1 - s) * g.centreOffset.x) * g.down.x +
                 (state.transform.ty - (1 - s) * g.centreOffset.y) * g.down.y;
  double length = g.down.x * g.down.x + g.down.y * g.down.y;
  return {s, state.opacity, along / length};
}

GlideLayers PanelHostView::glideLayers() const {
  GlideLayers layers;
  addOwnLayer(layers, *content_);
  layers.push_back({shadowLayer_.get(), this});
  GlideLayers inside = content_->glideLayers();
  layers.insert(layers.end(), inside.begin(), inside.end());
  return layers;
}

void PanelHostView::cancelGlides(const GlideLayers& layers) {
  for (const auto& glide : layers) {
    for (std::string_view path : glideKeyPaths) glide.layer->removeAnimationForKey(std::string(glideKeyPrefix) + std::string(path));
  }
}

bool PanelHostView::layerIsShown(const GlideLayer& glide) const {
  const platform::Layer* top = glide.view->layer();
  for (const platform::Layer* l = glide.layer; l; l = l->superlayer()) {
    if (l->isHidden()) return false;
    if (l == top) break;
  }
  for (const platform::View* v = glide.view; v && v != this; v = v->superview()) {
    if (v->isHidden()) return false;
  }
  return true;
}

bool PanelHostView::liesInHost(const GlideLayer& glide) const {
  if (glide.view == this) return glide.layer->superlayer() == layer();
  return glide.view->superview() == this && glide.layer == glide.view->layer();
}

platform::Point PanelHostView::screenOriginInHost() const {
  auto* w = window();
  if (!w) return {0, 0};
  platform::Rect frame = w->frame();
  return convertPointFromView({-frame.minX(), -frame.minY()}, nullptr);
}

void PanelHostView::glide(const std::function<void()>& change) {
  struct Snapshot {
    GlideLayer glide;
    platform::Point position;
    platform::Rect bounds;
    std::optional<platform::Path> shadowPath;
    bool shown = false;
  };
  std::vector<Snapshot> before;
  for (const auto& glide : glideLayers()) {
    // Where it shows now, a running glide included.
    auto shown = glide.layer->presentation();
    before.push_back({glide, shown.position, shown.bounds, shown.shadowPath, layerIsShown(glide)});
  }
  platform::Point originBefore = screenOriginInHost();
  GlideLayers gathered;
  for (const auto& s : before) gathered.push_back(s.glide);
  cancelGlides(gathered);

  double rowHeight = content_->shape().rowHeight();
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  change();
  platform::Transaction::commit();

  // Rows of another height are laid out anew: the list takes its new geometry at once.
  std::vector<const platform::Layer*> excluded;
  if (content_->shape().rowHeight() != rowHeight) {
    for (const auto& glide : content_->results().glideLayers()) excluded.push_back(glide.layer);
  }
  platform::Point originAfter = screenOriginInHost();
  platform::Point shift{originAfter.x - originBefore.x, originAfter.y - originBefore.y};

  auto addGlide = [](platform::Layer& layer, std::string_view path, platform::AnimatableValue from) {
    auto animation = std::make_shared<platform::BasicAnimation>(std::string(path));
    animation->fromValue = std::move(from);
    animation->toValue = layer.model().value(std::string(path));
    animation->duration = glideDuration;
    animation->timingFunction = platform::TimingFunction::easeOut();
    layer.addAnimation(animation, std::string(glideKeyPrefix) + std::string(path));
  };
  bool moved = false;
  for (const auto& s : before) {
    platform::Layer& layer = *s.glide.layer;
    if (!s.shown || std::find(excluded.begin(), excluded.end(), &layer) != excluded.end()) continue;
    platform::Point from = s.position;
    // The window may have moved under the card: start from the same place on screen.
    if (liesInHost(s.glide)) from = {from.x + shift.x, from.y + shift.y};
    const platform::LayerState& now = layer.model();
    if (now.position != from) addGlide(layer, "position", from), moved = true;
    if (now.bounds != s.bounds) addGlide(layer, "bounds", s.bounds), moved = true;
    if (s.shadowPath && now.shadowPath && *now.shadowPath != *s.shadowPath) {
      addGlide(layer, "shadowPath", *s.shadowPath), moved = true;
    }
  }
  if (moved) setNeedsDisplay();
}

}  // namespace kivo
