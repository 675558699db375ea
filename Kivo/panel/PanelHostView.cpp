#include "Kivo/panel/PanelHostView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

}  // namespace

class PanelHostView::ShadowLayer final : public platform::Layer {
 public:
  // The alpha of the small card's shadow, and how it stretches to the whole one.
  void setPicture(const platform::Image& kept, ShadowAxis x, ShadowAxis y) {
    Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, kept.pixelWidth(), kept.pixelHeight()));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) {
      clearPicture();
      return;
    }
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    int stride = cairo_image_surface_get_stride(mask.get());
    for (int row = 0; row < kept.pixelHeight(); ++row) {
      for (int column = 0; column < kept.pixelWidth(); ++column) {
        data[row * stride + column] = kept.pixel(column, row).alpha;
      }
    }
    cairo_surface_mark_dirty(mask.get());
    mask_ = std::move(mask);
    x_ = x;
    y_ = y;
  }
  void clearPicture() { mask_.reset(); }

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
    for (const auto& column : x_.runs()) {
      for (const auto& row : y_.runs()) {
        if (column.length <= 0 || row.length <= 0) continue;
        cairo_save(cr);
        cairo_rectangle(cr, column.start, row.start, column.length, row.length);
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

  Surface mask_;
  ShadowAxis x_, y_;
};

PanelHostView::PanelHostView(std::shared_ptr<PanelContentView> content)
    : content_(std::move(content)), shadowLayer_(std::make_shared<ShadowLayer>()) {
  setIdentifier("panelHost");
  setWantsLayer(true);
  shadowLayer_->setImplicitAnimationsEnabled(false);
  layer()->addSublayer(shadowLayer_);
  addSubview(content_);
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
  platform::Size oldSize = cardFrame_.size;
  cardFrame_ = card;
  content_->setFrame(card);
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  // The shadow is blurred once per card size and scale and then only moved: blurring it for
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
  auto bitmap = makeBitmapContext(platform::ColorSpace::sRGB, keptWidth + 2 * shadowRoom, keptHeight + 2 * shadowRoom,
                                  shadowScale_);
  if (!bitmap) {
    shadowLayer_->clearPicture();
    return;
  }
  platform::GraphicsContext& context = bitmap->context();
  platform::Rect shape{shadowRoom, shadowRoom, keptWidth, keptHeight};
  platform::Path outside = platform::Path::rect({0, 0, keptWidth + 2 * shadowRoom, keptHeight + 2 * shadowRoom});
  outside.addPath(platform::Path::roundedRect(shape, shadowCornerRadius, platform::CornerCurve::continuous));
  // Only what falls outside the card: a card that fades lets nothing dark through.
  context.clip(outside, platform::FillRule::evenOdd);
  context.setShadow(platform::Shadow{shadowOffset, 2 * shadowRadius, platform::Color::sRGB(0, 0, 0, shadowOpacity)});
  context.setFillColor(platform::Color::black());
  context.fill(platform::Path::roundedRect(shape, shadowCornerRadius, platform::CornerCurve::continuous));
  auto image = bitmap->currentImage();
  if (!image) {
    shadowLayer_->clearPicture();
    return;
  }
  shadowLayer_->setPicture(*image, x, y);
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
