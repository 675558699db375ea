#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/system/AppAccessibility.h"

namespace vrel {

using platform::Point;
using platform::Rect;
using platform::Size;

// One window of another app, through that app's accessibility: position and size, raising, its
// app's activation, minimized state, and the facts the window switcher lists. Every failure is an
// absent answer or an error code; every call is safe from any thread.
struct AccessibilityWindow {
  platform::AppElement element;

  struct Facts {
    std::uint32_t id = 0;
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    bool isMinimized = false;
    friend bool operator==(const Facts&, const Facts&) = default;
  };

  // The error code where the value cannot even be made or the process cannot be found.
  static constexpr std::int32_t genericFailure = -25200;

  std::optional<Point> position() const;
  std::optional<Size> size() const;
  std::optional<Rect> frame() const;
  std::int32_t setPosition(Point point) const;
  std::int32_t setSize(Size size) const;
  std::int32_t raise() const;
  std::int32_t activateApplication() const;
  static std::int32_t activate(pid_t pid);
  bool isMinimized() const;
  std::int32_t unminimize() const;
  std::optional<std::string> role() const;
  std::optional<Facts> facts() const;

  // The window an element belongs to: itself, its "AXWindow" or top-level element, or the first
  // window among at most 25 parents.
  static std::optional<platform::AppElement> containingWindow(const platform::AppElement& element);
  // The window under a point (global top-left coordinates).
  static std::optional<AccessibilityWindow> at(Point point);
  // The process's windows, each with the short messaging time-out; none when unreadable.
  static std::optional<std::vector<platform::AppElement>> windows(pid_t pid);
  // The process's window with the window server's id.
  static std::optional<AccessibilityWindow> window(std::uint32_t id, pid_t pid);
  static std::optional<std::vector<Facts>> allFacts(pid_t pid);

  friend bool operator==(const AccessibilityWindow&, const AccessibilityWindow&) = default;
};

// Converts between the top-left coordinates of events and other apps' windows and the bottom-left
// coordinates of the app's own windows and screens. The same formula serves both ways.
namespace CoordinateSpace {
inline Rect appKitRect(const Rect& r, double primaryMaxY) {
  return {r.minX(), primaryMaxY - r.maxY(), r.width(), r.height()};
}
inline Rect topLeftRect(const Rect& r, double primaryMaxY) { return appKitRect(r, primaryMaxY); }
}  // namespace CoordinateSpace

}  // namespace vrel
