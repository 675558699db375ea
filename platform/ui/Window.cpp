#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <optional>

#include "platform/ui/Application.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/HoverTracking.h"
#include "platform/ui/TextView.h"
#include "platform/ui/DisplayServer.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {
thread_local std::vector<AnimationContext*> groupStack;
// Frame animations are told apart by a number no other window's animation ever had, so that a
// step outliving its window can never move another window made at the same address.
std::uint64_t nextFrameAnimation = 0;
}

Window::Window(Rect contentRect, unsigned styleMask)
    : styleMask_(styleMask),
      backingScale_(displayOptions().hasMainScreen ? displayOptions().mainScreenScale : 2) {
  frame_ = frameRectForContentRect(contentRect);
  setContentView(std::make_shared<View>(Rect{0, 0, contentRect.width(), contentRect.height()}));
  Application::shared().registerWindow(this);
}

Window::~Window() {
  // A sheet left attached goes with its window, unanswered.
  if (sheet_) {
    sheet_->sheetParent_.reset();
    sheet_->orderOut();
    sheet_.reset();
  }
  endWeakHandles();
  if (attached_) detachFromDisplay();
  Application::shared().unregisterWindow(this);
  if (contentView_) contentView_->setWindowRecursively(nullptr);
}

void Window::setStyleMask(unsigned mask) {
  Rect content = contentRectForFrameRect(frame_);
  styleMask_ = mask;
  // The frame stays; the content area grows under the title bar or gives it room again.
  (void)content;
  if (contentView_) {
    Rect c = contentRectForFrameRect(frame_);
    contentView_->setFrame({0, 0, c.width(), c.height()});
  }
  if (attached_) Application::shared().displayServer().updateStyle(*this);
}

void Window::setTitle(std::string title) {
  title_ = std::move(title);
  if (attached_) Application::shared().displayServer().setTitle(*this, title_);
}

void Window::setLevel(int level) {
  if (level == level_) return;
  level_ = level;
  if (attached_) Application::shared().displayServer().setLevel(*this, level_);
}

void Window::setCollectionBehavior(unsigned behavior) {
  collection_ = behavior;
  if (attached_) Application::shared().displayServer().updateStyle(*this);
}

void Window::setOpaque(bool on) {
  opaque_ = on;
  if (attached_) Application::shared().displayServer().updateStyle(*this);
}

void Window::setHasShadow(bool on) {
  hasShadow_ = on;
  if (attached_) Application::shared().displayServer().updateStyle(*this);
}

void Window::setShadowMargins(EdgeInsets margins) {
  if (margins == shadowMargins_) return;
  shadowMargins_ = margins;
  if (attached_) Application::shared().displayServer().setShadowMargins(*this);
}

void Window::setIgnoresMouseEvents(bool on) {
  ignoresMouseEvents_ = on;
  if (attached_) Application::shared().displayServer().setIgnoresMouseEvents(*this, on);
}

void Window::attachToDisplay() {
  if (attached_) return;
  attached_ = true;
  auto& server = Application::shared().displayServer();
  server.attach(*this);
  if (visible_) server.orderFront(*this);
  if (isKeyWindow()) server.makeKey(*this);
  displayDidExpose();
}

void Window::detachFromDisplay() {
  if (!attached_) return;
  attached_ = false;
  framePending_ = false;
  backing_.reset();
  Application::shared().displayServer().detach(*this);
}

void Window::setViewsNeedDisplay(bool on) {
  viewsNeedDisplay_ = on;
  if (on) scheduleFrame();
}

void Window::setNeedsDisplayInRect(Rect rect) {
  if (rect.isEmpty()) return;
  damage_.push_back(rect);
  scheduleFrame();
}

void Window::setViewsNeedLayout(bool on) {
  viewsNeedLayout_ = on;
  if (on) scheduleFrame();
}

void Window::scheduleFrame() {
  if (framePending_ || inFrame_ || !visible_ || !attached_) return;
  framePending_ = true;
  Application::shared().displayServer().requestFrame(*this, [this](double) {
    framePending_ = false;
    displayFrame();
  });
}

namespace {
// Rectangles of views that still need display after layout (views new to the window, views
// that asked during layout), in window points.
void collectDirty(View& view, std::vector<Rect>& out) {
  if (view.isHidden()) return;
  if (view.needsDisplay()) {
    out.push_back(view.visualRectInWindow());
    return;  // its subviews lie inside what it covers
  }
  for (auto& sub : view.subviews()) collectDirty(*sub, out);
}

bool layerTreeAnimates(const Layer& layer) {
  if (layer.isAnimating()) return true;
  for (auto& sub : layer.sublayers()) {
    if (layerTreeAnimates(*sub)) return true;
  }
  return false;
}

bool viewTreeAnimates(const View& view) {
  if (view.isHidden()) return false;
  if (auto* layer = view.layer(); layer && layerTreeAnimates(*layer)) return true;
  for (auto& sub : view.subviews()) {
    if (viewTreeAnimates(*sub)) return true;
  }
  return false;
}

// What a frame draws again: the damage as a few rectangles in whole device pixels, so that the
// clip has no soft edge that would leave a seam (at fractional scales too). Places that overlap
// or lie a few points apart become one rectangle (the rows of a list, a caret in its field)
// where the rectangle round them adds little to them; others stay apart, so that what lies
// between or beside them (the panel's borders, shadow and grain) is not drawn again. Of many
// places left after that, those nearest become one until a few are left.
std::vector<Rect> damageRegion(const std::vector<Rect>& damage, Rect whole, double scale) {
  constexpr double nearlyTouching = 4;
  // The rectangle round two places draws at most a fifth more than the two do (and a strip of
  // the nearly-touching width along them).
  auto addsLittle = [](const Rect& a, const Rect& b) {
    auto area = [](const Rect& r) { return r.width() * r.height(); };
    double common = a.intersection(b).transform(area).value_or(0);
    Rect round = a.unionWith(b);
    double slack = nearlyTouching * std::max(round.width(), round.height());
    return area(round) <= 1.2 * (area(a) + area(b) - common) + slack;
  };
  constexpr std::size_t mostRectangles = 8;
  std::vector<Rect> out;
  for (const Rect& given : damage) {
    auto inside = given.intersection(whole);
    if (!inside) continue;
    double x0 = std::floor(inside->minX() * scale) / scale, y0 = std::floor(inside->minY() * scale) / scale;
    double x1 = std::ceil(inside->maxX() * scale) / scale, y1 = std::ceil(inside->maxY() * scale) / scale;
    auto snapped = Rect{x0, y0, x1 - x0, y1 - y0}.intersection(whole);
    if (!snapped) continue;
    Rect r = *snapped;
    // A union can come near others in turn: merge until it stands apart from every one.
    for (bool merged = true; merged;) {
      merged = false;
      for (auto it = out.begin(); it != out.end(); ++it) {
        if (it->insetBy(-nearlyTouching, -nearlyTouching).intersects(r) && addsLittle(*it, r)) {
          r = r.unionWith(*it);
          out.erase(it);
          merged = true;
          break;
        }
      }
    }
    out.push_back(r);
  }
  // Too many places cost more to clip to and send than a little more drawing: the two whose
  // rectangle round them adds least become one, until few are left.
  auto area = [](const Rect& r) { return r.width() * r.height(); };
  while (out.size() > mostRectangles) {
    std::size_t best = 0, other = 1;
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        double common = out[i].intersection(out[j]).transform(area).value_or(0);
        double added = area(out[i].unionWith(out[j])) - area(out[i]) - area(out[j]) + common;
        if (added < least) least = added, best = i, other = j;
      }
    }
    out[best] = out[best].unionWith(out[other]);
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(other));
  }
  return out;
}
}  // namespace

namespace {
// A rectangle of window points widened to whole device pixels, inside the window.
std::optional<Rect> onDevicePixels(Rect given, Rect whole, double scale) {
  auto inside = given.intersection(whole);
  if (!inside) return std::nullopt;
  double x0 = std::floor(inside->minX() * scale) / scale, y0 = std::floor(inside->minY() * scale) / scale;
  double x1 = std::ceil(inside->maxX() * scale) / scale, y1 = std::ceil(inside->maxY() * scale) / scale;
  return Rect{x0, y0, x1 - x0, y1 - y0}.intersection(whole);
}

// Whether all that moves of the view is its layer's opacity: nothing drawn inside it of its own
// (no sublayer, no subview), no other property animated, shown where its model puts it. Every
// step of such a fade is then the mix of the view's place drawn with the layer hidden and solid,
// as drawing over what lies below in proportion to an opacity is a mix of the two in proportion.
bool onlyFades(const View& view) {
  if (view.isHidden() || !view.subviews().empty()) return false;
  auto* layer = view.layer();
  if (!layer || !layer->sublayers().empty() || !layer->isAnimating()) return false;
  for (const auto& key : layer->animationKeys()) {
    auto* basic = dynamic_cast<const BasicAnimation*>(layer->animationForKey(key).get());
    if (!basic || basic->keyPath != "opacity") return false;
  }
  LayerState shown = layer->presentation();
  return !shown.hidden && shown.transform.isIdentity() && shown.frame() == layer->model().frame();
}

void collectFading(View& view, std::vector<View*>& out) {
  if (view.isHidden()) return;
  if (onlyFades(view)) {
    out.push_back(&view);
    return;
  }
  for (auto& sub : view.subviews()) collectFading(*sub, out);
}

bool lieWithin(const Rect& inner, const Rect& outer) {
  constexpr double slack = 1e-6;
  return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack &&
         inner.minY() >= outer.minY() - slack && inner.maxY() <= outer.maxY() + slack;
}
}  // namespace

bool Window::hasRunningLayerAnimations() const { return contentView_ && viewTreeAnimates(*contentView_); }

namespace {
// A view as its layer presents it, in window points, drawn as HeadlessDisplay::drawView places
// it: a layer moved or resized on the media clock carries the view's rectangle along.
Rect presentedRectInWindow(const View& view, const LayerState& shown) {
  Rect f = view.frame();
  Rect s = shown.frame(), model = view.layer()->model().frame();
  f = {f.minX() + s.minX() - model.minX(), f.minY() + s.minY() - model.minY(), s.width(), s.height()};
  return view.superview() ? view.superview()->convertRectToView(f, nullptr) : f;
}

bool collectAnimated(const View& view, std::vector<Rect>& out) {
  if (view.isHidden()) return true;
  if (auto* layer = view.layer()) {
    bool own = layer->isAnimating();
    bool below = std::ranges::any_of(layer->sublayers(), [](const auto& sub) { return layerTreeAnimates(*sub); });
    if (own || below) {
      LayerState s = layer->presentation();
      if (!s.transform.isIdentity()) return false;
      if (below && !s.masksToBounds && !view.clipsToBounds()) return false;
      Rect model = view.visualRectInWindow();
      out.push_back(model);
      Rect shown = presentedRectInWindow(view, s);
      Rect plain = view.convertRectToView(view.bounds(), nullptr);
      // The view's own drawing keeps its size, pinned to the presented rectangle's corner: where
      // a spring takes the layer below its size, the drawing reaches past both rectangles.
      Rect drawn = shown.unionWith({shown.minX(), shown.minY(), plain.width(), plain.height()})
                       .unionWith({shown.minX(), shown.maxY() - plain.height(), plain.width(), plain.height()});
      // The same margin as the model's rectangle: focus ring, shadow.
      out.push_back(drawn.insetBy(-(model.width() - plain.width()) / 2, -(model.height() - plain.height()) / 2));
    }
  }
  for (auto& sub : view.subviews()) {
    if (!collectAnimated(*sub, out)) return false;
  }
  return true;
}
}  // namespace

std::optional<std::vector<Rect>> Window::animatedAreas() const {
  std::vector<Rect> areas;
  if (contentView_ && !collectAnimated(*contentView_, areas)) return std::nullopt;
  return areas;
}

void Window::layersDidAnimate(const std::optional<std::vector<Rect>>& before) {
  auto after = animatedAreas();
  std::vector<Rect> drawn = std::move(animatedAtLastTick_);
  animatedAtLastTick_.clear();
  if (!before || !after) {
    setViewsNeedDisplay(true);
    return;
  }
  // What lies within the place of a view that only fades is mixed from its two ends at the
  // frame, not drawn again.
  std::vector<Rect> fading;
  if (contentView_) {
    std::vector<View*> views;
    collectFading(*contentView_, views);
    for (View* view : views) {
      auto it = std::ranges::find_if(fades_, [&](const Fade& f) { return f.view.get() == view; });
      if (it == fades_.end()) {
        fades_.push_back({});
        it = std::prev(fades_.end());
        it->view = view;
      }
      it->stepped = true;
      fading.push_back(view->visualRectInWindow());
    }
  }
  auto mixed = [&](const Rect& r) { return std::ranges::any_of(fading, [&](const Rect& f) { return lieWithin(r, f); }); };
  for (const std::vector<Rect>* list : std::initializer_list<const std::vector<Rect>*>{&drawn, &*before, &*after}) {
    for (const Rect& r : *list) {
      if (!mixed(r)) setNeedsDisplayInRect(r);
    }
  }
  onlyFadesMoved_ = !fading.empty() && std::ranges::all_of(*after, mixed);
  animatedAtLastTick_ = std::move(*after);
  if (!fading.empty()) scheduleFrame();
}

void Window::rememberAnimatedAreas() {
  if (auto areas = animatedAreas()) animatedAtLastTick_.insert(animatedAtLastTick_.end(), areas->begin(), areas->end());
}

bool Window::canStepFadesAlone() const {
  return fadesAlone_ && fadesAloneAt_ == Layer::changeCount() && visible_ && attached_ && !framePending_ && !inFrame_ &&
         !viewsNeedDisplay_ && !viewsNeedLayout_ && damage_.empty() && backing_ && backing_->size() == frame_.size &&
         backing_->scale() == backingScale_;
}

bool Window::stepFadesAlone() {
  if (!canStepFadesAlone()) {
    fadesAlone_ = false;
    return false;
  }
  fadeAreas_.clear();
  for (Fade& f : fades_) {
    if (!f.mixed) continue;
    View* view = f.view.get();
    if (!view || view->window() != this || f.hidden.empty() || f.solid.empty()) {
      fadesAlone_ = false;
      return false;
    }
    composeFade(f);
    fadeAreas_.push_back(f.area);
  }
  if (fadeAreas_.empty()) {
    fadesAlone_ = false;
    return false;
  }
  auto image = backing_->currentImage();
  if (!image) return false;
  Application::shared().displayServer().present(*this, *image, fadeAreas_);
  return true;
}

bool Window::displayFrame() {
  if (!visible_ || !attached_) return false;
  inFrame_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{inFrame_};
  layoutIfNeeded();
  Size size = frame_.size;
  double scale = backingScale_;
  Rect whole{0, 0, size.width, size.height};
  if (!backing_ || backing_->size() != size || backing_->scale() != scale) {
    if (!keepsPixels(size)) {
      backing_.reset();
      backing_ = BitmapContext::make(size, scale, Origin::bottomLeft);
      viewsNeedDisplay_ = true;
    }
    if (!backing_) return false;
  }
  std::vector<Rect> damage = std::move(damage_);
  damage_.clear();
  if (contentView_) collectDirty(*contentView_, damage);
  bool everything = viewsNeedDisplay_;
  viewsNeedDisplay_ = false;
  auto region = [&] { return everything ? std::vector<Rect>{whole} : damageRegion(damage, whole, scale); };
  std::vector<Rect> area = region();
  // The fades whose place nothing else draws over are mixed; a fade whose place is drawn, or
  // that moved, or meets another fade, is drawn with the rest and its ends are drawn anew later.
  std::vector<Fade*> mixing;
  bool fadeDrawn = false;  // a fade that stepped is drawn with the rest this time
  for (auto it = fades_.begin(); it != fades_.end();) {
    View* view = it->view.get();
    if (!view || view->window() != this) {
      it = fades_.erase(it);
      continue;
    }
    Fade& f = *it++;
    bool stepped = std::exchange(f.stepped, false);
    auto place = onDevicePixels(view->visualRectInWindow(), whole, scale);
    if (!place || *place != f.area) {
      f.hidden.clear();
      f.solid.clear();
      f.area = place.value_or(Rect{});
      f.x = static_cast<int>(std::lround(f.area.minX() * scale));
      f.width = static_cast<int>(std::lround(f.area.maxX() * scale)) - f.x;
      f.y = static_cast<int>(std::lround(backing_->pixelHeight() - f.area.maxY() * scale));
      f.height = static_cast<int>(std::lround(backing_->pixelHeight() - f.area.minY() * scale)) - f.y;
      if (stepped && place) damage.push_back(*place);
      fadeDrawn = fadeDrawn || stepped;
      continue;
    }
    if (stepped) mixing.push_back(&f);
  }
  for (bool changed = true; changed;) {
    changed = false;
    area = region();
    for (auto it = mixing.begin(); it != mixing.end(); ++it) {
      Fade& f = **it;
      bool meets = std::ranges::any_of(area, [&](const Rect& r) { return r.intersects(f.area); }) ||
                   std::ranges::any_of(fades_, [&](const Fade& o) { return &o != &f && o.area.intersects(f.area); }) ||
                   !onlyFades(*f.view.get()) || f.width <= 0 || f.height <= 0;
      if (!meets) continue;
      damage.push_back(f.area);
      mixing.erase(it);
      fadeDrawn = true;
      changed = true;
      break;
    }
  }
  // Whatever is drawn again over a fade's place leaves its ends behind.
  for (Fade& f : fades_) {
    if (std::ranges::any_of(area, [&](const Rect& r) { return r.intersects(f.area); })) {
      f.hidden.clear();
      f.solid.clear();
    }
  }
  if (area.empty() && mixing.empty()) return false;
  if (!area.empty()) {
    Rect bounds = area.front();
    for (const Rect& r : area) bounds = bounds.unionWith(r);
    GraphicsContext& c = backing_->context();
    c.save();
    // One clip of all the places: a view that lies between them draws nothing at all.
    c.clipToRects(area);
    // Drawing that replaces every pixel of the damage opaquely (the panel's own background) needs
    // no clear below it.
    if (!HeadlessDisplay::replacesClip(c, *this)) c.clearRect(bounds);
    // A moving layer is drawn where the media clock has it now, which is not where the last
    // tick found it: a frame that comes late (a mode that builds a whole grid first) draws a
    // springing caret larger than the next tick remembers. Where the frame put the moving
    // layers, before and after drawing, is drawn again at the next tick.
    bool moving = hasRunningLayerAnimations();
    if (moving) rememberAnimatedAreas();
    HeadlessDisplay::drawWindow(c, *this);
    if (moving) rememberAnimatedAreas();
    c.restore();
  }
  for (Fade& f : fades_) f.mixed = false;
  for (Fade* f : mixing) {
    composeFade(*f);
    f->mixed = true;
    area.push_back(f->area);
  }
  // Every fade that stepped was mixed, and nothing else moved: the next steps can go alone.
  fadesAlone_ = onlyFadesMoved_ && !mixing.empty() && !fadeDrawn;
  onlyFadesMoved_ = false;
  fadesAloneAt_ = Layer::changeCount();
  // The backing itself, not a copy of it: the display server reads it now, and what it keeps
  // of it (to repaint an exposed window) should be the latest drawing anyway.
  auto image = backing_->currentImage();
  if (!image) return false;
  Application::shared().displayServer().present(*this, *image, area);
  return true;
}

bool Window::keepsPixels(Size size) {
  // Only a content view that says what a change of its height draws again can be trusted with
  // the rest of the old pixels, and only in the rows the pixels of a height change stay in: a
  // flipped view's keep to the top, where the display server keeps a window's pixels too.
  if (!backing_ || !contentView_ || !contentView_->heightChangeRedraw() || !contentView_->isFlipped()) return false;
  double scale = backing_->scale();
  if (scale != backingScale_ || std::ceil(size.width * scale - 1e-9) != backing_->pixelWidth()) return false;
  // Heights off the pixel grid would move every row by a fraction.
  auto onGrid = [scale](double points) { return std::abs(points * scale - std::round(points * scale)) < 1e-6; };
  if (!onGrid(size.height) || !onGrid(backing_->size().height)) return false;
  double gained = size.height - backing_->size().height;
  auto kept = BitmapContext::withPixelHeight(std::move(*backing_), static_cast<int>(std::lround(size.height * scale)));
  backing_ = std::move(kept);
  if (!backing_) return false;
  // Rows the old pixels did not reach are drawn whatever the views said.
  if (gained > 0) damage_.push_back({0, 0, size.width, gained});
  return true;
}

bool Window::composeFade(Fade& f) {
  Layer* layer = f.view.get()->layer();
  auto rowBytes = static_cast<std::size_t>(f.width) * 4;
  auto stride = static_cast<std::size_t>(backing_->bytesPerRow());
  auto rowAt = [&](std::span<std::uint8_t> pixels, int row) {
    return pixels.data() + static_cast<std::size_t>(f.y + row) * stride + static_cast<std::size_t>(f.x) * 4;
  };
  if (f.hidden.empty() || f.solid.empty()) {
    GraphicsContext& c = backing_->context();
    Rect place[] = {f.area};
    for (auto* end : {&f.hidden, &f.solid}) {
      c.save();
      c.clipToRects(place);
      if (!HeadlessDisplay::replacesClip(c, *this)) c.clearRect(f.area);
      HeadlessDisplay::drawWindow(c, *this, *layer, end == &f.solid ? 1.0 : 0.0);
      c.restore();
      auto pixels = backing_->data();
      end->resize(rowBytes * static_cast<std::size_t>(f.height));
      for (int row = 0; row < f.height; ++row) {
        std::memcpy(end->data() + static_cast<std::size_t>(row) * rowBytes, rowAt(pixels, row), rowBytes);
      }
    }
  }
  // Premultiplied bytes, so that each channel moves from one end to the other in proportion.
  double opacity = std::clamp(layer->presentation().opacity, 0.0, 1.0);
  auto weight = static_cast<int>(std::lround(opacity * 256));
  auto pixels = backing_->data();
  for (int row = 0; row < f.height; ++row) {
    std::uint8_t* out = rowAt(pixels, row);
    const std::uint8_t* from = f.hidden.data() + static_cast<std::size_t>(row) * rowBytes;
    const std::uint8_t* to = f.solid.data() + static_cast<std::size_t>(row) * rowBytes;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      out[i] = static_cast<std::uint8_t>(from[i] + (((to[i] - from[i]) * weight + 128) >> 8));
    }
  }
  return true;
}

void Window::displayDidMoveWindow(Rect frame) {
  fromDisplay_ = true;
  setFrame(frame);
  fromDisplay_ = false;
}

void Window::displayDidExpose(std::optional<Rect> area) {
  // A part lost from a window whose pixels are kept is drawn again alone.
  if (area && backing_ && backing_->size() == frame_.size) {
    setNeedsDisplayInRect(*area);
  } else {
    setViewsNeedDisplay(true);
  }
}

void Window::displayDidChangeKeyStatus(bool isKey) {
  auto& app = Application::shared();
  if (isKey) {
    if (canBecomeKeyWindow() && app.keyWindow() != this) app.setKeyWindow(this);
  } else if (app.keyWindow() == this) {
    app.setKeyWindow(nullptr);
  }
}

void Window::displayDidChangeOcclusion(bool visible) { occlusionStateChanged(visible); }

void Window::displayDidRequestClose() {
  if (styleMask_ & WindowStyle::closable) close();
}

bool Window::hasDesktopTitleBar() const {
  return (styleMask_ & WindowStyle::titled) && (styleMask_ & WindowStyle::closable) && !sheetParent() &&
         Application::shared().displayServer().framesTitledWindows();
}

Rect Window::contentRectForFrameRect(Rect frame) const {
  if (drawsOwnTitleBar() && !(styleMask_ & WindowStyle::fullSizeContentView)) {
    return {frame.minX(), frame.minY(), frame.width(), std::max(0.0, frame.height() - titleBarHeight)};
  }
  return frame;
}

Rect Window::frameRectForContentRect(Rect content) const {
  if (drawsOwnTitleBar() && !(styleMask_ & WindowStyle::fullSizeContentView)) {
    return {content.minX(), content.minY(), content.width(), content.height() + titleBarHeight};
  }
  return content;
}

void Window::setFrame(Rect frame, bool) {
  frame.size.width = std::max(frame.size.width, minSize_.width);
  frame.size.height = std::max(frame.size.height, minSize_.height);
  if (frame == frame_) return;
  bool resized = frame.size != frame_.size || frame.maxY() != frame_.maxY();
  frame_ = frame;
  if (attached_ && !fromDisplay_) Application::shared().displayServer().setFrame(*this, frame_);
  if (contentView_) {
    Rect c = contentRectForFrameRect(frame_);
    // What waits to be drawn keeps its place from the top in a flipped content view, which is
    // the place it keeps in the pixels the frame keeps (window points count from the bottom).
    double gained = c.height() - contentView_->frame().height();
    if (gained != 0 && contentView_->isFlipped() && contentView_->heightChangeRedraw()) {
      for (auto* list : {&damage_, &animatedAtLastTick_}) {
        for (Rect& r : *list) r.origin.y += gained;
      }
    }
    contentView_->setFrame({0, 0, c.width(), c.height()});
  }
  if (resized) {
    auto observers = resizeObservers_;
    for (auto& o : observers) o.fn();
  }
}

void Window::setContentSize(Size size) {
  Rect content = contentRectForFrameRect(frame_);
  // The top edge stays where it is, as it does on screen.
  Rect next = frameRectForContentRect({content.minX(), content.maxY() - size.height, size.width, size.height});
  setFrame(next);
}

void Window::animateFrame(Rect target) {
  AnimationContext* group = AnimationContext::current();
  if (!group || group->duration <= 0) {
    frameAnimation_ = ++nextFrameAnimation;
    setFrame(target);
    return;
  }
  std::uint64_t generation = frameAnimation_ = ++nextFrameAnimation;
  Rect from = frame_;
  double start = mediaTime();
  double duration = group->duration;
  TimingFunction timing = group->timingFunction;
  auto done = group->join();
  // The step holds the window by address; a destroyed window ends its animation through the
  // generation check below, because destruction unregisters it from the application.
  AnimationDriver::add([this, generation, from, target, start, duration, timing, done](double now) {
    if (!Application::shared().hasWindow(this) || frameAnimation_ != generation) {
      done();
      return false;
    }
    double t = std::clamp((now - start) / duration, 0.0, 1.0);
    double p = timing.evaluate(t);
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    setFrame(t >= 1 ? target
                    : Rect{mix(from.minX(), target.minX()), mix(from.minY(), target.minY()),
                           mix(from.width(), target.width()), mix(from.height(), target.height())});
    if (t >= 1) {
      done();
      return false;
    }
    return true;
  });
}

void Window::setContentView(ViewRef view) {
  if (contentView_) contentView_->setWindowRecursively(nullptr);
  contentView_ = std::move(view);
  if (!contentView_) return;
  contentView_->removeFromSuperview();
  Rect c = contentRectForFrameRect(frame_);
  contentView_->setFrame({0, 0, c.width(), c.height()});
  contentView_->setWindowRecursively(this);
  contentView_->setNeedsLayout();
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
  contentViewController_ = std::move(controller);
  if (!contentViewController_) return;
  ViewRef view = contentViewController_->viewRef();
  // The window takes the controller's view at its current size.
  Size size = view->frame().size;
  setContentView(view);
  if (size.width > 0 && size.height > 0) setContentSize(size);
}

void Window::orderFront() {
  visible_ = true;
  Application::shared().orderWindowFront(this);
  if (!attached_) {
    attachToDisplay();
  } else {
    Application::shared().displayServer().orderFront(*this);
    // Changes made while it was hidden show now.
    if (viewsNeedDisplay() || viewsNeedLayout_) scheduleFrame();
  }
}

void Window::orderOut() {
  visible_ = false;
  Application::shared().windowOrderedOut(this);
  if (attached_) Application::shared().displayServer().orderOut(*this);
  // A window off screen keeps no pixels: the launcher's panel spends most of its life hidden,
  // and its next showing draws it whole anyway.
  backing_.reset();
}

void Window::makeKeyAndOrderFront() {
  showsToBecomeKey_ = canBecomeKeyWindow();
  orderFront();
  showsToBecomeKey_ = false;
  makeKeyWindow();
}

void Window::makeKeyWindow() {
  if (!canBecomeKeyWindow()) return;
  Application::shared().setKeyWindow(this);
  if (attached_) Application::shared().displayServer().makeKey(*this);
}

void Window::handBackKeyboard() {
  auto& app = Application::shared();
  if (app.keyWindow() == this) app.setKeyWindow(nullptr);
  if (attached_) app.displayServer().handBackKeyboard(*this);
}

void Window::close() {
  if (onWillClose) onWillClose();
  orderOut();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }
bool Window::isMainWindow() const { return Application::shared().mainWindow() == this; }

void Window::setAppearance(AppearanceRef appearance) {
  appearance_ = std::move(appearance);
  if (contentView_) contentView_->propagateAppearanceChange();
}

AppearanceRef Window::effectiveAppearance() const {
  return appearance_ ? appearance_ : Application::shared().effectiveAppearance();
}

void Window::setBackingScaleFactor(double scale) {
  if (scale == backingScale_) return;
  backingScale_ = scale;
  if (contentView_) contentView_->propagateBackingChange();
}

Responder* Window::firstResponder() const {
  if (auto* r = firstResponder_.get()) return r;
  return const_cast<Window*>(this);
}

bool Window::makeFirstResponder(Responder* responder) {
  if (!responder) responder = this;
  Responder* previous = firstResponder();
  if (responder == previous) return true;
  if (responder != this && !responder->acceptsFirstResponder()) return false;
  WeakHandle<Responder> next(responder);
  WeakHandle<Responder> previousHandle(previous);
  if (previous != this && !previous->resignFirstResponder()) return false;
  firstResponder_.reset();
  // Resigning may have destroyed the newcomer (a field editor that ends an editing session).
  if (!next) return false;
  if (responder != this && !responder->becomeFirstResponder()) return false;
  // A responder may hand the keyboard on while it becomes first responder, as a text field
  // hands it to the window's field editor.
  if (!firstResponder_.get() && next.get() != this) firstResponder_ = next;
  // The focus ring moves from one to the other.
  if (auto* old = dynamic_cast<View*>(previousHandle.get())) {
    if (old->window() == this) old->setNeedsDisplay();
  }
  if (auto* now = dynamic_cast<View*>(next.get())) now->setNeedsDisplay();
  return true;
}

TextView* Window::fieldEditor(bool createIfNeeded) {
  if (!fieldEditor_ && createIfNeeded) {
    fieldEditor_ = std::make_shared<TextView>();
    fieldEditor_->setFieldEditor(true);
  }
  return fieldEditor_.get();
}

void Window::endEditingFor(Responder*) {
  if (!fieldEditor_ || firstResponder_ != fieldEditor_.get()) return;
  if (!makeFirstResponder(nullptr)) {
    // The editor refused: editing ends all the same, as when the window closes.
    fieldEditor_->resignFirstResponder();
    firstResponder_.reset();
  }
}

Responder* Window::nextResponder() const {
  if (auto* next = Responder::nextResponder()) return next;
  return &Application::shared();
}

void Window::keyDown(const Event& event) {
  if (event.keyCode == KeyCode::escape) {
    // The end of the chain turns Escape into the cancel action, sent from the first responder.
    if (auto* first = firstResponder_.get(); first && first != this) {
      first->cancelOperation();
    } else {
      cancelOperation();
    }
    return;
  }
  if (event.keyCode == KeyCode::tab) {
    selectNextKeyView();
    return;
  }
  Responder::keyDown(event);
}

std::vector<View*> Window::keyViewLoop() const {
  std::vector<View*> out;
  std::function<void(View*)> walk = [&](View* v) {
    if (v->isHidden()) return;
    if (v->canBecomeKeyView()) out.push_back(v);
    for (auto& sub : v->subviews()) walk(sub.get());
  };
  if (contentView_) walk(contentView_.get());
  // Reading order, as the platform recalculates the loop: top to bottom, then left to right.
  std::stable_sort(out.begin(), out.end(), [](View* a, View* b) {
    Rect ra = a->convertRectToView(a->bounds(), nullptr), rb = b->convertRectToView(b->bounds(), nullptr);
    if (ra.maxY() != rb.maxY()) return ra.maxY() > rb.maxY();
    return ra.minX() < rb.minX();
  });
  return out;
}

void Window::selectNextKeyView() {
  auto loop = keyViewLoop();
  if (loop.empty()) return;
  auto it = std::find(loop.begin(), loop.end(), firstResponder());
  auto next = (it == loop.end() || it + 1 == loop.end()) ? loop.begin() : it + 1;
  makeFirstResponder(*next);
}

void Window::sendEvent(const Event& incoming) {
  Event event = incoming;
  event.window = this;
  Application::shared().setCurrentEvent(&event);
  struct Reset {
    ~Reset() { Application::shared().setCurrentEvent(nullptr); }
  } reset;
  // Open menus and popovers may take the event first.
  if (EventMonitor::windowWillSendEvent(*this, event)) return;
  // A window with a sheet attached takes neither clicks nor keys: they belong to the sheet.
  if (sheet_ && event.type != Event::Type::mouseMoved && event.type != Event::Type::mouseExited &&
      event.type != Event::Type::mouseEntered && event.type != Event::Type::flagsChanged) {
    return;
  }
  // Hover and tool tips see the pointer before any view does.
  HoverTracking::windowWillSendEvent(*this, event);
  if (event.type == Event::Type::mouseEntered || event.type == Event::Type::mouseExited) return;
  switch (event.type) {
    case Event::Type::keyDown: {
      bool chord = (event.modifierFlags & (ModifierFlag::command | ModifierFlag::control)) != 0 ||
                   event.keyCode == KeyCode::returnKey;
      if (chord) {
        // A copy of each list and a strong hold on each view: an equivalent may rebuild the tree.
        std::function<bool(const ViewRef&)> offer = [&](const ViewRef& v) {
          if (v->isHidden()) return false;
          for (auto& sub : std::vector<ViewRef>(v->subviews())) {
            if (offer(sub)) return true;
          }
          return v->window() == this && v->performKeyEquivalent(event);
        };
        if (ViewRef content = contentView_; content && offer(content)) return;
        if (Application::shared().performKeyEquivalentInMenu(event)) return;
      }
      deliverToFirstResponder([&](Responder& r) { r.keyDown(event); });
      return;
    }
    case Event::Type::keyUp: deliverToFirstResponder([&](Responder& r) { r.keyUp(event); }); return;
    case Event::Type::flagsChanged: deliverToFirstResponder([&](Responder& r) { r.flagsChanged(event); }); return;
    case Event::Type::scrollWheel: {
      if (!contentView_) return;
      if (auto* hit = contentView_->hitTest(event.locationInWindow)) {
        ViewRef keep = hit->weak_from_this().lock();
        hit->scrollWheel(event);
      }
      return;
    }
    default: dispatchMouse(event); return;
  }
}

void Window::dispatchMouse(const Event& event) {
  if (ignoresMouseEvents_ || !contentView_) return;
  View* target = nullptr;
  bool down = event.isMouseDown();
  if (down || event.type == Event::Type::mouseMoved) {
    target = contentView_->hitTest(event.locationInWindow);
    if (down) mouseDownView_ = target;
  } else {
    // Empty once the pressed view is gone; a view that has left the window since the press
    // gets nothing more of this click either.
    target = mouseDownView_.get();
    if (target && target->window() != this) target = nullptr;
  }
  if (!target) return;
  // The view stays alive while it handles the event, even if the handler removes it.
  ViewRef keep = target->weak_from_this().lock();
  if (down && target->acceptsFirstResponder()) {
    makeFirstResponder(target);
    if (target->window() != this) return;
  }
  switch (event.type) {
    case Event::Type::leftMouseDown: target->mouseDown(event); break;
    case Event::Type::leftMouseDragged: target->mouseDragged(event); break;
    case Event::Type::leftMouseUp:
      mouseDownView_.reset();
      target->mouseUp(event);
      break;
    case Event::Type::rightMouseDown: target->rightMouseDown(event); break;
    default: break;
  }
}

void Window::deliverToFirstResponder(const std::function<void(Responder&)>& deliver) {
  Responder* first = firstResponder();
  // A view that is first responder stays alive while it handles the event.
  ViewRef keep;
  if (auto* view = dynamic_cast<View*>(first)) keep = view->weak_from_this().lock();
  deliver(*first);
}

void Window::layoutIfNeeded() {
  if (!contentView_) return;
  // Layout can change sizes that ask for another pass; a few passes settle every case we have.
  for (int pass = 0; pass < 4 && viewsNeedLayout_; ++pass) {
    viewsNeedLayout_ = false;
    contentView_->layoutSubtreeIfNeeded();
  }
  viewsNeedLayout_ = false;
}

Window::ObserverToken Window::observeResize(std::function<void()> observer) {
  ObserverToken token = nextToken_++;
  resizeObservers_.push_back({token, std::move(observer)});
  return token;
}

void Window::removeResizeObserver(ObserverToken token) {
  std::erase_if(resizeObservers_, [token](const Observer& o) { return o.token == token; });
}

std::vector<AccessibilityElement*> Window::accessibilityChildren() {
  if (!contentView_) return {};
  return {contentView_.get()};
}

Panel::Panel(Rect contentRect, unsigned styleMask) : Window(contentRect, styleMask) {
  setHidesOnDeactivate(true);
  setReleasedWhenClosed(false);
}

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion) {
  AnimationContext context;
  context.shared_->completion = std::move(completion);
  groupStack.push_back(&context);
  changes(context);
  groupStack.pop_back();
  auto shared = context.shared_;
  shared->closed = true;
  if (shared->pending == 0 && shared->completion) {
    // Nothing moved: the completion still comes later, as it does when something did.
    AnimationDriver::add([shared](double) {
      auto completion = std::move(shared->completion);
      shared->completion = nullptr;
      if (completion) completion();
      return false;
    });
  }
}

AnimationContext* AnimationContext::current() { return groupStack.empty() ? nullptr : groupStack.back(); }

std::function<void()> AnimationContext::join() {
  auto shared = shared_;
  ++shared->pending;
  auto once = std::make_shared<bool>(false);
  return [shared, once] {
    if (*once) return;
    *once = true;
    if (--shared->pending == 0 && shared->closed && shared->completion) {
      auto completion = std::move(shared->completion);
      shared->completion = nullptr;
      completion();
    }
  };
}

}  // namespace platform

namespace platform {

bool Window::beginSheet(std::shared_ptr<Window> sheet, std::function<void(int)> completion) {
  if (!sheet || sheet_ || sheet.get() == this || sheet->sheetParent()) return false;
  sheet_ = std::move(sheet);
  sheetCompletion_ = std::move(completion);
  sheet_->sheetParent_ = this;
  sheet_->setLevel(level());
  sheet_->setFrame(frameForSheet(sheet_->frame().size));
  sheet_->setCanBecomeKey(true);
  sheet_->makeKeyAndOrderFront();
  return true;
}

void Window::endSheet(Window& sheet, int returnCode) {
  if (sheet_.get() != &sheet) return;
  // The sheet stays alive until its completion has run; the completion may begin another.
  auto ended = std::move(sheet_);
  auto completion = std::move(sheetCompletion_);
  sheet_.reset();
  sheetCompletion_ = nullptr;
  ended->sheetParent_.reset();
  ended->orderOut();
  if (isVisible()) makeKeyWindow();
  if (completion) completion(returnCode);
}

Rect Window::frameForSheet(Size size) const {
  Rect content = contentRectForFrameRect(frame_);
  double top = drawsOwnTitleBar() ? frame_.maxY() - titleBarHeight : content.maxY();
  return {std::round(frame_.midX() - size.width / 2), top - size.height, size.width, size.height};
}

}  // namespace platform
