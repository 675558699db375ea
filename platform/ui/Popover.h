#pragma once

#include <functional>
#include <memory>

#include "platform/ui/EventMonitor.h"
#include "platform/ui/Geometry.h"

namespace platform {

class View;
class ViewController;
class Window;

// An edge of a rectangle, in the coordinates of the view it belongs to (so that maxY is the
// bottom edge of a flipped view and the top one of an unflipped view).
enum class RectEdge { minX, minY, maxX, maxY };

// Content shown next to a view in a window of its own: a rounded card with an arrow pointing
// at the view. A transient popover closes when a person clicks outside it or presses Escape;
// an application-defined one only when its owner closes it.
class Popover final {
 public:
  enum class Behavior { applicationDefined, transient, semitransient };
  static constexpr double arrowHeight = 9;
  static constexpr double arrowWidth = 18;
  static constexpr double cornerRadius = 10;

  Popover();
  ~Popover();
  Popover(const Popover&) = delete;
  Popover& operator=(const Popover&) = delete;

  Behavior behavior() const { return behavior_; }
  void setBehavior(Behavior behavior) { behavior_ = behavior; }
  bool animates() const { return animates_; }
  void setAnimates(bool on) { animates_ = on; }
  ViewController* contentViewController() const { return controller_.get(); }
  void setContentViewController(std::shared_ptr<ViewController> controller);
  // The controller's preferred content size, else its view's size.
  Size contentSize() const;
  void setContentSize(Size size);

  // Shows the popover on `preferredEdge` of `rect` (in the view's coordinates), or on the
  // opposite edge when the screen has no room there. Shown already, it moves.
  void show(Rect rect, View& positioningView, RectEdge preferredEdge);
  void close();
  bool isShown() const { return window_ != nullptr; }
  // Told after the popover closed, however it closed.
  std::function<void()> onDidClose;

  // While shown: the popover's window, and the side of the anchor it sits on, on the screen
  // (minY below the anchor, maxY above it, minX left of it, maxX right of it).
  Window* window() const { return window_.get(); }
  RectEdge screenEdge() const { return screenEdge_; }

 private:
  bool handle(Window& window, const Event& event);
  Behavior behavior_ = Behavior::applicationDefined;
  bool animates_ = true;
  std::shared_ptr<ViewController> controller_;
  Size contentSize_;
  std::unique_ptr<Window> window_;
  RectEdge screenEdge_ = RectEdge::minY;
  EventMonitor::Token monitor_ = 0;
};

}  // namespace platform
