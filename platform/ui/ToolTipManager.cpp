/*
 * Follows the pointer through the events a window is about to handle and puts up or removes a tip
 * window to match. A mouse move looks up the tip under the pointer and then keeps, swaps or
 * schedules it, while presses, scrolling and leaving cancel it. Three optional tips hold the
 * state: one waiting for its delay, one on screen, one held back after a press. A counter ties
 * each delayed block to the request that queued it, so cancelling means raising the counter.
 */
#include "platform/ui/ToolTipManager.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double maxTextWidth = 300;
constexpr double padding = 5;
const Font& tipFont() {
  static const Font font = Font::system(11);
  return font;
}

TextLayout layoutTip(const std::string& text, std::optional<double> width) {
  TextLayoutOptions options;
  options.width = width;
  options.wraps = width.has_value();
  return TextLayout(AttributedString(text, TextAttributes{tipFont(), DynamicColor::label().resolved(), 0}), options);
}

// The tip itself: the text on a small rounded card.
class ToolTipView final : public View {
 public:
  explicit ToolTipView(std::string text) : text_(std::move(text)) {}
  void draw(GraphicsContext& c, const Rect&) override {
    bool dark = Appearance::currentDrawing()->isDark();
    // Half a point in, so the 1-point stroke centred on this path stays within the bounds.
    Rect card = bounds().insetBy(0.5, 0.5);
    c.setFillColor(dark ? Color::rgb255(58, 58, 60) : Color::rgb255(250, 250, 250));
    c.fill(Path::roundedRect(card, 4));
    c.setStrokeColor(dark ? Color::white(1, 0.18) : Color::white(0, 0.18));
    c.setLineWidth(1);
    c.stroke(Path::roundedRect(card, 4));
    // Taking off both paddings gives back the width show() measured with, so the lines break in
    // the same places.
    auto layout = layoutTip(text_, bounds().width() - 2 * padding);
    layout.draw(c, {padding, padding});
  }
  std::string accessibilityRole() const override { return AccessibilityRole::helpTag; }
  std::string accessibilityLabel() const override { return text_; }
  bool isAccessibilityElement() const override { return true; }

 private:
  std::string text_;
};

}  // namespace

// Two rectangles of one view with equal text count as one tip.
bool ToolTipManager::Tip::same(const Tip& other) const {
  return text == other.text && view.lock() == other.view.lock();
}

ToolTipManager& ToolTipManager::shared() {
  static ToolTipManager manager;
  return manager;
}

std::optional<std::string> ToolTipManager::shownText() const {
  if (!shown_ || !tipWindow_) return std::nullopt;
  return shown_->text;
}

std::optional<ToolTipManager::Tip> ToolTipManager::tipAt(Window& window, Point inWindow) const {
  View* content = window.contentView();
  if (!content || window.ignoresMouseEvents()) return std::nullopt;
  // An empty text does not end the search; the superviews are still asked.
  for (View* v = content->hitTest(inWindow); v; v = v->superview()) {
    auto text = v->toolTipAt(v->convertPointFromView(inWindow, nullptr));
    if (text && !text->empty()) return Tip{v->weak_from_this(), *text};
  }
  return std::nullopt;
}

void ToolTipManager::windowWillSendEvent(Window& window, const Event& event) {
  if (tipWindow_ && &window == tipWindow_.get()) return;
  using Type = Event::Type;
  switch (event.type) {
    case Type::keyDown:
    case Type::leftMouseDown:
    case Type::rightMouseDown:
    case Type::otherMouseDown:
    case Type::scrollWheel: {
      // A press puts the tip away until the pointer moves off it.
      auto tip = shown_ ? shown_ : pending_;
      // A press or scroll before any tip was due still holds back the one under the pointer; a key
      // press only affects a tip already shown or pending.
      if (!tip && event.type != Type::keyDown) tip = tipAt(window, event.locationInWindow);
      suppressed_ = tip;
      pending_.reset();
      ++generation_;
      hide();
      return;
    }
    case Type::mouseExited:
      // An exit that names a tracking area concerns that area, not the window.
      if (event.trackingArea) return;
      pending_.reset();
      suppressed_.reset();
      ++generation_;
      hide();
      return;
    case Type::mouseMoved: break;
    default: return;
  }
  Point screen{window.frame().minX() + event.locationInWindow.x, window.frame().minY() + event.locationInWindow.y};
  // Stored before the early returns below, so a delayed tip appears at the latest position, not
  // where the wait began.
  lastScreenPoint_ = screen;
  auto tip = tipAt(window, event.locationInWindow);
  if (!tip) {
    pending_.reset();
    suppressed_.reset();
    ++generation_;
    hide();
    return;
  }
  if (suppressed_ && suppressed_->same(*tip)) return;
  suppressed_.reset();
  if (shown_ && tipWindow_) {
    if (!shown_->same(*tip)) show(*tip, screen);
    return;
  }
  // Further moves within the same tip do not restart the delay.
  if (pending_ && pending_->same(*tip)) return;
  schedule(*tip, window);
}

void ToolTipManager::schedule(const Tip& tip, Window& window) {
  pending_ = tip;
  // If this request is number 7 and a later event raises the counter to 8, the block finds 7 != 8
  // and does nothing.
  std::uint64_t generation = ++generation_;
  // The window may be destroyed during the delay, so the block must ask hasWindow before it
  // dereferences this pointer.
  Window* owner = &window;
  auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(initialDelaySeconds));
  mainQueue().after(delay, [this, generation, owner] {
    if (generation != generation_ || !pending_) return;
    Tip tip = *pending_;
    pending_.reset();
    auto view = tip.view.lock();
    // The pointer may still rest there while the view or its window has gone.
    if (!view || !Application::shared().hasWindow(owner) || view->window() != owner || !owner->isVisible()) return;
    show(tip, lastScreenPoint_);
  });
}

void ToolTipManager::show(const Tip& tip, Point pointer) {
  // This clears shown_, so `tip` must not refer to it.
  hide();
  auto measured = layoutTip(tip.text, std::nullopt).size();
  // Rounded up so a fraction cannot force a wrap: 120.4 becomes 121, while 412.3 is capped at 300
  // and wraps.
  double width = std::min(maxTextWidth, std::ceil(measured.width));
  double textHeight = std::ceil(layoutTip(tip.text, width).size().height);
  Size size{width + 2 * padding, textHeight + 2 * padding};
  // Screen y grows upwards: with the pointer at 500 and a height of 24, the origin is 458 and the
  // top edge 482.
  Rect frame{pointer.x, pointer.y - pointerGap - size.height, size.width, size.height};
  // Kept on the pointer's screen: above the pointer when there is no room below it.
  if (auto screen = Screen::containing({pointer, {1, 1}})) {
    Rect visible = screen->visibleFrame;
    if (frame.minY() < visible.minY()) frame.origin.y = pointer.y + 4;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a tip wider than the screen starts at its left edge.
    frame.origin.x = std::clamp(frame.minX(), visible.minX(), std::max(visible.minX(), visible.maxX() - size.width));
    frame.origin.y = std::clamp(frame.minY(), visible.minY(), std::max(visible.minY(), visible.maxY() - size.height));
  }
  auto window = std::make_unique<Window>(frame, WindowStyle::borderless);
  window->setLevel(WindowLevel::popUpMenu);
  window->setOpaque(false);
  window->setHasShadow(true);
  window->setIgnoresMouseEvents(true);
  window->setReleasedWhenClosed(false);
  window->setExcludedFromWindowsMenu(true);
  auto view = std::make_shared<ToolTipView>(tip.text);
  view->setFrame({0, 0, size.width, size.height});
  window->setContentView(view);
  window->orderFront();
  tipWindow_ = std::move(window);
  shown_ = tip;
}

// Leaves pending_ and suppressed_ alone; callers that cancel a wait clear those and raise the
// counter themselves.
void ToolTipManager::hide() {
  shown_.reset();
  if (!tipWindow_) return;
  tipWindow_->orderOut();
  tipWindow_.reset();
}

void ToolTipManager::reset() {
  pending_.reset();
  suppressed_.reset();
  ++generation_;
  hide();
}

}  // namespace platform
