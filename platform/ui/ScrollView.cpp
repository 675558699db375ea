/*
 * Keeps one scroll position, the origin of the clip view's bounds, and derives the scrollers from
 * it. Wheel, keys and paging go through scrollAlong(), while a dragged knob sets the point
 * directly. The observer on the clip view then calls reflectScrolledClipView(), which converts the
 * origin back to scroller values. tile() handles placement and must run after a change of size or
 * of the wanted scrollers.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ControlKeys.h"

namespace platform {

ScrollView::ScrollView(Rect frame) : View(frame) {
  clip_ = std::make_shared<ClipView>();
  clip_->setFrame({0, 0, frame.width(), frame.height()});
  addSubview(clip_);
  clip_->observeBounds([this] { reflectScrolledClipView(); });
  // Both scrollers exist whether wanted or not, because reflectScrolledClipView() uses them
  // without a null check. Nothing may move the clip view between registering the observer above
  // and this point.
  vertical_ = std::make_shared<Scroller>(Scroller::Orientation::vertical);
  horizontal_ = std::make_shared<Scroller>(Scroller::Orientation::horizontal);
  vertical_->onScroll = [this](double value) {
    Rect doc = clip_->documentRect();
    double range = std::max(0.0, doc.height() - clip_->bounds().height());
    Point at = clip_->bounds().origin;
    // Value 0 means the document's start, which lies at the largest y when the clip view is
    // unflipped. With a range of 600, value 0.25 gives y 150 flipped and 450 unflipped.
    at.y = clip_->isFlipped() ? value * range : (1 - value) * range;
    clip_->scrollToPoint(at);
  };
  horizontal_->onScroll = [this](double value) {
    Rect doc = clip_->documentRect();
    double range = std::max(0.0, doc.width() - clip_->bounds().width());
    clip_->scrollToPoint({value * range, clip_->bounds().origin.y});
  };
  vertical_->onPage = [this](int direction) { pageBy(direction); };
  horizontal_->onPage = [this](int direction) {
    double page = std::max(0.0, clip_->bounds().width() - pageOverlap_);
    scrollAlong(direction * page, 0);
  };
  tile();
}

void ScrollView::setHasVerticalScroller(bool on) {
  hasVertical_ = on;
  tile();
}

void ScrollView::setHasHorizontalScroller(bool on) {
  hasHorizontal_ = on;
  tile();
}

void ScrollView::setAutohidesScrollers(bool on) {
  autohides_ = on;
  reflectScrolledClipView();
}

void ScrollView::setFrameSize(Size size) {
  // The base class goes first so that tile() reads the new bounds.
  View::setFrameSize(size);
  tile();
}

void ScrollView::layout() {
  View::layout();
  tile();
}

void ScrollView::tile() {
  Rect b = bounds();
  // Overlay scrollers take no room: the clip view spans the whole scroll view.
  clip_->setFrame({0, 0, b.width(), b.height()});
  // Detaching a scroller leaves it owned by its member, so it can be attached again later; one
  // already in place just gets its new frame.
  auto place = [&](const std::shared_ptr<Scroller>& s, bool wanted, Rect frame) {
    if (!wanted) {
      if (s->superview()) s->removeFromSuperview();
      return;
    }
    if (s->superview() != this) addSubview(s);
    s->setFrame(frame);
  };
  double t = Scroller::thickness;
  // With both scrollers wanted, each gives up one thickness where they would otherwise cross.
  double corner = hasVertical_ && hasHorizontal_ ? t : 0;
  place(vertical_, hasVertical_, {b.width() - t, corner, t, std::max(0.0, b.height() - corner)});
  place(horizontal_, hasHorizontal_, {0, 0, std::max(0.0, b.width() - corner), t});
  reflectScrolledClipView();
}

// The inverse of the onScroll handlers. For a document 800 high with 200 shown, the range is 600;
// an unflipped origin at y 450 gives (600 - 450) / 600 = 0.25, and the knob's proportion is 200 /
// 800 = 0.25. A document that fits has range 0 and reports value 0.
void ScrollView::reflectScrolledClipView() {
  Rect doc = clip_->documentRect();
  Rect shown = clip_->bounds();
  auto value = [](double at, double range) { return range > 0 ? at / range : 0.0; };
  double rangeY = std::max(0.0, doc.height() - shown.height());
  double y = clip_->isFlipped() ? shown.minY() : rangeY - shown.minY();
  vertical_->setValue(value(y, rangeY), doc.height() > 0 ? shown.height() / doc.height() : 1);
  double rangeX = std::max(0.0, doc.width() - shown.width());
  horizontal_->setValue(value(shown.minX(), rangeX), doc.width() > 0 ? shown.width() / doc.width() : 1);
  // Without autohiding an unusable scroller still shows its empty track's knob of full length.
  vertical_->setHidden(autohides_ && !vertical_->isUsable());
  horizontal_->setHidden(autohides_ && !horizontal_->isUsable());
}

void ScrollView::flashScrollers() {
  if (hasVertical_) vertical_->flash();
  if (hasHorizontal_) horizontal_->flash();
}

void ScrollView::scrollAlong(double dx, double dy) {
  Point at = clip_->bounds().origin;
  at.x += dx;
  at.y += clip_->isFlipped() ? dy : -dy;
  Point before = clip_->bounds().origin;
  clip_->scrollToPoint(at);
  // The origin is read again after the call, so a scroll that moved nothing, as at the document's
  // end, does not flash the scrollers.
  if (clip_->bounds().origin != before) flashScrollers();
}

void ScrollView::pageBy(int direction) {
  // A view 300 high moves by 290 with an overlap of 10. One shorter than the overlap moves by 0,
  // not backwards.
  double page = std::max(0.0, clip_->bounds().height() - pageOverlap_);
  scrollAlong(0, direction * page);
}

void ScrollView::scrollToBeginningOfDocument() {
  Rect doc = clip_->documentRect();
  // The whole height is at least as far as the start can be, from any position within the
  // document; stopping at the edge is left to scrollToPoint().
  scrollAlong(0, -doc.height());
}

void ScrollView::scrollToEndOfDocument() {
  Rect doc = clip_->documentRect();
  scrollAlong(0, doc.height());
}

void ScrollView::scrollWheel(const Event& event) {
  Rect doc = clip_->documentRect();
  Rect shown = clip_->bounds();
  bool canY = doc.height() > shown.height();
  bool canX = doc.width() > shown.width();
  // With nothing to scroll on either axis, the event goes to the base class instead of being
  // swallowed here.
  if (!canX && !canY) {
    View::scrollWheel(event);
    return;
  }
  double dx = event.scrollingDeltaX, dy = event.scrollingDeltaY;
  if (!event.hasPreciseScrollingDeltas) {
    // Coarse deltas count notches and need scaling to points: 1000 visible points give 100 a
    // notch, 125 give 25. Precise deltas are used as they are.
    double lineY = lineScroll_ ? *lineScroll_ : std::pow(std::max(1.0, shown.height()), 2.0 / 3.0);
    double lineX = lineScroll_ ? *lineScroll_ : std::pow(std::max(1.0, shown.width()), 2.0 / 3.0);
    dx *= lineX;
    dy *= lineY;
  }
  // A positive delta moves the content down (or right), bringing its start into view.
  scrollAlong(canX ? -dx : 0, canY ? -dy : 0);
}

void ScrollView::keyDown(const Event& event) {
  switch (ControlKeys::of(event)) {
    case ControlKeys::Key::pageDown: pageBy(1); return;
    case ControlKeys::Key::pageUp: pageBy(-1); return;
    case ControlKeys::Key::home: scrollToBeginningOfDocument(); return;
    case ControlKeys::Key::end: scrollToEndOfDocument(); return;
    default: View::keyDown(event); return;
  }
}

// Lists the document directly, without the clip view between, and leaves out hidden views. The
// pointers are not owning.
std::vector<AccessibilityElement*> ScrollView::accessibilityChildren() {
  std::vector<AccessibilityElement*> out;
  if (auto* doc = documentView(); doc && !doc->isHidden()) out.push_back(doc);
  if (hasVertical_ && !vertical_->isHidden()) out.push_back(vertical_.get());
  if (hasHorizontal_ && !horizontal_->isHidden()) out.push_back(horizontal_.get());
  return out;
}

}  // namespace platform
