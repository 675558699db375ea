/*
 * Works out which tracking areas lie under the pointer and tells their views what changed. For
 * each relevant event windowWillSendEvent collects the current areas, compares them with the set
 * remembered for that window, and sends exits, then entries, then moves. The remembered sets live
 * in one static map keyed by window address. The tool tips get the event last.
 */
#include "platform/ui/HoverTracking.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ToolTipManager.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"

namespace platform::HoverTracking {

namespace {

// Weak references, so remembering an area keeps neither it nor its view alive; both are locked
// again before use.
struct Inside {
  std::weak_ptr<View> view;
  std::weak_ptr<TrackingArea> area;
  bool same(const Inside& o) const { return area.lock() == o.area.lock() && view.lock() == o.view.lock(); }
};

struct WindowState {
  std::vector<Inside> inside;
};

std::map<const Window*, WindowState>& states() {
  static std::map<const Window*, WindowState> all;
  return all;
}

// The first matching flag decides, so an area that asks for both first responder and key window
// gets the stricter first responder rule. An area with none of these flags is inactive.
bool isActive(const Window& window, const View& view, const TrackingArea& area) {
  if (area.has(TrackingArea::activeAlways)) return true;
  if (area.has(TrackingArea::activeWhenFirstResponder)) return view.isFirstResponder() && window.isKeyWindow();
  if (area.has(TrackingArea::activeInKeyWindow)) return window.isKeyWindow();
  if (area.has(TrackingArea::activeInActiveApp)) return Application::shared().isActive() || window.isKeyWindow();
  return false;
}

// Walks a view before its subviews, so an outer view is entered before the ones inside it. A
// hidden view ends the walk for its whole subtree, but a view the pointer misses does not: its
// subviews are still tested.
void collect(const Window& window, View& view, Point inWindow, std::vector<Inside>& out) {
  if (view.isHidden()) return;
  if (!view.trackingAreas().empty()) {
    Rect visible = visibleRectOf(view);
    Point local = view.convertPointFromView(inWindow, nullptr);
    for (const auto& area : view.trackingAreas()) {
      if (!isActive(window, view, *area)) continue;
      Rect r = area->has(TrackingArea::inVisibleRect) ? visible : area->rect();
      // An area counts only where it shows: a clip view hides what it cuts away.
      auto shown = r.intersection(visible);
      if (shown && shown->contains(local)) out.push_back({view.weak_from_this(), area});
    }
  }
  for (const auto& sub : std::vector<ViewRef>(view.subviews())) collect(window, *sub, inWindow, out);
}

// The area pointer is borrowed; the caller holds a shared_ptr to the area while the view handles
// the event.
Event hoverEvent(const Event& from, Event::Type type, const TrackingArea* area) {
  Event e = from;
  e.type = type;
  e.trackingArea = area;
  return e;
}

}  // namespace

void windowWillSendEvent(Window& window, const Event& event) {
  auto& all = states();
  for (auto it = all.begin(); it != all.end();) {
    // Drops windows the application no longer has before their entries are looked up, as a new
    // window could reuse an old address.
    it = Application::shared().hasWindow(it->first) ? std::next(it) : all.erase(it);
  }
  using Type = Event::Type;
  // An exit without an area means the pointer left the window; those made by hoverEvent name their
  // area.
  bool pointerLeft = event.type == Type::mouseExited && !event.trackingArea;
  bool moved = event.type == Type::mouseMoved;
  bool dragged = event.type == Type::leftMouseDragged;
  bool settles = event.type == Type::leftMouseUp || event.type == Type::rightMouseUp ||
                 event.type == Type::leftMouseDown || event.type == Type::rightMouseDown;
  if (!pointerLeft && !moved && !dragged && !settles) {
    ToolTipManager::shared().windowWillSendEvent(window, event);
    return;
  }

  std::vector<Inside> now;
  // When nothing is collected, the areas remembered from before are all left.
  if (!pointerLeft && !window.ignoresMouseEvents() && window.contentView()) {
    collect(window, *window.contentView(), event.locationInWindow, now);
  }
  auto& state = all[&window];
  std::vector<Inside> before = state.inside;
  auto contains = [](const std::vector<Inside>& list, const Inside& x) {
    return std::any_of(list.begin(), list.end(), [&](const Inside& y) { return y.same(x); });
  };
  // During a drag an area changes sides only when it asked to; the rest catch up at the release.
  if (dragged) {
    // Dragging from a plain area A into B, which has enabledDuringMouseDrag, turns before {A} and
    // now {B} into {A, B}: B is entered at once, A is left at the release.
    std::vector<Inside> kept;
    for (const auto& x : before) {
      auto area = x.area.lock();
      if (area && !area->has(TrackingArea::enabledDuringMouseDrag)) kept.push_back(x);
    }
    for (const auto& x : now) {
      auto area = x.area.lock();
      if (area && area->has(TrackingArea::enabledDuringMouseDrag)) kept.push_back(x);
    }
    now = std::move(kept);
  }
  // Stored before any handler runs, so an event sent from a handler compares with the new set. The
  // reference is not used after this, since a handler could cause the entry to be erased.
  state.inside = now;

  for (const auto& x : before) {
    if (contains(now, x)) continue;
    auto view = x.view.lock();
    auto area = x.area.lock();
    // An earlier handler may have moved the view out of the window, so this is checked afresh for
    // each call.
    if (view && area && view->window() == &window && area->has(TrackingArea::mouseEnteredAndExited)) {
      view->mouseExited(hoverEvent(event, Type::mouseExited, area.get()));
    }
  }
  for (const auto& x : now) {
    if (contains(before, x)) continue;
    auto view = x.view.lock();
    auto area = x.area.lock();
    if (view && area && view->window() == &window && area->has(TrackingArea::mouseEnteredAndExited)) {
      view->mouseEntered(hoverEvent(event, Type::mouseEntered, area.get()));
    }
  }
  if (moved) {
    for (const auto& x : now) {
      auto view = x.view.lock();
      auto area = x.area.lock();
      if (view && area && view->window() == &window && area->has(TrackingArea::mouseMoved)) {
        view->mouseMoved(hoverEvent(event, Type::mouseMoved, area.get()));
      }
    }
  }
  ToolTipManager::shared().windowWillSendEvent(window, event);
}

void reset() {
  states().clear();
  ToolTipManager::shared().reset();
}

}  // namespace platform::HoverTracking
