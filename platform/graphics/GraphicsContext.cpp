/*
 * Draws paths, images and gradients through a cairo context with a stack of graphics states. The
 * state is split: transform, clip and line style live in cairo, while colours, alpha, blend mode,
 * shadow, dash and remembered clip rectangles live in `states_`, so save and restore must move
 * both together. Drawing goes through perform, which may first run the caller's render into an
 * alpha mask for the shadow and then runs it on the real context; clearRect alone goes round it. A
 * mask clip opens a cairo group that collects later drawing until the state that opened it ends.
 * The clip queries work from device-space rectangles kept by clipToRects, or from cairo's clip
 * extents.
 */
#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/Blur.h"
#include "platform/graphics/detail/Cairo.h"

namespace platform {
namespace {

// The switch has no default, so a compiler that checks enum switches can report a mode added
// without an operator; the return after it only serves values outside the enum.
cairo_operator_t cairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::sourceIn: return CAIRO_OPERATOR_IN;
    case BlendMode::sourceOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::sourceAtop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::destinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::destinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::destinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::xorMode: return CAIRO_OPERATOR_XOR;
    case BlendMode::plusLighter: return CAIRO_OPERATOR_ADD;
  }
  return CAIRO_OPERATOR_OVER;
}

cairo_filter_t cairoFilter(InterpolationQuality q) {
  switch (q) {
    case InterpolationQuality::none: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::low: return CAIRO_FILTER_FAST;
    case InterpolationQuality::high: return CAIRO_FILTER_GOOD;
  }
  return CAIRO_FILTER_GOOD;
}

// cairo_matrix_t lists its fields as xx, yx, xy, yy, x0, y0, so both directions copy in plain
// order: x' = a·x + c·y + tx and y' = b·x + d·y + ty.
AffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }
cairo_matrix_t toCairo(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

// Three box passes each way approximate a Gaussian of standard deviation `sigma` pixels.
void blurAlpha(cairo_surface_t* surface, double sigma) {
  // A sigma too small for a box of even one pixel leaves the mask sharp.
  if (Blur::boxRadius(sigma) <= 0) return;
  // cairo must finish its pending drawing before the pixels are changed behind its back, and be
  // told afterwards that they changed; without the pair it may work from stale contents.
  cairo_surface_flush(surface);
  Blur::blurAlpha(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                  cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface), sigma);
  cairo_surface_mark_dirty(surface);
}

// The upright box around the transformed rectangle. All four corners are needed, since a rotation
// or flip can make any of them the extreme one: (0, 0, 10, 10) under a y flip has corners at y 0
// and -10 and gives (0, -10, 10, 10), with the height still positive.
Rect deviceBounds(const AffineTransform& t, Rect r) {
  Point corners[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}), t.apply({r.minX(), r.maxY()}),
                      t.apply({r.maxX(), r.maxY()})};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Point& p : corners) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Sets the transform that lays a w × h pixel image upright into `r`.
void placeUpright(cairo_t* cr, Rect r, int w, int h) {
  // A step of one along user y shows which way up the device is; distances leave out the
  // translation. Image rows run downwards, so where y points up the origin moves to the far edge
  // and the axis is turned. For r = (0, 0, 100, 50) and a 200 × 100 image, row 0 then lies at y =
  // 50 and the last row ends at y = 0.
  double dx = 0, dy = 1;
  cairo_user_to_device_distance(cr, &dx, &dy);
  cairo_translate(cr, r.minX(), r.minY());
  if (dy < 0) {
    cairo_translate(cr, 0, r.height());
    cairo_scale(cr, 1, -1);
  }
  // Comes last so that it acts on image coordinates first: in the example above one image pixel
  // becomes 0.5 units.
  cairo_scale(cr, r.width() / w, r.height() / h);
}

}  // namespace

// Takes its own reference to `cr`, given back in the destructor. A scale of zero or less becomes
// 1, because setSource divides by it. The first state is pushed here and stays until the end, so
// state() has something to return. The line width is set because cairo's own default is 2.
GraphicsContext::GraphicsContext(cairo_t* cr, double scale, ColorSpace space)
    : cr_(cairo_reference(cr)), scale_(scale > 0 ? scale : 1), space_(space) {
  states_.emplace_back();
  cairo_set_line_width(cr_, 1);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr_, 10);
}

GraphicsContext::~GraphicsContext() {
  while (states_.size() > 1) restore();
  // restore refuses to pop the bottom state, so masks set without any save have to be closed here,
  // while the context still exists.
  finishMasks(state());
  cairo_destroy(cr_);
}

void GraphicsContext::save() {
  cairo_save(cr_);
  // The copy inherits every setting but not the open masks: those groups belong to the state that
  // opened them, and a nested restore would otherwise close them too early. The clip rectangles
  // are shared, not copied, as they are immutable once set.
  State next = state();
  next.masks = 0;
  next.maskImages.clear();
  states_.push_back(std::move(next));
}

// Closes the state's mask groups, innermost first, because cairo groups nest. The content of a
// group becomes the source and is painted once through its mask image. The state's alpha and blend
// mode are not applied here, since perform applied them to the drawing inside the group.
void GraphicsContext::finishMasks(State& s) {
  while (!s.maskImages.empty()) {
    auto [image, placement] = s.maskImages.back();
    s.maskImages.pop_back();
    // Popping a group also brings back the cairo state from when it was pushed, so transforms and
    // clips made after clipToMask end here.
    cairo_pop_group_to_source(cr_);
    cairo_save(cr_);
    cairo_matrix_t m = toCairo(placement);
    // Replaces the transform instead of adding to it: the placement was recorded as the full
    // user-to-device matrix when the mask was set.
    cairo_set_matrix(cr_, &m);
    // The group was fixed in place when it became the source; only the mask is placed.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_pattern_t* maskPattern = cairo_pattern_create_for_surface(image.surface());
    // Beyond its edges the mask continues with the nearest edge pixel, so filtering does not fade
    // its border.
    cairo_pattern_set_extend(maskPattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(maskPattern, cairoFilter(s.interpolation));
    cairo_mask(cr_, maskPattern);
    cairo_pattern_destroy(maskPattern);
    cairo_restore(cr_);
  }
  s.masks = 0;
}

void GraphicsContext::restore() {
  if (states_.size() <= 1) return;
  // Groups were pushed after this state's cairo_save, so they must be popped before the matching
  // cairo_restore; cairo treats the wrong nesting as an error and then stops drawing.
  finishMasks(state());
  states_.pop_back();
  cairo_restore(cr_);
}

void GraphicsContext::translate(double x, double y) { cairo_translate(cr_, x, y); }
void GraphicsContext::scaleBy(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(cr_, radians); }
void GraphicsContext::concat(const AffineTransform& t) {
  // `t` acts on coordinates first, then the transform already in force.
  cairo_matrix_t m = toCairo(t);
  cairo_transform(cr_, &m);
}

AffineTransform GraphicsContext::transform() const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  return fromCairo(m);
}

bool GraphicsContext::yAxisPointsDown() const {
  double dx = 0, dy = 1;
  cairo_user_to_device_distance(cr_, &dx, &dy);
  return dy > 0;
}

void GraphicsContext::setFillColor(const Color& c) { state().fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { state().stroke = c; }
const Color& GraphicsContext::fillColor() const { return state().fill; }
const Color& GraphicsContext::strokeColor() const { return state().stroke; }
// Width, cap, join and miter limit are held by cairo alone, whose save and restore carry them;
// applyStrokeStyle reads them back from there.
void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(0.0, w)); }

void GraphicsContext::setLineCap(LineCap cap) {
  cairo_set_line_cap(cr_, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                          : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join) {
  cairo_set_line_join(cr_, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                           : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setMiterLimit(double limit) { cairo_set_miter_limit(cr_, limit); }

void GraphicsContext::setLineDash(double phase, std::vector<double> lengths) {
  // cairo puts the whole context into an error state for a negative length or for lengths that are
  // all zero, so such lists are emptied, which means a solid line. {4, 2} with phase 1 starts with
  // a dash of 3; {0, 0} draws solid.
  bool usable = !lengths.empty() && std::all_of(lengths.begin(), lengths.end(), [](double l) { return l >= 0; }) &&
                std::any_of(lengths.begin(), lengths.end(), [](double l) { return l > 0; });
  if (!usable) lengths.clear();
  // Kept beside cairo's copy so that applyStrokeStyle can hand the dash to a mask context.
  state().dash = lengths;
  state().dashPhase = phase;
  cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void GraphicsContext::setAlpha(double alpha) { state().alpha = std::clamp(alpha, 0.0, 1.0); }
double GraphicsContext::alpha() const { return state().alpha; }
void GraphicsContext::setBlendMode(BlendMode mode) { state().blend = mode; }
BlendMode GraphicsContext::blendMode() const { return state().blend; }
void GraphicsContext::setInterpolationQuality(InterpolationQuality q) { state().interpolation = q; }

void GraphicsContext::setShadow(std::optional<Shadow> shadow) {
  State& s = state();
  s.shadow = shadow;
  if (shadow) {
    // Converted to device pixels now, so that later transforms leave the shadow where it is. The
    // blur follows only the context's scale, not the transform: a blur of 4 at scale 2 gives a
    // sigma of 4 pixels.
    double dx = shadow->offset.width, dy = shadow->offset.height;
    cairo_user_to_device_distance(cr_, &dx, &dy);
    s.shadowDeviceOffset = {dx, dy};
    s.shadowDeviceSigma = std::max(0.0, shadow->blur) * scale_ / 2;
  }
}

double GraphicsContext::setSource(cairo_t* cr, const Color& color, double alpha) const {
  if (color.pattern) {
    const Image& image = *color.pattern;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, cairoFilter(state().interpolation));
    // Pattern space is device space at the image's own pixel density, so the tiles of every
    // view in one bitmap line up.
    double k = image.size().width > 0 ? image.pixelWidth() / image.size().width : 1;
    // A pattern matrix leads from user space to image pixels. The product applies the current
    // transform first and the density second, so user space drops out and tiles hang on the device
    // origin. An image of 32 pixels for 16 points has k = 2: at scale 2 one device pixel steps one
    // image pixel, at scale 1 it steps two.
    double kh = image.size().height > 0 ? image.pixelHeight() / image.size().height : 1;
    cairo_matrix_t ctm, density, m;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_init_scale(&density, k / scale_, kh / scale_);
    cairo_matrix_multiply(&m, &ctm, &density);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    // The context holds its own reference from cairo_set_source, so the local one is given up.
    cairo_pattern_destroy(pattern);
    // cairo_set_source has no place for an overall alpha, so it goes back to the caller: a pattern
    // alpha of 0.5 under a state alpha of 0.8 returns 0.4.
    return std::clamp(color.alpha, 0.0, 1.0) * alpha;
  }
  // A colour that cannot be converted is used with its components as they are. Its alpha is
  // already multiplied into the source, hence the return of 1.
  Color c = color.converted(space_).value_or(color);
  cairo_set_source_rgba(cr, std::clamp(c.red, 0.0, 1.0), std::clamp(c.green, 0.0, 1.0), std::clamp(c.blue, 0.0, 1.0),
                        std::clamp(c.alpha, 0.0, 1.0) * alpha);
  return 1;
}

// A mask context starts with cairo's defaults, so the line style has to be carried over for the
// shadow to match the stroke. On the context itself it is already in force.
void GraphicsContext::applyStrokeStyle(cairo_t* cr) const {
  if (cr == cr_) return;
  cairo_set_line_width(cr, cairo_get_line_width(cr_));
  cairo_set_line_cap(cr, cairo_get_line_cap(cr_));
  cairo_set_line_join(cr, cairo_get_line_join(cr_));
  cairo_set_miter_limit(cr, cairo_get_miter_limit(cr_));
  cairo_set_dash(cr, state().dash.data(), static_cast<int>(state().dash.size()), state().dashPhase);
}

// Renders the shape's coverage into an alpha mask, blurs it and paints the shadow colour through
// it. The work is in device pixels throughout, and the mask covers only what can show.
void GraphicsContext::drawShadow(Rect userBounds, const Render& render) {
  const State& s = state();
  double sigma = s.shadowDeviceSigma;
  // Nearly all of a Gaussian lies within three sigmas, and two pixels more allow for rounding: a
  // sigma of 4 gives 14.
  double margin = std::ceil(3 * sigma) + 2;
  Rect shape = deviceBounds(transform(), userBounds).insetBy(-margin, -margin);
  // Only the part of the shadow that can land inside the clip is worth computing.
  double cx0, cy0, cx1, cy1;
  // Under the identity transform the clip extents come out in device pixels, the same space as
  // `shape`.
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr_);
  // The clip is moved back by the offset, because a shape at p casts its shadow at p + offset, and
  // widened because ink outside it can blur into it. A clip from x = 0 to 100 with offset 10 and
  // margin 14 reaches from -24 to 104.
  Rect reach = Rect{cx0, cy0, cx1 - cx0, cy1 - cy0}
                   .offsetBy(-s.shadowDeviceOffset.width, -s.shadowDeviceOffset.height)
                   .insetBy(-margin, -margin);
  auto area = shape.intersection(reach);
  if (!area) return;
  // Whole pixels, so that the mask's grid agrees with the device's.
  Rect box = area->integral();
  int w = static_cast<int>(box.width()), h = static_cast<int>(box.height());
  // An oversized mask means no shadow rather than a huge allocation; the product is taken in 64
  // bits so that two large ints cannot overflow.
  if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > Image::kMaxPixels) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* m = cairo_create(mask);
  // Order matters: points pass through the transform added below first, and only then move by the
  // box's origin into the mask.
  cairo_translate(m, -box.minX(), -box.minY());
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  cairo_transform(m, &ctm);
  cairo_set_fill_rule(m, cairo_get_fill_rule(cr_));
  applyStrokeStyle(m);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  // Alpha 1 here, since the state's alpha comes in once with the shadow colour below.
  render(m, true, 1);
  cairo_destroy(m);
  blurAlpha(mask, sigma);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  setSource(cr_, s.shadow->color, s.alpha);
  cairo_set_operator(cr_, cairoOperator(s.blend));
  // The offset enters only here; until now the mask has stood where the shape itself stands.
  cairo_mask_surface(cr_, mask, box.minX() + s.shadowDeviceOffset.width, box.minY() + s.shadowDeviceOffset.height);
  cairo_restore(cr_);
  cairo_surface_destroy(mask);
}

void GraphicsContext::perform(Rect userBounds, const Render& render) {
  // `s` refers into the state stack and is read again after drawShadow has called `render`, so a
  // render must not save or restore this context: growing the stack could leave the reference
  // dangling.
  const State& s = state();
  // At zero alpha nothing is touched, whatever the blend mode.
  if (s.alpha <= 0) return;
  // Goes first so that the drawing lies over its own shadow.
  if (s.shadow && s.shadow->color.alpha > 0 && s.blend != BlendMode::clear) drawShadow(userBounds, render);
  cairo_save(cr_);
  cairo_set_operator(cr_, cairoOperator(s.blend));
  render(cr_, false, s.alpha);
  cairo_restore(cr_);
}

namespace {

// Fills the current path of `cr` with `source`, honouring an alpha that the source could not
// carry itself (a pattern's) through a group.
void fillWithAlpha(cairo_t* cr, double leftover) {
  if (leftover >= 1) {
    cairo_fill(cr);
    return;
  }
  // cairo_fill takes no alpha, so the shape is filled into a group and the group painted with it.
  // The path is set aside to be added again inside the group, and the source is referenced so that
  // it outlives being replaced by the group.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  cairo_pattern_t* source = cairo_pattern_reference(cairo_get_source(cr));
  cairo_push_group(cr);
  // The group starts empty, and the blend mode belongs to the final paint. With destinationIn
  // here, for instance, nothing would be left in the group to paint.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source(cr, source);
  cairo_append_path(cr, path);
  cairo_fill(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, leftover);
  cairo_pattern_destroy(source);
  cairo_path_destroy(path);
}

}  // namespace

void GraphicsContext::fill(const Path& path, FillRule rule) {
  if (path.isEmpty()) return;
  cairo_fill_rule_t fr = rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
  perform(path.bounds(), [&](cairo_t* cr, bool mask, double alpha) {
    cairo_set_fill_rule(cr, fr);
    // For the mask the black source stays and counts in full, so a half-transparent fill casts as
    // dense a shadow as an opaque one.
    double leftover = mask ? 1 : setSource(cr, state().fill, alpha);
    detail::appendPath(cr, path);
    fillWithAlpha(cr, leftover);
  });
}

void GraphicsContext::stroke(const Path& path) {
  if (path.isEmpty()) return;
  double w = cairo_get_line_width(cr_);
  // Grown because a stroke reaches outside its path. The bounds only size the shadow's mask; the
  // stroke itself is not cut to them.
  perform(path.bounds().insetBy(-w, -w), [&](cairo_t* cr, bool mask, double alpha) {
    applyStrokeStyle(cr);
    double leftover = mask ? 1 : setSource(cr, state().stroke, alpha);
    detail::appendPath(cr, path);
    if (leftover >= 1) {
      cairo_stroke(cr);
    } else {
      cairo_push_group(cr);
      cairo_stroke(cr);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, leftover);
    }
  });
}

void GraphicsContext::fillRect(Rect r) { fill(Path::rect(r)); }
void GraphicsContext::strokeRect(Rect r) { stroke(Path::rect(r)); }

void GraphicsContext::clearRect(Rect r) {
  // Straight to cairo instead of through perform, so alpha, shadow and blend mode have no say; the
  // clip still holds.
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  Rect s = r.standardized();
  cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void GraphicsContext::fillAll() {
  Rect bounds = clipBounds();
  perform(bounds, [&](cairo_t* cr, bool mask, double alpha) {
    double leftover = mask ? 1 : setSource(cr, state().fill, alpha);
    // Painting would fill the mask including its blur margin; the rectangle keeps the shadow to
    // the shape of the clip's bounds.
    if (mask) {
      cairo_rectangle(cr, bounds.minX(), bounds.minY(), bounds.width(), bounds.height());
      cairo_fill(cr);
    } else {
      cairo_paint_with_alpha(cr, leftover);
    }
  });
}

void GraphicsContext::clip(const Path& path, FillRule rule) {
  // The rule counts at the moment of clipping, and winding is put back afterwards. The remembered
  // `clipRects` are not narrowed by this, so they may cover more than the real clip, never less;
  // the queries below rely on that.
  cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  detail::appendPath(cr_, path);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void GraphicsContext::clipToRect(Rect r) { clip(Path::rect(r)); }

void GraphicsContext::clipToMask(const Image& mask, Rect r) {
  // The transform is changed only to read off where the mask lies and is then put back, so the
  // caller's user space stays as it was.
  cairo_save(cr_);
  placeUpright(cr_, r, mask.pixelWidth(), mask.pixelHeight());
  cairo_matrix_t placement;
  cairo_get_matrix(cr_, &placement);
  cairo_restore(cr_);
  // From here drawing lands in the group, and finishMasks lets it through the mask. A second mask
  // in the same state nests inside the first, so the two multiply.
  cairo_push_group(cr_);
  state().maskImages.emplace_back(mask, fromCairo(placement));
  ++state().masks;
}

Rect GraphicsContext::clipBounds() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return {x0, y0, x1 - x0, y1 - y0};
}

void GraphicsContext::clipToRects(std::span<const Rect> rects) {
  AffineTransform t = transform();
  // Null means that clipToRects was never used, while an empty list means that everything is
  // clipped away. The pointer stays valid through the loop because the state's list is replaced
  // only at the end.
  const std::vector<Rect>* earlier = state().clipRects.get();
  auto boxes = std::make_shared<std::vector<Rect>>();
  cairo_new_path(cr_);
  for (const Rect& given : rects) {
    Rect r = given.standardized();
    if (r.isEmpty()) continue;
    // All of one direction, so that the winding rule makes their union.
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    // Remembered in device pixels, so that later transforms do not matter. For a rotated rectangle
    // this is its bounding box, larger than what is really clipped.
    Rect box = deviceBounds(t, r);
    if (!earlier) {
      boxes->push_back(box);
      continue;
    }
    // Two unions intersect pair by pair: earlier A and B with a new C leave C∩A and C∩B, and pairs
    // that miss each other drop out.
    for (const Rect& e : *earlier) {
      if (auto both = box.intersection(e)) boxes->push_back(*both);
    }
  }
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  // An empty path clips everything away, as a union of no rectangles should.
  cairo_clip(cr_);
  state().clipRects = std::move(boxes);
}

bool GraphicsContext::clipIntersects(Rect r) const {
  r = r.standardized();
  Rect bounds = clipBounds();
  // The bounds are asked as well as the boxes, because a later path clip narrows the former and
  // not the latter.
  if (bounds.isEmpty() || !bounds.intersects(r)) return false;
  const std::vector<Rect>* boxes = state().clipRects.get();
  if (!boxes) return true;
  // Bounding boxes can only be too large, so a rotation makes the answer lean towards true, which
  // costs the caller some drawing but loses none.
  Rect box = deviceBounds(transform(), r);
  return std::ranges::any_of(*boxes, [&](const Rect& b) { return b.intersects(box); });
}

bool GraphicsContext::clipLiesInside(Rect r, double radius, CornerCurve curve, double margin) const {
  return clipInside(std::nullopt, r, radius, curve, margin);
}

bool GraphicsContext::clipMeetsOnlyInside(Rect within, Rect r, double radius, CornerCurve curve, double margin) const {
  return clipInside(within, r, radius, curve, margin);
}

bool GraphicsContext::opaqueFillReplacesClip(Rect r, double radius, CornerCurve curve) const {
  const State& s = state();
  // Whether the fill colour is opaque is not asked here; the caller has to know that.
  if (s.alpha < 1 || (s.blend != BlendMode::normal && s.blend != BlendMode::copy)) return false;
  // cairo lists the clip as rectangles only while it is a region of whole device pixels.
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr_);
  // cairo reports an error status for a clip it cannot list as rectangles, and an empty clip has
  // none; both answer false. The list is destroyed in either case.
  bool whole = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles > 0;
  cairo_rectangle_list_destroy(list);
  // Whole pixels inside a rectangle are wholly covered by it; a curve is flattened for filling,
  // so a pixel is kept to spare along it.
  return whole && clipLiesInside(r, radius, curve, radius > 0 ? 1 : 0);
}

bool GraphicsContext::clipInside(std::optional<Rect> within, Rect r, double radius, CornerCurve curve, double margin) const {
  r = r.standardized();
  if (r.isEmpty()) return false;
  // The clip's own rectangles where it has them, else its bounds; each lies inside the shape,
  // which is convex, when its four corners do.
  Rect single;
  std::span<const Rect> boxes;
  // These may be larger than the real clip, which can turn a true answer into false but not the
  // reverse.
  if (const std::vector<Rect>* own = state().clipRects.get()) {
    boxes = *own;
  } else {
    double x0, y0, x1, y1;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    cairo_restore(cr_);
    single = {x0, y0, x1 - x0, y1 - y0};
    boxes = std::span<const Rect>(&single, 1);
  }
  // Off the corners the shape is its rectangle; only a point in a corner's square, where the
  // outline bends, is asked of the outline itself.
  radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  // How far from a corner the outline is taken to bend: radius 10 gives 15.3 along each edge for a
  // continuous corner and 10 otherwise, but not more than half the shorter side.
  double bend = curve == CornerCurve::continuous ? radius * 1.52866483 : radius;
  bend = std::min(bend, std::min(r.width(), r.height()) / 2);
  bool pathSet = false;
  // Tests one device point against the shape in user space, cheapest check first. With r = (0, 0,
  // 100, 50) and a circular radius of 10, (5, 25) passes at once, being near only one edge; (3, 3)
  // is 9.9 from the corner's centre and passes the outline, while (1, 1) is 12.7 away and fails.
  auto inside = [&](Point device) {
    double x = device.x, y = device.y;
    cairo_device_to_user(cr_, &x, &y);
    if (x < r.minX() || x > r.maxX() || y < r.minY() || y > r.maxY()) return false;
    bool nearX = x < r.minX() + bend || x > r.maxX() - bend;
    bool nearY = y < r.minY() + bend || y > r.maxY() - bend;
    if (!nearX || !nearY) return true;
    // The outline is built at most once, and only if some point falls into a corner's square.
    if (!pathSet) {
      cairo_new_path(cr_);
      detail::appendPath(cr_, Path::roundedRect(r, radius, curve));
      pathSet = true;
    }
    return static_cast<bool>(cairo_in_fill(cr_, x, y));
  };
  cairo_save(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  // Stays true when no box is examined: the list is empty, or nothing of the clip reaches into
  // `within`.
  bool all = true;
  std::optional<Rect> reach;
  if (within) reach = deviceBounds(transform(), within->standardized()).insetBy(-margin, -margin);
  for (const Rect& b : boxes) {
    if (reach && !reach->intersects(b)) continue;
    // Growing the box asks the shape to hold it with `margin` device pixels to spare.
    Rect m = b.insetBy(-margin, -margin);
    all = inside({m.minX(), m.minY()}) && inside({m.maxX(), m.minY()}) && inside({m.minX(), m.maxY()}) &&
          inside({m.maxX(), m.maxY()});
    if (!all) break;
  }
  // cairo_save does not cover the current path, so the outline has to be removed by hand or it
  // would join the next path drawn.
  cairo_new_path(cr_);
  cairo_restore(cr_);
  return all;
}

void GraphicsContext::drawImage(const Image& image, Rect r, double fraction) {
  r = r.standardized();
  if (r.isEmpty() || fraction <= 0) return;
  // The mask flag is ignored: the image is its own source both times, so its transparent parts
  // cast no shadow and `fraction` thins the shadow too.
  perform(r, [&](cairo_t* cr, bool, double alpha) {
    cairo_save(cr);
    // Clipped before placeUpright changes user space, and needed because the padded source below
    // would otherwise paint the entire clip.
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_clip(cr);
    placeUpright(cr, r, image.pixelWidth(), image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    // Padding keeps an enlarged image's edges from blending with transparency around it.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), cairoFilter(state().interpolation));
    cairo_paint_with_alpha(cr, std::min(1.0, fraction) * alpha);
    cairo_restore(cr);
  });
}

void GraphicsContext::drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end) {
  if (stops.empty()) return;
  perform(clipBounds(), [&](cairo_t* cr, bool mask, double alpha) {
    // The mask is painted solid, so the transparency of the stops does not thin the shadow.
    if (mask) {
      cairo_paint(cr);
      return;
    }
    cairo_pattern_t* g = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const auto& stop : stops) {
      // A stop that cannot be converted turns transparent. The state's alpha goes into the stops,
      // so no group is needed. Stops at one location keep their given order and make a hard edge.
      Color c = stop.color.converted(space_).value_or(Color::clear());
      cairo_pattern_add_color_stop_rgba(g, std::clamp(stop.location, 0.0, 1.0), c.red, c.green, c.blue,
                                        c.alpha * alpha);
    }
    cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
  });
}

namespace {

// Shared by the stroked and the radial gradient. The colours must already be in the context's
// space when cairo gets them, since it blends between the numbers it is given.
void addStops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops, ColorSpace space, double alpha) {
  for (const auto& stop : stops) {
    Color c = stop.color.converted(space).value_or(Color::clear());
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), c.red, c.green, c.blue,
                                      c.alpha * alpha);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

}  // namespace

void GraphicsContext::strokeLinearGradient(const Path& path, const std::vector<GradientStop>& stops, Point start,
                                           Point end) {
  if (path.isEmpty() || stops.empty()) return;
  double w = cairo_get_line_width(cr_);
  perform(path.bounds().insetBy(-w, -w), [&](cairo_t* cr, bool mask, double alpha) {
    applyStrokeStyle(cr);
    // Added before the branch, as the shadow's mask strokes the same path, only in black.
    detail::appendPath(cr, path);
    if (mask) {
      cairo_stroke(cr);
      return;
    }
    cairo_pattern_t* g = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(g, stops, space_, alpha);
    cairo_set_source(cr, g);
    cairo_stroke(cr);
    cairo_pattern_destroy(g);
  });
}

void GraphicsContext::drawRadialGradient(const std::vector<GradientStop>& stops, Point startCenter,
                                         double startRadius, Point endCenter, double endRadius) {
  if (stops.empty()) return;
  perform(clipBounds(), [&](cairo_t* cr, bool mask, double alpha) {
    if (mask) {
      cairo_paint(cr);
      return;
    }
    // Negative radii count as 0, a point.
    cairo_pattern_t* g = cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(startRadius, 0.0),
                                                     endCenter.x, endCenter.y, std::max(endRadius, 0.0));
    addStops(g, stops, space_, alpha);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
  });
}

}  // namespace platform
