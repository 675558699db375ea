/*
 * Shows a drawn cursor in place of the system's while a grip lasts. CursorOverlay::show picks the
 * figure, places the window and hides the system cursor; follow moves the window, engaged closes
 * the hand, and retire undoes the hiding. The first three go through place, which turns a top-left
 * point into a window frame and first runs rehideCheck, in case the system cursor is visible
 * again. hides_ counts the hide calls still to be matched by show calls. CursorView supplies the
 * size and hot spot that place needs, so the figure must be set before placing.
 */
#include "Kivo/windows/CursorOverlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Screen.h"
#include "window-engine/Log.h"

namespace kivo {

namespace {

std::uint64_t uptimeNanoseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The cached look belongs to the old figure, so it is dropped here and rebuilt by the next look()
// call. A reference obtained from look() does not survive a change of figure.
void CursorView::setFigure(const CursorFigure& figure) {
  if (figure == figure_) return;
  figure_ = figure;
  look_.reset();
  setNeedsDisplay();
}

const CursorView::Look& CursorView::look() {
  if (!look_) {
    Look look;
    look.art = SystemCursor::art(figure_);
    if (look.art) {
      // The margin goes on each side, so the hot spot moves by it once and the size grows by it
      // twice: a 24 by 24 image with its hot spot at (12, 12) gives a 30 by 30 window and (15,
      // 15).
      auto size = look.art->image.size();
      look.windowSize = {size.width + 6, size.height + 6};
      look.hotSpot = {look.art->hotSpot.x + 3, look.art->hotSpot.y + 3};
    } else {
      look.windowSize = {28, 28};
      look.hotSpot = {14, 14};
    }
    look_ = look;
  }
  return *look_;
}

void CursorView::draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) {
  auto dirty = dirtyRect.intersection(bounds());
  if (!dirty || dirty->isEmpty()) return;
  context.clearRect(*dirty);
  const Look& current = look();
  if (current.art) {
    context.save();
    context.setShadow(current.art->shadow);
    auto size = current.art->image.size();
    context.drawImage(current.art->image, {3, 3, size.width, size.height});
    context.restore();
    return;
  }
  // The resize figure without artwork: a double arrow along the grabbed quarter's diagonal.
  const platform::Point c{bounds().midX(), bounds().midY()};
  // In the 28-point square r is 10, so with backslash set the shaft runs from about (6.9, 6.9) to
  // (21.1, 21.1), down to the right because y grows downwards.
  const double r = bounds().width() / 2 - 4;
  const double half = std::sqrt(0.5);
  const double s = figure_.backslash ? half : -half;
  const platform::Point u{half, s};
  const platform::Point a{c.x - r * u.x, c.y - r * u.y}, b{c.x + r * u.x, c.y + r * u.y};
  platform::Path arrow;
  arrow.moveTo(a);
  arrow.lineTo(b);
  auto barbs = [&](platform::Point tip, platform::Point back) {
    // Two 7-point barbs at 30° either side of the shaft, pointing back along it.
    for (double turn : {M_PI / 6, -M_PI / 6}) {
      double x = back.x * std::cos(turn) - back.y * std::sin(turn);
      double y = back.x * std::sin(turn) + back.y * std::cos(turn);
      arrow.moveTo(tip);
      arrow.lineTo({tip.x + 7 * x, tip.y + 7 * y});
    }
  };
  barbs(b, {-u.x, -u.y});
  barbs(a, u);
  context.save();
  context.setLineCap(platform::LineCap::round);
  // The wide dark stroke goes first; the 2-point white one on top leaves a 1-point dark rim on
  // each side.
  context.setStrokeColor(platform::Color::black().withAlpha(0.7));
  context.setLineWidth(4);
  context.stroke(arrow);
  context.setStrokeColor(platform::Color::white(1));
  context.setLineWidth(2);
  context.stroke(arrow);
  context.restore();
}

CursorOverlay::CursorOverlay(CursorControl cursor)
    : cursor_(std::move(cursor)), self_(std::make_shared<CursorOverlay*>(this)) {}

CursorOverlay::~CursorOverlay() {
  if (spaceObserver_) platform::SystemPlatform::get<platform::Workspace>().removeObserver(*spaceObserver_);
  *self_ = nullptr;
}

void CursorOverlay::show(const std::optional<vrel::Grip>& grip) {
  if (!grip || grip->gesture == vrel::Gesture::snap) {
    retire();
    return;
  }
  CursorFigure figure =
      grip->gesture == vrel::Gesture::move ? CursorFigure::openHand() : CursorFigure::resize(grip->isBackslash());
  if (retired) return;
  if (!cursor_.canHide || !cursor_.canHide()) return;
  auto screens = platform::Screen::screens();
  if (screens.empty()) return;
  primaryMaxY_ = screens.front().frame.maxY();

  if (!window_) {
    view_ = std::make_shared<CursorView>();
    window_ = std::make_unique<platform::Window>(platform::Rect{}, platform::WindowStyle::borderless);
    window_->setTitle("Kivo");
    window_->setOpaque(false);
    window_->setHasShadow(false);
    // Besides letting clicks through, this makes OwnWindows::containsOnMain skip the window, which
    // lies under the pointer during a drag.
    window_->setIgnoresMouseEvents(true);
    window_->setLevel(cursorLevel);
    window_->setCollectionBehavior(platform::WindowCollection::canJoinAllSpaces | platform::WindowCollection::stationary |
                                   platform::WindowCollection::ignoresCycle);
    window_->setReleasedWhenClosed(false);
    window_->setContentView(view_);
  }
  view_->setFigure(figure);
  place(grip->startPoint);
  window_->setHasShadow(false);
  window_->orderFront();
  if (hides_ == 0) {
    hides_ = 1;
    if (cursor_.hide) cursor_.hide();
  }
  if (!spaceObserver_) {
    // The callback holds a weak reference to self_, whose pointer the destructor clears, so a late
    // notice finds nothing to call.
    std::weak_ptr<CursorOverlay*> weak = self_;
    spaceObserver_ = platform::SystemPlatform::get<platform::Workspace>().addObserver(
        platform::WorkspaceNotification::activeSpaceDidChange, [weak](const platform::WorkspaceEvent&) {
          auto held = weak.lock();
          if (held && *held != nullptr) (*held)->spaceChanged();
        });
  }
}

// An unknown visibility counts as hidden. After the first hide in show, seven more are allowed; if
// the cursor is still visible at a count of 8, the window goes away but hides_ stays, so that
// retire can still balance the calls.
void CursorOverlay::rehideCheck() {
  if (hides_ <= 0 || !window_ || !window_->isVisible() || !cursor_.isVisible || cursor_.isVisible() != true) return;
  if (hides_ > maximumHides - 1) {
    // The system keeps showing its cursor: better one pointer than two.
    window_->orderOut();
    vrel::Log::write([&] { return "markoer: stadig synlig efter " + std::to_string(hides_) + " skjul, Kivos markoer lagt vaek"; });
    return;
  }
  ++hides_;
  if (cursor_.hide) cursor_.hide();
}

void CursorOverlay::place(platform::Point point) {
  placedAt_ = point;
  rehideCheck();
  if (!primaryMaxY_ || !view_) return;
  const auto& look = view_->look();
  platform::Rect topLeft{point.x - look.hotSpot.x, point.y - look.hotSpot.y, look.windowSize.width,
                         look.windowSize.height};
  // Flips y about the primary screen's top edge: with that at 900, the point (100, 200) and the
  // 28-point look give a top-left rectangle from y 186 to 214, so the window's bottom edge lies at
  // 686.
  platform::Rect frame{topLeft.minX(), *primaryMaxY_ - topLeft.maxY(), topLeft.width(), topLeft.height()};
  window_->setFrame(frame, false);
  view_->setFrame({{0, 0}, frame.size});
}

void CursorOverlay::follow(platform::Point point) {
  if (!window_ || !window_->isVisible() || !view_) return;
  const bool timing = vrel::Log::isEnabled();
  const std::uint64_t start = timing ? uptimeNanoseconds() : 0;
  place(point);
  if (timing && moveTimes_.size() < maximumMoveTimes) moveTimes_.push_back(uptimeNanoseconds() - start);
}

void CursorOverlay::engaged() {
  if (!window_ || !window_->isVisible() || !view_ || !placedAt_) return;
  // The closed hand may have another size or hot spot, so the window is placed again at the last
  // point. A resize figure stays as it is.
  if (view_->figure() == CursorFigure::openHand()) view_->setFigure(CursorFigure::closedHand());
  place(*placedAt_);
}

void CursorOverlay::spaceChanged() {
  if (!window_) return;
  vrel::Log::write([&] {
    auto visible = cursor_.isVisible ? cursor_.isVisible() : std::nullopt;
    return std::string("markoer: skrivebordet skiftede, systemets markoer synlig ") +
           (visible ? (*visible ? "ja" : "nej") : "ukendt");
  });
  rehideCheck();
}

void CursorOverlay::retire() {
  if (window_) window_->orderOut();
  if (spaceObserver_) platform::SystemPlatform::get<platform::Workspace>().removeObserver(*spaceObserver_);
  spaceObserver_.reset();
  if (hides_ > 0) vrel::Log::write([&] { return "markoer: slip efter " + std::to_string(hides_) + " skjul"; });
  if (!moveTimes_.empty()) {
    vrel::Log::write([&] {
      auto sorted = moveTimes_;
      std::ranges::sort(sorted);
      // n is at least 1 here, so the indexes below stay in range: 200 moves read entries 100, 190
      // and 199, and a single move reads entry 0 three times.
      auto n = sorted.size();
      auto micro = [&](std::size_t i) { return std::to_string(sorted[i] / 1000); };
      return "markoer: " + (view_ ? view_->figure().text() : std::string("ingen")) + " flyttet " + std::to_string(n) +
             " gange, median " + micro(n / 2) + " µs, p95 " + micro(n * 95 / 100) + " µs, hoejst " + micro(n - 1) + " µs";
    });
    moveTimes_.clear();
  }
  while (hides_ > 0) {
    --hides_;
    if (cursor_.show) cursor_.show();
  }
}

}  // namespace kivo
