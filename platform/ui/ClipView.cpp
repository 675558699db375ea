/*
 * Shows part of a document view by moving its own bounds origin, while the document's frame stays
 * put. Scrolling, resizing and changes of the document's size pass through constrainScrollPoint,
 * which keeps the origin in range, and then notify tells the observers. The free functions at the
 * end walk up the superviews to find how much of a view shows and to scroll it into sight.
 */
#include "platform/ui/ClipView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"

namespace platform {

// Besides hiding the overflow of a larger document, this makes visibleRectOf count the view, as it
// passes over ancestors that do not clip.
ClipView::ClipView() { setClipsToBounds(true); }

void ClipView::setDocumentView(ViewRef view) {
  if (document_ == view) return;
  if (document_) document_->removeFromSuperview();
  // Stored before addSubview because isFlipped answers from document_, so the clip view already
  // has the new document's orientation when the subview arrives. A null view just removes the old
  // document.
  document_ = std::move(view);
  if (document_) {
    document_->setFrameOrigin({0, 0});
    addSubview(document_);
  }
  setBoundsOrigin({0, 0});
  constrain();
  notify();
}

bool ClipView::isFlipped() const { return document_ && document_->isFlipped(); }

Rect ClipView::documentRect() const {
  if (!document_) return {};
  return document_->frame();
}

Rect ClipView::documentVisibleRect() const {
  if (!document_) return {};
  Rect inDocument = document_->convertRectFromView(bounds(), this);
  auto shown = inDocument.intersection(document_->bounds());
  // When nothing overlaps, the result keeps its position but has zero size.
  return shown ? *shown : Rect{inDocument.origin, {0, 0}};
}

Point ClipView::constrainScrollPoint(Point point) const {
  Size doc = document_ ? document_->frame().size : Size{};
  // A document 500 high in a view 200 high allows y from 0 to 300, so 350 becomes 300. For a
  // smaller document the difference is negative; raising it to 0 keeps clamp's bounds in order and
  // pins the origin.
  double maxX = std::max(0.0, doc.width - bounds().width());
  double maxY = std::max(0.0, doc.height - bounds().height());
  return {std::clamp(point.x, 0.0, maxX), std::clamp(point.y, 0.0, maxY)};
}

void ClipView::scrollToPoint(Point point) {
  Point next = constrainScrollPoint(point);
  if (next == bounds().origin) return;
  setBoundsOrigin(next);
  notify();
}

void ClipView::setDrawsBackground(bool on) {
  drawsBackground_ = on;
  setNeedsDisplay();
}

void ClipView::setBackgroundColor(DynamicColor color) {
  background_ = std::move(color);
  setNeedsDisplay();
}

ClipView::ObserverToken ClipView::observeBounds(std::function<void()> observer) {
  ObserverToken token = nextToken_++;
  observers_.push_back({token, std::move(observer)});
  return token;
}

void ClipView::removeBoundsObserver(ObserverToken token) {
  std::erase_if(observers_, [token](const Observer& o) { return o.token == token; });
}

void ClipView::notify() {
  // Works on a copy, so an observer may add or remove observers while it runs. Such changes take
  // effect from the next notification.
  auto observers = observers_;
  for (auto& o : observers) o.fn();
}

void ClipView::setFrameSize(Size size) {
  View::setFrameSize(size);
  // The scroll range depends on this size, so the origin is corrected before observers look. They
  // are told even if the origin stayed, since the visible part changed size.
  constrain();
  notify();
}

void ClipView::layout() {
  // A document placed by constraints spans the clip view's width and is as tall as its
  // content; placing it by the superview's bounds would move it with every scroll.
  if (document_ && !document_->translatesAutoresizingMaskIntoConstraints()) {
    Size fit = document_->fittingSize();
    document_->setFrame({0, 0, bounds().width(), std::max(0.0, fit.height)});
  }
  constrain();
}

void ClipView::draw(GraphicsContext& c, const Rect&) {
  if (!drawsBackground_) return;
  c.setFillColor(background_.resolved());
  c.fillRect(bounds());
}

void ClipView::subviewFrameSizeDidChange(View& view) {
  if (&view != document_.get()) return;
  constrain();
  notify();
}

// Does not notify; callers that need observers told do so themselves.
void ClipView::constrain() {
  Point next = constrainScrollPoint(bounds().origin);
  if (next != bounds().origin) setBoundsOrigin(next);
}

ClipView* enclosingClipView(const View& view) {
  for (View* v = view.superview(); v; v = v->superview()) {
    if (auto* clip = dynamic_cast<ClipView*>(v)) return clip;
  }
  return nullptr;
}

Rect visibleRectOf(const View& view) {
  Rect visible = view.bounds();
  for (View* v = view.superview(); v; v = v->superview()) {
    if (!v->clipsToBounds()) continue;
    Rect cut = view.convertRectFromView(v->bounds(), v);
    auto both = visible.intersection(cut);
    // Once one ancestor cuts everything away, those further up cannot bring anything back.
    if (!both) return {visible.origin, {0, 0}};
    visible = *both;
  }
  return visible;
}

bool scrollRectToVisible(View& view, Rect rect) {
  ClipView* clip = enclosingClipView(view);
  if (!clip) return false;
  Rect target = clip->convertRectFromView(rect, &view);
  Rect shown = clip->bounds();
  Point origin = shown.origin;
  // The least movement that brings the rectangle in; one taller than the view shows its start.
  auto fit = [](double lo, double hi, double viewLo, double viewLen) {
    // With 100 to 300 shown, a target at 280 to 320 gives 120, one at 50 to 80 gives 50, and one
    // at 150 to 180 leaves 100.
    if (hi - lo > viewLen) return lo;
    if (lo < viewLo) return lo;
    if (hi > viewLo + viewLen) return hi - viewLen;
    return viewLo;
  };
  origin.x = fit(target.minX(), target.maxX(), shown.minX(), shown.width());
  if (clip->isFlipped()) {
    origin.y = fit(target.minY(), target.maxY(), shown.minY(), shown.height());
  } else {
    // Unflipped, the top of a tall rectangle is its maxY: show that end first.
    double len = shown.height();
    if (target.height() > len) {
      origin.y = target.maxY() - len;
    } else {
      origin.y = fit(target.minY(), target.maxY(), shown.minY(), len);
    }
  }
  Point before = clip->bounds().origin;
  clip->scrollToPoint(origin);
  // Compared after the scroll because scrollToPoint clamps: a request beyond the document's end
  // may move nothing.
  return clip->bounds().origin != before;
}

}  // namespace platform
