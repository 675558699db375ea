#pragma once

#include <functional>
#include <optional>

#include "window-engine/AccessibilityWindow.h"
#include "window-engine/GestureRecognizer.h"
#include "window-engine/Grip.h"
#include "window-engine/Screens.h"
#include "window-engine/Snapper.h"

namespace vrel {

// Does a gesture's window work, on the drag thread only: takes hold of the window under the
// pointer on arm, writes its frame for each move (never above the top of its screen's visible
// frame), and lets go on disarm, putting a snapped window in its place.
class WindowDragger final {
 public:
  struct Callbacks {
    std::function<ScreenSet()> screens;
    std::function<void(const std::optional<Rect>&)> preview;
    std::function<void(const std::optional<Grip>&)> reportGrip;
    std::function<void()> reportEngaged;
    std::function<bool(Point)> isOwnWindow;
    // The window under a point; the accessibility's answer when not given.
    std::function<std::optional<AccessibilityWindow>(Point)> locate;
  };

  // Windows never get smaller than this by a resize.
  static constexpr double minimumWidth = 80;
  static constexpr double minimumHeight = 60;

  WindowDragger(Callbacks callbacks, double margin, Snapper snapper);

  void handle(const Outcome& outcome);

  bool isHolding() const { return held_.has_value(); }

 private:
  struct Held {
    Grip grip;
    AccessibilityWindow window;
    std::optional<Screen> screen;
    ScreenSet screens;
    Rect written;
    std::optional<Rect> snap;
    bool raised = false;
  };

  void grab(Gesture gesture, Point origin);
  void moved(Point point);
  Rect constrained(const Rect& proposed);
  void write(const Rect& frame);
  void snapUpdate(Point point);
  void setFrameOnRelease(const Rect& target);
  void release();

  Callbacks callbacks_;
  double margin_;
  Snapper snapper_;
  std::optional<Held> held_;
};

}  // namespace vrel
