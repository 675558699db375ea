#include "platform/ui/HeadlessDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/Path.h"
#include "platform/ui/Application.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::HeadlessDisplay {

namespace {

// The layer drawWindow shows at another opacity than its own, while it draws.
struct OpacityInPlace {
  const Layer* layer = nullptr;
  double opacity = 1;
};
OpacityInPlace opacityInPlace;

LayerState presented(const Layer& layer) {
  LayerState s = layer.presentation();
  if (&layer == opacityInPlace.layer) s.opacity = opacityInPlace.opacity;
  return s;
}

Path shapeOf(const LayerState& s, Rect r) {
  if (s.cornerRadius > 0) return Path::roundedRect(r, s.cornerRadius, s.cornerCurve);
  return Path::rect(r);
}

// Whether the layer's rounded corners can matter to what this drawing shows: a frame that draws
// a few places inside the panel again meets none of its corners, and a rectangle then fills and
// clips the same pixels as the rounded outline does, for much less.
bool cornersShow(const GraphicsContext& c, const LayerState& s, Rect r) {
  return s.cornerRadius > 0 && !c.clipMeetsOnlyInside(r, r, s.cornerRadius, s.cornerCurve);
}

// The layer's outline for its background and its clip, as far as this drawing can tell.
Path visibleShapeOf(const GraphicsContext& c, const LayerState& s, Rect r) {
  return cornersShow(c, s, r) ? Path::roundedRect(r, s.cornerRadius, s.cornerCurve) : Path::rect(r);
}

void applyOpacity(GraphicsContext& c, const LayerState& s) {
  if (s.opacity < 1) c.setAlpha(c.alpha() * std::max(0.0, s.opacity));
}

bool hasShadow(const LayerState& s) { return s.shadowOpacity > 0 && (s.backgroundColor || s.shadowPath); }

// Whether paintLayer draws anything at all.
bool paintsLayer(const LayerState& s) {
  return hasShadow(s) || (s.backgroundColor && s.backgroundColor->alpha > 0) || s.contents;
}

// Shadow, background and contents of a layer's own rectangle, after its opacity is applied.
void paintLayer(GraphicsContext& c, const LayerState& s, Rect r) {
  if (hasShadow(s)) {
    c.save();
    c.setShadow(Shadow{s.shadowOffset, s.shadowRadius * 2, s.shadowColor.withAlpha(s.shadowColor.alpha * s.shadowOpacity)});
    c.setFillColor(s.backgroundColor.value_or(Color::black()));
    c.fill(s.shadowPath ? *s.shadowPath : shapeOf(s, r));
    c.restore();
  }
  if (s.backgroundColor && s.backgroundColor->alpha > 0) {
    c.setFillColor(*s.backgroundColor);
    c.fill(visibleShapeOf(c, s, r));
  }
  if (s.contents) c.drawImage(*s.contents, r);
}

// Whether clipping to the layer's outline (when `clips`) leaves the clip as it is: then what is
// drawn inside meets the clip alone, and a soft edge of the outline cannot cut into it.
bool clipCutsNothing(const GraphicsContext& c, bool clips, const LayerState& s, Rect r) {
  if (!clips) return true;
  return s.cornerRadius > 0 ? c.clipLiesInside(r, s.cornerRadius, s.cornerCurve, 1)
                            : c.clipLiesInside(r, 0, CornerCurve::circular, 0);
}

// Whether a colour paints over everything it fills.
bool paintsOpaquely(const Color& color) {
  return color.alpha >= 1 && (!color.pattern || color.pattern->isOpaque());
}

// Whether drawing the layer (the context in its superlayer's space, as drawLayer finds it) fills
// every pixel the clip lets through with its opaque background.
bool layerReplacesClip(const GraphicsContext& c, const Layer& layer) {
  // An animation moves its presentation between this question and the drawing.
  if (layer.isAnimating()) return false;
  LayerState s = layer.presentation();
  if (s.hidden || s.opacity < 1 || !s.transform.isIdentity()) return false;
  if (!s.backgroundColor || !paintsOpaquely(*s.backgroundColor)) return false;
  return c.opaqueFillReplacesClip(s.frame(), s.cornerRadius, s.cornerCurve);
}

// Whether one of the layer's sublayers replaces every pixel the clip lets through inside it
// (the context in the layer's space, its opacity applied): then its own shadow, background and
// contents, drawn before them, cannot show.
bool sublayersCover(const GraphicsContext& c, const Layer& layer, const LayerState& s, Rect r) {
  if (layer.sublayers().empty() || !paintsLayer(s) || !clipCutsNothing(c, s.masksToBounds, s, r)) return false;
  return std::ranges::any_of(layer.sublayers(), [&](const auto& sub) { return layerReplacesClip(c, *sub); });
}

void endLayer(GraphicsContext& c, const LayerState& s, Rect r) {
  if (s.borderWidth > 0 && s.borderColor) {
    c.setStrokeColor(*s.borderColor);
    c.setLineWidth(s.borderWidth);
    // The border lies along the edge: a clip inside what it leaves free cannot show any of it.
    double free = s.borderWidth + 0.5;
    if (c.clipMeetsOnlyInside(r, r.insetBy(free, free), std::max(0.0, s.cornerRadius - free), s.cornerCurve)) return;
    double inset = s.borderWidth / 2;
    Rect in = r.insetBy(inset, inset);
    c.stroke(s.cornerRadius > 0 ? Path::roundedRect(in, std::max(0.0, s.cornerRadius - inset), s.cornerCurve)
                                : Path::rect(in));
  }
}

void drawSublayers(GraphicsContext& c, const Layer& layer) {
  for (const auto& sub : layer.sublayers()) drawLayer(c, *sub);
}

void drawFocusRing(GraphicsContext& c, View& view) {
  Window* w = view.window();
  if (!w || !w->isKeyWindow() || w->firstResponder() != &view) return;
  if (view.focusRingType() == View::FocusRingType::none) return;
  Rect mask = view.focusRingMaskBounds();
  if (mask.isEmpty()) return;
  // The ring hugs the mask from outside, in the keyboard-focus colour.
  c.save();
  c.setStrokeColor(DynamicColor::controlAccent().resolved().withAlpha(0.5));
  c.setLineWidth(3);
  c.stroke(Path::roundedRect(mask.insetBy(-1.5, -1.5), 9.5, CornerCurve::continuous));
  c.restore();
}

}  // namespace

void drawLayer(GraphicsContext& c, const Layer& layer) {
  LayerState s = presented(layer);
  if (s.hidden || s.opacity <= 0) return;
  c.save();
  Rect frame = s.frame();
  // Into the layer's space: position, transform about the anchor point, then bounds.
  c.translate(s.position.x, s.position.y);
  if (!s.transform.isIdentity()) c.concat(s.transform);
  c.translate(-s.anchorPoint.x * frame.width(), -s.anchorPoint.y * frame.height());
  if (layer.isGeometryFlipped()) {
    c.translate(0, frame.height());
    c.scaleBy(1, -1);
  }
  c.translate(-s.bounds.minX(), -s.bounds.minY());
  Rect r = s.bounds;
  applyOpacity(c, s);
  if (!sublayersCover(c, layer, s, r)) paintLayer(c, s, r);
  c.save();
  if (s.masksToBounds) c.clip(visibleShapeOf(c, s, r));
  // Its own drawing leaves no state behind for the sublayers: what they cover was judged by
  // the clip they are drawn in.
  c.save();
  const_cast<Layer&>(layer).drawInContext(c);
  c.restore();
  drawSublayers(c, layer);
  c.restore();
  endLayer(c, s, r);
  c.restore();
  const_cast<Layer&>(layer).displayed();
}

namespace {

// Into the view's own space from its superview's, as the view is presented; returns where its
// layer shows (its bounds at the size the layer presents). The caller saves and restores.
Rect placeView(GraphicsContext& c, View& view) {
  Rect f = view.frame(), b = view.bounds();
  if (auto* layer = view.layer()) {
    LayerState s = layer->presentation();
    // A layer animated apart from its view (moved or resized on the media clock) carries the
    // view along: the layer's background, border and clip take the presented rectangle, and the
    // view's own drawing keeps its size, pinned to the corner its coordinates start from.
    Rect shown = s.frame(), model = layer->model().frame();
    if (shown != model) {
      f = {f.minX() + shown.minX() - model.minX(), f.minY() + shown.minY() - model.minY(), shown.width(), shown.height()};
    }
    // A view's layer transform turns the view about its anchor point, as a layer's does.
    if (!s.transform.isIdentity()) {
      double ax = f.minX() + s.anchorPoint.x * f.width(), ay = f.minY() + s.anchorPoint.y * f.height();
      c.translate(ax, ay);
      c.concat(s.transform);
      c.translate(-ax, -ay);
    }
  }
  c.translate(f.minX(), f.minY());
  bool flipDiffers = view.superview() ? view.superview()->isFlipped() != view.isFlipped() : view.isFlipped();
  if (flipDiffers) {
    c.translate(0, f.height());
    c.scaleBy(1, -1);
  }
  c.translate(-b.minX(), -b.minY());
  return {b.origin, f.size};
}

bool viewReplacesClip(GraphicsContext& c, View& view);

// Whether something the view draws over its own background (a sublayer or a subview) replaces
// every pixel the clip lets through: then its shadow, background and contents cannot show. The
// context is in the view's space with its opacity applied; `s` is its layer's state.
bool coveredInside(GraphicsContext& c, View& view, const std::optional<LayerState>& s, Rect shown) {
  auto* layer = view.layer();
  if ((!layer || layer->sublayers().empty()) && view.subviews().empty()) return false;
  if (s && !clipCutsNothing(c, s->masksToBounds, *s, shown)) return false;
  if (view.clipsToBounds() && !c.clipLiesInside(shown, 0, CornerCurve::circular, 0)) return false;
  if (layer && std::ranges::any_of(layer->sublayers(), [&](const auto& sub) { return layerReplacesClip(c, *sub); })) {
    return true;
  }
  return std::ranges::any_of(view.subviews(), [&](const ViewRef& sub) { return viewReplacesClip(c, *sub); });
}

// Whether drawing the view (the context in its superview's space) replaces every pixel the clip
// lets through with opaque paint, so that nothing drawn there before it can show.
bool viewReplacesClip(GraphicsContext& c, View& view) {
  if (view.isHidden()) return false;
  std::optional<LayerState> s;
  if (auto* layer = view.layer()) {
    if (layer->isAnimating()) return false;
    s = layer->presentation();
    if (s->hidden || s->opacity < 1) return false;
  }
  c.save();
  Rect shown = placeView(c, view);
  // Only a view round the whole clip is asked further: what covers it lies mostly inside.
  bool replaces = c.clipLiesInside(shown, 0, CornerCurve::circular, 0);
  if (replaces) {
    replaces = (s && s->backgroundColor && paintsOpaquely(*s->backgroundColor) &&
                c.opaqueFillReplacesClip(shown, s->cornerRadius, s->cornerCurve)) ||
               coveredInside(c, view, s, shown);
  }
  c.restore();
  return replaces;
}

}  // namespace

void drawView(GraphicsContext& c, View& view) {
  if (view.isHidden()) return;
  c.save();
  Rect b = view.bounds();
  Rect shownBounds = placeView(c, view);
  // A view that lies wholly outside the part of the window being drawn again (the damage a
  // frame clips to) draws nothing that could show: its own drawing, text layout included, is
  // left out, and so is everything it clips. Its reach is the one its damage covers.
  bool outside = false;
  {
    double outset = 4;
    if (auto* layer = view.layer()) {
      LayerState s = layer->presentation();
      if (s.shadowOpacity > 0) {
        outset = std::max(outset, s.shadowRadius * 2 + std::max(std::abs(s.shadowOffset.width), std::abs(s.shadowOffset.height)));
      }
    }
    outside = !c.clipIntersects(shownBounds.insetBy(-outset, -outset));
  }
  view.performWithEffectiveAppearance([&] {
    std::optional<LayerState> s;
    if (auto* layer = view.layer()) {
      s = presented(*layer);
      if (s->hidden || s->opacity <= 0) return;
      applyOpacity(c, *s);  // its subviews fade with it, shown or not
      if (!outside && paintsLayer(*s) && !coveredInside(c, view, s, shownBounds)) paintLayer(c, *s, shownBounds);
    }
    bool clips = (s && s->masksToBounds) || view.clipsToBounds();
    if (outside && clips) {
      view.setNeedsDisplay(false);
      return;
    }
    c.save();
    if (s && s->masksToBounds) c.clip(visibleShapeOf(c, *s, shownBounds));
    if (view.clipsToBounds()) c.clipToRect(shownBounds);
    if (!outside) {
      // Its own drawing leaves no state behind for its sublayers and subviews: what they cover
      // was judged by the clip they are drawn in.
      c.save();
      view.draw(c, b);
      c.restore();
    }
    view.setNeedsDisplay(false);
    if (auto* layer = view.layer()) drawSublayers(c, *layer);
    for (auto& sub : std::vector<ViewRef>(view.subviews())) drawView(c, *sub);
    c.restore();
    if (s && !outside) endLayer(c, *s, shownBounds);
    if (!outside) drawFocusRing(c, view);
  });
  c.restore();
}

std::optional<Image> snapshot(Window& window) { return snapshot(window, window.backingScaleFactor()); }

std::optional<Image> snapshot(Window& window, double scale) {
  AnimationDriver::advanceAnimations();
  window.layoutIfNeeded();
  Rect frame = window.frame();
  auto bitmap = BitmapContext::make(Size{frame.width(), frame.height()}, scale, Origin::bottomLeft);
  if (!bitmap) return std::nullopt;
  drawWindow(bitmap->context(), window);
  return bitmap->makeImage();
}

bool replacesClip(GraphicsContext& c, Window& window) {
  bool replaces = false;
  window.effectiveAppearance()->performAsCurrent([&] {
    Rect frame = window.frame();
    if (window.isOpaque() && paintsOpaquely(DynamicColor::windowBackground().resolved())) {
      replaces = c.opaqueFillReplacesClip({0, 0, frame.width(), frame.height()}, 0, CornerCurve::circular);
    }
    if (!replaces && window.contentView()) replaces = viewReplacesClip(c, *window.contentView());
  });
  return replaces;
}

void drawWindow(GraphicsContext& c, Window& window) {
  Rect frame = window.frame();
  window.effectiveAppearance()->performAsCurrent([&] {
    Rect whole{0, 0, frame.width(), frame.height()};
    if (window.isOpaque()) {
      c.setFillColor(DynamicColor::windowBackground().resolved());
      c.fillRect(whole);
    }
    if (auto* content = window.contentView()) drawView(c, *content);
    if (window.drawsOwnTitleBar()) {
      Rect content = window.contentRectForFrameRect(frame);
      double barTop = frame.height();
      double barBottom = content.height() < frame.height() ? content.height() : frame.height() - Window::titleBarHeight;
      if (content.height() < frame.height()) {
        c.setFillColor(DynamicColor::windowBackground().resolved());
        c.fillRect({0, barBottom, frame.width(), barTop - barBottom});
      }
      // The three window buttons, coloured in the key window and grey elsewhere; a sheet, which
      // belongs to its window, has none.
      if (window.sheetParent()) return;
      const Color colours[3] = {Color::rgb255(255, 95, 87), Color::rgb255(254, 188, 46), Color::rgb255(40, 200, 64)};
      bool key = window.isKeyWindow();
      unsigned style = window.styleMask();
      double y = barTop - Window::titleBarHeight / 2;
      for (int i = 0; i < 3; ++i) {
        bool present = i == 0 ? (style & WindowStyle::closable) : i == 1 ? (style & WindowStyle::miniaturizable)
                                                                         : (style & WindowStyle::resizable);
        c.setFillColor(key && present ? colours[i] : DynamicColor::quaternaryLabel().resolved());
        c.fill(Path::ellipse({14 + 20.0 * i, y - 6, 12, 12}));
      }
    }
  });
}

void drawWindow(GraphicsContext& c, Window& window, const Layer& layer, double opacity) {
  OpacityInPlace saved = opacityInPlace;
  opacityInPlace = {&layer, opacity};
  drawWindow(c, window);
  opacityInPlace = saved;
}

std::expected<void, Image::EncodeError> writePNG(Window& window, const std::filesystem::path& path) {
  auto image = snapshot(window);
  if (!image) return std::unexpected(Image::EncodeError::failed);
  return image->writePNG(path);
}

std::optional<std::filesystem::path> writeArtifact(Window& window, std::string_view name) {
  const char* folder = std::getenv("KIVO_ARTIFACTS");
  if (!folder || !*folder) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto path = std::filesystem::path(folder) / (std::string(name) + ".png");
  if (!writePNG(window, path)) return std::nullopt;
  return path;
}

}  // namespace platform::HeadlessDisplay
