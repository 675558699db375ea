/*
 * Shows a controller's view in a borderless window of its own, on a card whose arrow points at a
 * rectangle of another view. show() works in screen coordinates: it picks a side of the anchor,
 * turns to the opposite side when the screen leaves no room, slides the frame back on screen, and
 * hands the final side and arrow position to the frame view that draws the card. While the window
 * is up, an event monitor feeds handle(), which may end in close(). The window and the monitor
 * live and go together, so close() is the one place that takes both down.
 */
#include "platform/ui/Popover.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// The card, its arrow and the content inside it.
class PopoverFrameView final : public View {
 public:
  PopoverFrameView(Rect frame, RectEdge edge, double arrowAt) : View(frame), edge_(edge), arrowAt_(arrowAt) {}

  // The bounds less a strip for the arrow on the side that faces the anchor. For minY, were the
  // arrow 10 points high, a 100 by 60 view would have a 100 by 50 card starting at y 0, with the
  // strip above it.
  Rect cardRect() const {
    Rect b = bounds();
    double a = Popover::arrowHeight;
    switch (edge_) {
      case RectEdge::minY: return {b.minX(), b.minY(), b.width(), b.height() - a};  // below: arrow on top
      case RectEdge::maxY: return {b.minX(), b.minY() + a, b.width(), b.height() - a};
      case RectEdge::minX: return {b.minX(), b.minY(), b.width() - a, b.height()};
      case RectEdge::maxX: return {b.minX() + a, b.minY(), b.width() - a, b.height()};
    }
    return b;
  }

  // The half-point inset keeps the one-point outline inside the bounds. The arrow's feet start
  // half a point within the card so that the two paths overlap, and its tip ends one point short
  // of the view's edge.
  Path shape() const {
    Rect card = cardRect().insetBy(0.5, 0.5);
    Path path = Path::roundedRect(card, Popover::cornerRadius, CornerCurve::continuous);
    double a = Popover::arrowHeight - 0.5, w = Popover::arrowWidth / 2;
    Path arrow;
    switch (edge_) {
      case RectEdge::minY:
        arrow.moveTo({arrowAt_ - w, card.maxY() - 0.5});
        arrow.lineTo({arrowAt_, card.maxY() + a});
        arrow.lineTo({arrowAt_ + w, card.maxY() - 0.5});
        break;
      case RectEdge::maxY:
        arrow.moveTo({arrowAt_ - w, card.minY() + 0.5});
        arrow.lineTo({arrowAt_, card.minY() - a});
        arrow.lineTo({arrowAt_ + w, card.minY() + 0.5});
        break;
      case RectEdge::minX:
        arrow.moveTo({card.maxX() - 0.5, arrowAt_ - w});
        arrow.lineTo({card.maxX() + a, arrowAt_});
        arrow.lineTo({card.maxX() - 0.5, arrowAt_ + w});
        break;
      case RectEdge::maxX:
        arrow.moveTo({card.minX() + 0.5, arrowAt_ - w});
        arrow.lineTo({card.minX() - a, arrowAt_});
        arrow.lineTo({card.minX() + 0.5, arrowAt_ + w});
        break;
    }
    arrow.close();
    path.addPath(arrow);
    return path;
  }

  void draw(GraphicsContext& c, const Rect&) override {
    bool dark = Appearance::currentDrawing()->isDark();
    Path p = shape();
    c.setFillColor(dark ? Color::rgb255(50, 50, 52) : Color::rgb255(252, 252, 252));
    c.fill(p);
    c.setStrokeColor(dark ? Color::white(1, 0.2) : Color::white(0, 0.12));
    c.setLineWidth(1);
    c.stroke(p);
    // The arrow's join with the card is covered again so that no seam shows.
    c.setFillColor(dark ? Color::rgb255(50, 50, 52) : Color::rgb255(252, 252, 252));
    Rect card = cardRect();
    // One point narrower than the arrow at each foot, so the patch hides the card's outline under
    // the arrow but leaves the outline where the two meet.
    double w = Popover::arrowWidth / 2 - 1;
    switch (edge_) {
      case RectEdge::minY: c.fillRect({arrowAt_ - w, card.maxY() - 2, 2 * w, 2}); break;
      case RectEdge::maxY: c.fillRect({arrowAt_ - w, card.minY(), 2 * w, 2}); break;
      case RectEdge::minX: c.fillRect({card.maxX() - 2, arrowAt_ - w, 2, 2 * w}); break;
      case RectEdge::maxX: c.fillRect({card.minX(), arrowAt_ - w, 2, 2 * w}); break;
    }
  }

  std::string accessibilityRole() const override { return AccessibilityRole::popover; }
  bool isAccessibilityElement() const override { return true; }

 private:
  // The side of the anchor the popover stands on; the arrow is on the opposite side of the card.
  RectEdge edge_;
  // The arrow's centre along its side, measured from the view's left or bottom edge.
  double arrowAt_;
};

// The popover's window never takes the keyboard from the window it points into.
class PopoverWindow final : public Window {
 public:
  using Window::Window;
  bool canBecomeKeyWindow() const override { return false; }
};

RectEdge opposite(RectEdge e) {
  switch (e) {
    case RectEdge::minX: return RectEdge::maxX;
    case RectEdge::maxX: return RectEdge::minX;
    case RectEdge::minY: return RectEdge::maxY;
    case RectEdge::maxY: return RectEdge::minY;
  }
  return e;
}

}  // namespace

Popover::Popover() = default;

Popover::~Popover() {
  // Gone without a close: no one is left to tell.
  onDidClose = nullptr;
  close();
}

void Popover::setContentViewController(std::shared_ptr<ViewController> controller) {
  controller_ = std::move(controller);
}

// The size set here wins, then the controller's preferred size, then the view's present frame. A
// size counts only when both its sides are positive, so 300 by 0 is passed over.
Size Popover::contentSize() const {
  if (contentSize_.width > 0 && contentSize_.height > 0) return contentSize_;
  if (!controller_) return {};
  Size preferred = controller_->preferredContentSize();
  if (preferred.width > 0 && preferred.height > 0) return preferred;
  return controller_->view()->frame().size;
}

// Only stored: a popover already on show keeps its size until the next show().
void Popover::setContentSize(Size size) { contentSize_ = size; }

void Popover::show(Rect rect, View& positioningView, RectEdge preferredEdge) {
  Window* parent = positioningView.window();
  if (!parent || !controller_) return;
  Rect inWindow = positioningView.convertRectToView(rect, nullptr);
  Rect anchor = inWindow.offsetBy(parent->frame().minX(), parent->frame().minY());
  // The edge named in the view's coordinates, as a side on the screen.
  RectEdge edge = preferredEdge;
  // In a flipped view minY is the top edge, which is maxY on the screen, where y grows upward.
  if (positioningView.isFlipped() && (edge == RectEdge::minY || edge == RectEdge::maxY)) edge = opposite(edge);
  Size content = contentSize();
  bool vertical = edge == RectEdge::minY || edge == RectEdge::maxY;
  Size size = vertical ? Size{content.width, content.height + arrowHeight} : Size{content.width + arrowHeight, content.height};
  auto place = [&](RectEdge side) {
    switch (side) {
      case RectEdge::minY: return Rect{anchor.midX() - size.width / 2, anchor.minY() - size.height, size.width, size.height};
      case RectEdge::maxY: return Rect{anchor.midX() - size.width / 2, anchor.maxY(), size.width, size.height};
      case RectEdge::minX: return Rect{anchor.minX() - size.width, anchor.midY() - size.height / 2, size.width, size.height};
      case RectEdge::maxX: return Rect{anchor.maxX(), anchor.midY() - size.height / 2, size.width, size.height};
    }
    return Rect{};
  };
  Rect frame = place(edge);
  auto screen = Screen::containing(anchor);
  if (screen) {
    Rect v = screen->visibleFrame;
    bool fits = v.minX() <= frame.minX() && frame.maxX() <= v.maxX() && v.minY() <= frame.minY() && frame.maxY() <= v.maxY();
    // Only running off the screen away from the anchor calls for the other side; an overrun along
    // the anchor's side is cured by sliding.
    bool outward = vertical ? (frame.minY() < v.minY() || frame.maxY() > v.maxY())
                            : (frame.minX() < v.minX() || frame.maxX() > v.maxX());
    if (!fits && outward) {
      // The opposite side lies on the same axis, so vertical and size still hold.
      edge = opposite(edge);
      frame = place(edge);
    }
    // Slid along the anchor's side to stay on the screen; the arrow keeps pointing at it.
    if (vertical) {
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires; a popover wider than the screen starts at its left edge. With an anchor centred
      // at 120, a width of 200 and a screen from 50, x moves from 20 to 50.
      frame.origin.x = std::clamp(frame.minX(), v.minX(), std::max(v.minX(), v.maxX() - frame.width()));
    } else {
      frame.origin.y = std::clamp(frame.minY(), v.minY(), std::max(v.minY(), v.maxY() - frame.height()));
    }
  }
  // Rounded before the arrow is placed, since arrowAt is measured from the frame's final origin.
  frame = frame.integral();
  // Keeps the whole foot of the arrow clear of the rounded corners. Within that limit the arrow
  // takes up the slide: an anchor centred at 120 over a frame starting at 50 gives 70.
  double limit = cornerRadius + arrowWidth / 2;
  double arrowAt = vertical ? std::clamp(anchor.midX() - frame.minX(), limit, frame.width() - limit)
                            : std::clamp(anchor.midY() - frame.minY(), limit, frame.height() - limit);

  // Showing again replaces the window without calling onDidClose and keeps the monitor already
  // installed; a second one would handle each event twice.
  bool reopening = window_ != nullptr;
  if (window_) {
    window_->orderOut();
    window_.reset();
  }
  auto window = std::make_unique<PopoverWindow>(frame, WindowStyle::borderless);
  window->setLevel(parent->level() + 1);
  // The strip beside the arrow and the corners outside the card have to show what lies behind.
  window->setOpaque(false);
  window->setHasShadow(true);
  window->setReleasedWhenClosed(false);
  window->setExcludedFromWindowsMenu(true);
  auto card = std::make_shared<PopoverFrameView>(Rect{0, 0, frame.width(), frame.height()}, edge, arrowAt);
  ViewRef view = controller_->viewRef();
  view->removeFromSuperview();
  Rect inside = card->cardRect();
  view->setFrame({inside.minX(), inside.minY(), content.width, content.height});
  card->addSubview(view);
  window->setContentView(card);
  window->orderFront();
  window_ = std::move(window);
  screenEdge_ = edge;
  // The monitor captures this, so it must be removed before the popover goes; the destructor does
  // so through close().
  if (!reopening) monitor_ = EventMonitor::addLocalMonitor([this](Window& w, const Event& e) { return handle(w, e); });
}

void Popover::close() {
  if (!window_) return;
  if (monitor_) EventMonitor::removeMonitor(monitor_);
  monitor_ = 0;
  // The content goes back to its controller, out of the window that is going away.
  if (controller_ && controller_->isViewLoaded()) controller_->view()->removeFromSuperview();
  window_->orderOut();
  window_.reset();
  // Called last, with window_ and monitor_ already cleared, so a callback that calls close() finds
  // nothing to do and one that calls show() starts afresh.
  if (onDidClose) onDidClose();
}

// True swallows the event, false lets it travel on. Escape is caught here because the popover's
// window never becomes key.
bool Popover::handle(Window& window, const Event& event) {
  if (behavior_ == Behavior::applicationDefined || !window_) return false;
  if (event.type == Event::Type::keyDown && ControlKeys::of(event) == ControlKeys::Key::escape) {
    close();
    return true;
  }
  // A press anywhere else closes it; the press still reaches what it landed on.
  if (event.isMouseDown() && &window != window_.get()) close();
  return false;
}

}  // namespace platform
