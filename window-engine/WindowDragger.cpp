/*
 * Turns the gesture recogniser's outcomes into work on a real window. handle passes an arm or
 * engage to grab, which fills held_ with the window, its starting frame and its screens; later
 * moves read and update that hold, and a disarm empties it. Moves and resizes write the window's
 * frame as they go, while a snap shows a preview and writes the frame at disarm. Nothing here
 * locks, so the calls must come from one thread.
 */
#include "window-engine/WindowDragger.h"

#include <chrono>
#include <utility>

#include "window-engine/Log.h"

namespace vrel {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t microsecondsSince(Clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

}  // namespace

WindowDragger::WindowDragger(Callbacks callbacks, double margin, Snapper snapper)
    : callbacks_(std::move(callbacks)), margin_(margin), snapper_(snapper) {
  // Filled in here so that grab can call locate without a check; the other callbacks may be empty
  // and are tested before they are called.
  if (!callbacks_.locate) callbacks_.locate = [](Point p) { return AccessibilityWindow::at(p); };
}

void WindowDragger::handle(const Outcome& outcome) {
  if (const auto* arm = std::get_if<GestureRecognizer::Arm>(&outcome)) {
    grab(arm->gesture, arm->origin);
  } else if (const auto* engage = std::get_if<GestureRecognizer::Engage>(&outcome)) {
    grab(engage->gesture, engage->origin);
  } else if (const auto* move = std::get_if<GestureRecognizer::Move>(&outcome)) {
    moved(move->to);
  } else if (std::holds_alternative<GestureRecognizer::Disarm>(outcome)) {
    // The frame must be written before release, which empties held_ and with it the window and the
    // target. snap starts as the window's own frame, so a disarm without a move writes that frame
    // back.
    if (held_ && held_->grip.gesture == Gesture::snap && held_->snap) setFrameOnRelease(*held_->snap);
    release();
  }
}

void WindowDragger::grab(Gesture gesture, Point origin) {
  if (held_ && held_->grip.gesture == gesture && held_->grip.startPoint == origin) {
    // The engage that follows the arm: the hold made at arm stands unless the window moved.
    auto started = Clock::now();
    auto frame = held_->window.frame();
    auto took = microsecondsSince(started);
    // A frame that cannot be read fails this test as well, and the window is then looked up again.
    if (frame && *frame == held_->grip.startFrame) {
      Log::grabAlreadyHeld(gesture, origin, took);
      return;
    }
    Log::grabFrameChanged(frame, took, held_->grip.startFrame);
  }
  release();
  Log::grab(gesture, origin);
  auto asked = Clock::now();
  bool own = callbacks_.isOwnWindow && callbacks_.isOwnWindow(origin);
  Log::grabOwnWindow(own, microsecondsSince(asked));
  if (own) return;
  auto window = callbacks_.locate(origin);
  if (!window) {
    Log::grabNoWindow(origin);
    return;
  }
  auto frame = window->frame();
  if (!frame) {
    Log::grabNoWindow(origin);
    return;
  }
  ScreenSet screens = callbacks_.screens ? callbacks_.screens() : ScreenSet{};
  Grip grip(gesture, *frame, origin);
  // A snap belongs to the screen under the pointer, a move or resize to the one under the window's
  // centre, the same point constrained tests later.
  Point probe = gesture == Gesture::snap ? origin : Point{frame->midX(), frame->midY()};
  auto screen = screens.screen(probe);
  held_ = Held{grip, *window, screen, screens, *frame, gesture == Gesture::snap ? std::optional(*frame) : std::nullopt,
               false};
  if (gesture == Gesture::snap) {
    Log::snapFieldRequested(*frame);
    if (callbacks_.preview) callbacks_.preview(*frame);
  } else if (callbacks_.reportGrip) {
    callbacks_.reportGrip(grip);
  }
}

void WindowDragger::moved(Point p) {
  if (!held_) return;
  if (!held_->raised) {
    // Set before the calls, whose results are only logged, so a failed raise is not tried again
    // and the drag goes on.
    held_->raised = true;
    std::int32_t raised = held_->window.raise();
    std::int32_t activated = held_->window.activateApplication();
    Log::raise(held_->grip.gesture, raised, activated);
    if (held_->grip.gesture == Gesture::snap) {
      snapUpdate(p);
      return;
    }
    if (callbacks_.reportEngaged) callbacks_.reportEngaged();
  } else if (held_->grip.gesture == Gesture::snap) {
    snapUpdate(p);
    return;
  }
  Rect proposed = held_->grip.frame(p, minimumWidth, minimumHeight);
  write(constrained(proposed));
}

Rect WindowDragger::constrained(const Rect& r) {
  Point centre{r.midX(), r.midY()};
  auto first = held_->screens.screen(centre);
  if (!first) return r;
  auto second = held_->screens.screen(centre, held_->screen, margin_);
  // With (100, 50, 400, 300) written last, a proposed (700, 20, 400, 300) becomes (700, 50, 400,
  // 300) while the two lookups disagree.
  if (!second || *second != *first) {
    // In the band between two screens: follow sideways, keep height and vertical place until
    // the screen is certain.
    return {r.minX(), held_->written.minY(), r.width(), held_->written.height()};
  }
  held_->screen = first;
  return held_->grip.gesture == Gesture::resize ? first->trimTop(r) : first->clampTop(r);
}

void WindowDragger::write(const Rect& f) {
  if (!held_ || f == held_->written) return;
  Rect& written = held_->written;
  if (f.size != written.size) {
    // If the size is refused, the origin stays as well. written takes in only what was accepted,
    // so a refused change is tried again at the next move that still asks for it.
    if (held_->window.setSize(f.size) != 0) return;
    written.size = f.size;
  }
  if (f.origin != written.origin) {
    if (held_->window.setPosition(f.origin) == 0) written.origin = f.origin;
  }
}

void WindowDragger::snapUpdate(Point p) {
  if (!held_ || !held_->screen) return;
  auto target = snapper_.target(held_->grip.startPoint, p);
  // The screen is the one found at grab, since a snap does not pass through constrained, so
  // targets stay there even when the pointer crosses to another. Without a target the preview goes
  // back to the starting frame, which a disarm would then write.
  Rect rect = target ? snapper_.frame(*target, held_->screen->visible) : held_->grip.startFrame;
  if (held_->snap && rect == *held_->snap) return;
  held_->snap = rect;
  if (callbacks_.preview) callbacks_.preview(rect);
}

void WindowDragger::setFrameOnRelease(const Rect& target) {
  const auto& window = held_->window;
  // Position, size, position: a window that cannot grow past the screen edge at its old place
  // gets its size after it moved.
  (void)window.setPosition(target.origin);
  (void)window.setSize(target.size);
  (void)window.setPosition(target.origin);
  auto position = window.position();
  if (!position) return;
  auto size = window.size();
  if (!size) return;
  if (Rect{*position, *size} != target) {
    (void)window.setSize(target.size);
    (void)window.setPosition(target.origin);
  }
}

void WindowDragger::release() {
  auto held = std::exchange(held_, std::nullopt);
  if (!held) return;
  if (held->snap && callbacks_.preview) callbacks_.preview(std::nullopt);
  if (held->grip.gesture != Gesture::snap && callbacks_.reportGrip) callbacks_.reportGrip(std::nullopt);
}

}  // namespace vrel
