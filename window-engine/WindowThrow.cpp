/*
 * Carries a held window to the next desktop in steps on a serial queue: grab records the point and
 * window, send moves that window and switches, release lets go. The steps share State, and let go
 * of its lock before asking about windows or desktops. A step carries the generation current when
 * it was queued; raising the generation turns the steps still waiting into no-ops, while
 * cancelling only cuts pauses short.
 */
#include "window-engine/WindowThrow.h"

#include <future>

#include "platform/system/AppAccessibility.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/WindowServer.h"
#include "window-engine/AccessibilityWindow.h"
#include "window-engine/Log.h"
#include "window-engine/SpaceLayout.h"
#include "window-engine/SpaceShortcuts.h"
#include "window-engine/SpaceSwitcher.h"
#include "window-engine/WindowServerCalls.h"

namespace vrel {

namespace {

platform::AppAccessibility& ax() { return platform::SystemPlatform::get<platform::AppAccessibility>(); }

WindowThrow::World completed(WindowThrow::World world) {
  // Only what the caller left out is filled in, so a test can replace one question and keep the
  // other.
  if (!world.windowOwner) {
    world.windowOwner = [](Point p) -> std::optional<pid_t> {
      auto window = AccessibilityWindow::at(p);
      if (!window) return std::nullopt;
      auto pid = ax().processIdentifier(window->element);
      if (!pid) return std::nullopt;
      return *pid;
    };
  }
  if (!world.windowUnder) {
    world.windowUnder = [](Point p) -> std::optional<std::uint32_t> {
      auto window = AccessibilityWindow::at(p);
      if (!window) return std::nullopt;
      auto id = ax().windowID(window->element);
      if (!id) return std::nullopt;
      return *id;
    };
  }
  return world;
}

}  // namespace

void WindowThrow::State::pause(double seconds) {
  if (!(seconds > 0)) return;
  std::unique_lock guard(lock);
  // The predicate is tested before waiting, so once cancelling is set, later pauses return at once
  // too, until the flag is cleared.
  wake.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return cancelling; });
}

WindowThrow::WindowThrow(std::function<bool(Point)> isOwnWindow, double settle, double hold, World world)
    : state_(std::make_shared<State>()) {
  state_->isOwnWindow = std::move(isOwnWindow);
  state_->settle = settle;
  state_->hold = hold;
  state_->world = completed(std::move(world));
}

WindowThrow::~WindowThrow() {
  // Pauses end at once; the queue then finishes what it holds and joins.
  std::lock_guard guard(state_->lock);
  state_->cancelling = true;
  // Steps not yet begun now return at once, and a grab still asking for its window will not take
  // hold.
  ++state_->generation;
  state_->wake.notify_all();
}

void WindowThrow::enqueue(std::function<void(State&, std::uint64_t)> step) {
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(state_->lock);
    generation = state_->generation;
  }
  queue_.async([s = state_, generation, step = std::move(step)] {
    {
      // Work that an abandoned cancel gave up on does not run late.
      std::lock_guard guard(s->lock);
      // A step queued at generation 4 is dropped once a cancel has given up and made it 5.
      if (s->generation != generation) return;
    }
    step(*s, generation);
  });
}

void WindowThrow::grab(Point point) {
  enqueue([point](State& s, std::uint64_t generation) {
    {
      std::lock_guard guard(s.lock);
      if (s.held) {
        Log::throwRefusedBusy();
        return;
      }
    }
    if (s.isOwnWindow && s.isOwnWindow(point)) {
      Log::throwRefusedOwnWindow(point);
      return;
    }
    auto pid = s.world.windowOwner(point);
    if (!pid) {
      Log::throwRefusedNoWindow(point);
      return;
    }
    // A missing id is no refusal: the grab holds the point alone, and send then switches desktops
    // without moving a window.
    auto window = s.world.windowUnder(point);
    {
      std::lock_guard guard(s.lock);
      // A cancel that gave up on this grab while it asked has the last word.
      if (s.generation != generation) return;
      s.held = point;
      s.heldWindow = window;
    }
    Log::throwGrabbed(*pid, point);
    // pause takes the same lock, which is not recursive, so the block above must have closed
    // first.
    s.pause(s.settle);
  });
}

void WindowThrow::send(double value) {
  enqueue([value](State& s, std::uint64_t) {
    std::optional<std::uint32_t> window;
    {
      std::lock_guard guard(s.lock);
      if (!s.held) return;
      window = s.heldWindow;
    }
    auto shortcuts = SpaceShortcuts::current();
    auto direction = SpaceSwitcher::direction(value);
    // This step only checks and logs the shortcut; without one for the direction, nothing moves.
    const auto& hotkey = shortcuts.pair(direction).primary;
    if (!hotkey) {
      Log::throwNoShortcut();
      return;
    }
    Log::throwSendsShortcut(hotkey->keyCode, value);
    // One desktop that way, without wrapping, as the desktop's own shortcut goes; the held
    // window is put there first so that it is already in place when the desktop shows.
    auto display = SpaceLayout::activeDisplay();
    if (!display) return;
    auto position = SpaceLayout::positionOf(*display);
    if (!position) return;
    int target = position->index + (direction == SpaceDirection::right ? 1 : -1);
    // On the last of three desktops, index 2, going right gives 3 and the throw stops; so does
    // going left from index 0, which gives -1.
    if (target < 0 || target >= position->count) return;
    if (window) (void)WindowServerCalls::server().moveWindowToSpace(*window, display->spaces[static_cast<std::size_t>(target)]);
    (void)SpaceSwitcher::moveTo(target, position->index, position->count);
  });
}

void WindowThrow::release() {
  enqueue([](State& s, std::uint64_t) {
    std::optional<Point> point;
    {
      std::lock_guard guard(s.lock);
      // The hold is gone before the pause, so isHolding() turns false first, while the next step
      // on the queue waits the pause out.
      point = std::exchange(s.held, std::nullopt);
      s.heldWindow.reset();
    }
    if (!point) return;
    s.pause(s.hold);
    Log::throwReleased(*point);
  });
}

void WindowThrow::cancel() {
  auto s = state_;
  {
    std::lock_guard guard(s->lock);
    // Set before the job below is queued, so pauses in the steps ahead of it end early and the
    // queue reaches it sooner; the job then clears the flag.
    s->cancelling = true;
    s->wake.notify_all();
  }
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(s->lock);
    generation = s->generation;
  }
  queue_.async([s, finished, generation] {
    std::optional<Point> point;
    {
      std::lock_guard guard(s->lock);
      // After a cancel has given up, this job must not touch a hold that a later grab took.
      // finished is shared, so it outlives the cancel call that stopped waiting.
      if (s->generation != generation) return;
      s->cancelling = false;
      point = std::exchange(s->held, std::nullopt);
      s->heldWindow.reset();
    }
    if (point) Log::throwCancelled(*point);
    finished->set_value();
  });
  if (done.wait_for(cancelLimit) == std::future_status::ready) return;
  // The queue is stuck in a call that does not come back: give up on what waits behind it and
  // let go of the window here.
  std::optional<Point> point;
  {
    std::lock_guard guard(s->lock);
    ++s->generation;
    s->cancelling = false;
    point = std::exchange(s->held, std::nullopt);
    s->heldWindow.reset();
  }
  if (point) Log::throwCancelled(*point);
}

bool WindowThrow::isHolding() const {
  std::lock_guard guard(state_->lock);
  return state_->held.has_value();
}

bool WindowThrow::waitUntilIdle(std::chrono::milliseconds timeout) {
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  // The queue is serial, so this marker runs after everything queued earlier, dropped steps
  // included.
  queue_.async([finished] { finished->set_value(); });
  return done.wait_for(timeout) == std::future_status::ready;
}

}  // namespace vrel
