#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

View::View(Rect frame) : frame_(frame), bounds_{{0, 0}, frame.size} {}

View::~View() {
  endWeakHandles();
  for (auto& sub : subviews_) sub->superview_ = nullptr;
  for (auto& c : installed_) c->active_ = false;
}

void View::setViewController(ViewController* controller) { controller_ = controller; }

void View::setFrame(Rect frame) {
  setFrameOrigin(frame.origin);
  setFrameSize(frame.size);
}

void View::setFrameOrigin(Point origin) {
  if (frame_.origin == origin) return;
  // A move uncovers what the view covered and covers something new: those two places are drawn
  // again, not the whole of the superview (a caret moving by a letter would redraw the panel).
  std::optional<Rect> before;
  if (superview_ && window_) before = visualRectInWindow();
  frame_.origin = origin;
  if (layer_) layer_->setFrame(frame_);
  if (before) {
    window_->setNeedsDisplayInRect(*before);
    window_->setNeedsDisplayInRect(visualRectInWindow());
  }
}

void View::setWantsLayer(bool wants) {
  if (wants == wantsLayer()) return;
  if (!wants) {
    layer_ = nullptr;
    return;
  }
  layer_ = Layer::make();
  // A view's own layer follows the view; it never animates by itself.
  layer_->setImplicitAnimationsEnabled(false);
  layer_->setFrame(frame_);
  layer_->setGeometryFlipped(isFlipped());
  setNeedsDisplay();
}

void View::setFrameSize(Size size) {
  if (frame_.size == size) return;
  Size old = frame_.size;
  frame_.size = size;
  bounds_.size = size;
  if (layer_) layer_->setFrame(frame_);
  resizeSubviewsWithOldSize(old);
  setNeedsLayout();
  displayResize(old);
  if (superview_) superview_->subviewFrameSizeDidChange(*this);
}

void View::displayResize(Size old) {
  // A hidden view draws nothing, and showing it again draws its superview.
  if (hidden_ && window_) return;
  // The drawing keeps its place when the corner it is laid out from stays put: in a superview
  // of the same flip the frame's origin is that corner; the window keeps its content's top-left
  // corner, where a flipped content view's bounds start.
  bool keepsOrigin = superview_ ? superview_->isFlipped() == isFlipped() : (window_ && isFlipped());
  bool plain = !layer_ || layer_->presentation().shadowOpacity <= 0;
  if (!heightChangeRedraw_ || !window_ || !keepsOrigin || !plain || old.width != frame_.size.width ||
      !focusRingMaskBounds().isEmpty()) {
    setNeedsDisplay();
    return;
  }
  double width = bounds_.width();
  double nearer = std::min(old.height, frame_.size.height), farther = std::max(old.height, frame_.size.height);
  auto damage = [&](double x, double from, double w) {
    from = std::max(0.0, from);
    if (farther > from && w > 0) {
      window_->setNeedsDisplayInRect(convertRectToView({bounds_.minX() + x, bounds_.minY() + from, w, farther - from}, nullptr));
    }
  };
  const HeightChangeRedraw& redraw = *heightChangeRedraw_;
  damage(0, nearer - redraw.edge, width);
  if (redraw.corners > redraw.edge) {
    double corner = std::min(redraw.corners, width / 2);
    damage(0, nearer - redraw.corners, corner);
    damage(width - corner, nearer - redraw.corners, corner);
  }
}

void View::setBoundsOrigin(Point origin) {
  bounds_.origin = origin;
  setNeedsDisplay();
}

void View::resizeSubviewsWithOldSize(Size old) {
  double dw = frame_.size.width - old.width;
  double dh = frame_.size.height - old.height;
  for (auto& sub : subviews_) {
    unsigned m = sub->autoresizingMask_;
    if (m == Autoresizing::none || !sub->translatesMask_) continue;
    Rect f = sub->frame_;
    auto share = [](double delta, unsigned mask, unsigned low, unsigned size, unsigned high, double& pos,
                    double& len) {
      int parts = ((mask & low) ? 1 : 0) + ((mask & size) ? 1 : 0) + ((mask & high) ? 1 : 0);
      if (parts == 0) return;
      double each = delta / parts;
      if (mask & low) pos += each;
      if (mask & size) len += each;
    };
    share(dw, m, Autoresizing::minXMargin, Autoresizing::widthSizable, Autoresizing::maxXMargin, f.origin.x,
          f.size.width);
    // minY is the bottom margin in an unflipped superview and the top one in a flipped one;
    // either way it is the margin at the lower coordinate.
    share(dh, m, Autoresizing::minYMargin, Autoresizing::heightSizable, Autoresizing::maxYMargin, f.origin.y,
          f.size.height);
    sub->setFrame(f);
  }
}

void View::addSubview(ViewRef view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubview(ViewRef view, std::size_t index) {
  if (!view || view.get() == this) return;
  auto before = view->effectiveAppearance();
  if (view->superview_) view->removeFromSuperview();
  index = std::min(index, subviews_.size());
  view->superview_ = this;
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->viewDidMoveToSuperview();
  view->setWindowRecursively(window_);
  auto after = view->effectiveAppearance();
  if (before && after && before->name() != after->name()) view->propagateAppearanceChange();
  setNeedsLayout();
  setNeedsDisplay();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  auto self = shared_from_this();  // keeps the view alive until the removal is done
  // Constraints between the view and the tree it leaves go with it.
  for (View* v = parent; v; v = v->superview_) {
    std::vector<ConstraintRef> leaving;
    for (auto& c : v->installed_) {
      if (c->involves(this) && v != this) leaving.push_back(c);
    }
    for (auto& c : leaving) c->setActive(false);
  }
  std::erase_if(parent->subviews_, [this](const ViewRef& v) { return v.get() == this; });
  superview_ = nullptr;
  setWindowRecursively(nullptr);
  viewDidMoveToSuperview();
  parent->setNeedsLayout();
  parent->setNeedsDisplay();
}

bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

void View::setWindowRecursively(Window* window) {
  if (window_ != window) {
    viewWillMoveToWindow(window);
    if (window_ && window_->firstResponder() == this) window_->clearFirstResponder();
    window_ = window;
    for (auto& sub : subviews_) sub->setWindowRecursively(window);
    viewDidMoveToWindow();
  } else {
    for (auto& sub : subviews_) sub->setWindowRecursively(window);
  }
}

namespace {
Point toSuper(const View& v, Point p) {
  Rect f = v.frame(), b = v.bounds();
  // A view without a superview sits in its window, whose coordinates are never flipped.
  bool sameFlip = v.superview() ? v.superview()->isFlipped() == v.isFlipped() : !v.isFlipped();
  double x = f.minX() + (p.x - b.minX());
  double y = sameFlip ? f.minY() + (p.y - b.minY()) : f.minY() + b.height() - (p.y - b.minY());
  return {x, y};
}
Point fromSuper(const View& v, Point p) {
  Rect f = v.frame(), b = v.bounds();
  bool sameFlip = v.superview() ? v.superview()->isFlipped() == v.isFlipped() : !v.isFlipped();
  double x = b.minX() + (p.x - f.minX());
  double y = sameFlip ? b.minY() + (p.y - f.minY()) : b.minY() + b.height() - (p.y - f.minY());
  return {x, y};
}
Point toWindow(const View& v, Point p) {
  for (const View* at = &v; at; at = at->superview()) p = toSuper(*at, p);
  return p;
}
Point fromWindow(const View& v, Point p) {
  if (v.superview()) p = fromWindow(*v.superview(), p);
  return fromSuper(v, p);
}
}  // namespace

Point View::convertPointToView(Point point, const View* view) const {
  Point w = toWindow(*this, point);
  return view ? fromWindow(*view, w) : w;
}

Point View::convertPointFromView(Point point, const View* view) const {
  Point w = view ? toWindow(*view, point) : point;
  return fromWindow(*this, w);
}

Rect View::convertRectToView(Rect rect, const View* view) const {
  Point a = convertPointToView({rect.minX(), rect.minY()}, view);
  Point b = convertPointToView({rect.maxX(), rect.maxY()}, view);
  return Rect{a.x, a.y, b.x - a.x, b.y - a.y}.standardized();
}

Rect View::convertRectFromView(Rect rect, const View* view) const {
  Point a = convertPointFromView({rect.minX(), rect.minY()}, view);
  Point b = convertPointFromView({rect.maxX(), rect.maxY()}, view);
  return Rect{a.x, a.y, b.x - a.x, b.y - a.y}.standardized();
}

View* View::hitTest(Point pointInSuperview) {
  if (hidden_) return nullptr;
  Point local = superview_ ? fromSuper(*this, pointInSuperview) : fromSuper(*this, pointInSuperview);
  if (!bounds_.contains(local)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (auto* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

void View::setNeedsDisplay(bool needs) {
  needsDisplay_ = needs;
  if (needs && window_) window_->setNeedsDisplayInRect(visualRectInWindow());
}

void View::setNeedsDisplayInRect(Rect rect) {
  if (!window_ || hidden_) return;
  if (auto inside = rect.intersection(bounds_)) window_->setNeedsDisplayInRect(convertRectToView(*inside, nullptr));
}

Rect View::visualRectInWindow() const {
  Rect r = bounds_;
  // The focus ring is stroked 3 points wide just outside its mask, which a field's editor takes
  // from its field; a point more covers the ring's antialiased edge. A view that can show no ring
  // draws inside its bounds, and its damage keeps off what lies around it: the border of the box
  // it sits in is not drawn again for every change inside.
  if (focusRingType_ != FocusRingType::none) {
    Rect mask = focusRingMaskBounds();
    if (!mask.isEmpty()) r = r.unionWith(mask.insetBy(-4, -4));
  }
  // A layer's shadow reaches as far as its blur and offset.
  if (layer_) {
    LayerState s = layer_->presentation();
    if (s.shadowOpacity > 0) {
      double outset = s.shadowRadius * 2 + std::max(std::abs(s.shadowOffset.width), std::abs(s.shadowOffset.height));
      r = r.unionWith(bounds_.insetBy(-outset, -outset));
    }
  }
  return convertRectToView(r, nullptr);
}

void View::draw(GraphicsContext&, const Rect&) {}

void View::setNeedsLayout(bool needs) {
  needsLayout_ = needs;
  if (needs && window_) window_->setViewsNeedLayout(true);
}

void View::layoutSubtreeIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    layout();
    if (auto* controller = controller_.get()) controller->viewDidLayout();
  }
  for (auto& sub : std::vector<ViewRef>(subviews_)) sub->layoutSubtreeIfNeeded();
}

void View::layout() { ConstraintSolver::layoutSubviews(*this); }

void View::invalidateIntrinsicContentSize() {
  for (View* v = superview_; v; v = v->superview_) v->setNeedsLayout();
  setNeedsLayout();
}

Size View::fittingSize() const {
  Size s = ConstraintSolver::fittingSize(*this);
  return {std::max(0.0, s.width), std::max(0.0, s.height)};
}

std::vector<ConstraintRef> View::constraints() const { return installed_; }

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  // A hidden view cannot keep the keyboard focus.
  if (hidden && isFirstResponder()) window_->clearFirstResponder();
  if (superview_) {
    // A stack arranges only the views that show, so what holds it measures it again too.
    superview_->invalidateIntrinsicContentSize();
    superview_->setNeedsDisplay();
  }
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->hidden_) return true;
  }
  return false;
}

int View::addToolTipRect(Rect rect, ToolTipProvider provider) {
  int tag = nextToolTipTag_++;
  toolTipAreas_.push_back({tag, rect, std::move(provider)});
  return tag;
}

void View::removeAllToolTips() { toolTipAreas_.clear(); }

std::vector<Rect> View::toolTipRects() const {
  std::vector<Rect> out;
  for (const auto& a : toolTipAreas_) out.push_back(a.rect);
  return out;
}

std::optional<std::string> View::toolTipAt(Point point) const {
  for (const auto& a : toolTipAreas_) {
    if (a.rect.contains(point)) return a.provider ? a.provider(point) : std::string();
  }
  if (toolTip_ && bounds_.contains(point)) return toolTip_;
  return std::nullopt;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
  if (area) trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const TrackingArea* area) {
  std::erase_if(trackingAreas_, [area](const std::shared_ptr<TrackingArea>& a) { return a.get() == area; });
}

void View::setAppearance(AppearanceRef appearance) {
  appearance_ = std::move(appearance);
  propagateAppearanceChange();
}

AppearanceRef View::effectiveAppearance() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->appearance_) return v->appearance_;
    if (!v->superview_ && v->window_ && v->window_->appearance()) return v->window_->appearance();
  }
  return Application::shared().effectiveAppearance();
}

void View::performWithEffectiveAppearance(const std::function<void()>& work) const {
  effectiveAppearance()->performAsCurrent(work);
}

double View::backingScaleFactor() const {
  if (window_) return window_->backingScaleFactor();
  return displayOptions().hasMainScreen ? displayOptions().mainScreenScale : 2;
}

void View::propagateAppearanceChange() {
  viewDidChangeEffectiveAppearance();
  setNeedsDisplay();
  for (auto& sub : std::vector<ViewRef>(subviews_)) {
    if (!sub->appearance_) sub->propagateAppearanceChange();
  }
}

void View::propagateBackingChange() {
  viewDidChangeBackingProperties();
  setNeedsDisplay();
  for (auto& sub : std::vector<ViewRef>(subviews_)) sub->propagateBackingChange();
}

bool View::canBecomeKeyView() const { return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor(); }

bool View::isFirstResponder() const { return window_ && window_->firstResponder() == this; }

Responder* View::nextResponder() const {
  if (auto* owner = owningResponder_.get()) return owner;
  if (superview_) return superview_;
  if (window_) return window_;
  return Responder::nextResponder();
}

Rect View::accessibilityFrameInParentSpace() const { return convertRectToView(bounds_, nullptr); }

AccessibilityElement* View::accessibilityParent() const {
  if (auto* p = AccessibilityElement::accessibilityParent()) return p;
  if (superview_) return superview_;
  return window_;
}

std::vector<AccessibilityElement*> View::accessibilityChildren() {
  std::vector<AccessibilityElement*> out;
  for (auto& sub : subviews_) {
    if (!sub->hidden_) out.push_back(sub.get());
  }
  return out;
}

}  // namespace platform
