#include "platform/ui/HeadlessDisplay.h"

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

// Background, shadow and clip of a layer's own rectangle; the caller restores.
void beginLayer(GraphicsContext& c, const LayerState& s, Rect r) {
  if (s.opacity < 1) c.setAlpha(c.alpha() * std::max(0.0, s.opacity));
  bool hasShadow = s.shadowOpacity > 0 && (s.backgroundColor || s.shadowPath);
  if (hasShadow) {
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
  LayerState s = layer.presentation();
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
  beginLayer(c, s, r);
  c.save();
  if (s.masksToBounds) c.clip(visibleShapeOf(c, s, r));
  const_cast<Layer&>(layer).drawInContext(c);
  drawSublayers(c, layer);
  c.restore();
  endLayer(c, s, r);
  c.restore();
  const_cast<Layer&>(layer).displayed();
}

void drawView(GraphicsContext& c, View& view) {
  if (view.isHidden()) return;
  c.save();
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
  // Where the layer shows: the view's bounds at the size the layer presents.
  Rect shownBounds{b.origin, f.size};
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
      s = layer->presentation();
      if (s->hidden || s->opacity <= 0) return;
      if (!outside) {
        beginLayer(c, *s, shownBounds);
      } else if (s->opacity < 1) {
        c.setAlpha(c.alpha() * std::max(0.0, s->opacity));  // its subviews still fade with it
      }
    }
    bool clips = (s && s->masksToBounds) || view.clipsToBounds();
    if (outside && clips) {
      view.setNeedsDisplay(false);
      return;
    }
    c.save();
    if (s && s->masksToBounds) c.clip(visibleShapeOf(c, *s, shownBounds));
    if (view.clipsToBounds()) c.clipToRect(shownBounds);
    if (!outside) view.draw(c, b);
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

void drawWindow(GraphicsContext& c, Window& window) {
  Rect frame = window.frame();
  window.effectiveAppearance()->performAsCurrent([&] {
    Rect whole{0, 0, frame.width(), frame.height()};
    if (window.isOpaque()) {
      c.setFillColor(DynamicColor::windowBackground().resolved());
      c.fillRect(whole);
    }
    if (auto* content = window.contentView()) drawView(c, *content);
    if (window.styleMask() & WindowStyle::titled) {
      Rect content = window.contentRectForFrameRect(frame);
      double barTop = frame.height();
      double barBottom = content.height() < frame.height() ? content.height() : frame.height() - Window::titleBarHeight;
      if (content.height() < frame.height()) {
        c.setFillColor(DynamicColor::windowBackground().resolved());
        c.fillRect({0, barBottom, frame.width(), barTop - barBottom});
      }
      // The three window buttons, coloured in the key window and grey elsewhere.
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
