#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace vrel {

using platform::Point;
using platform::Rect;

// One display in the engine's top-left coordinates: its whole frame and the part that panels
// and docks leave free.
struct Screen {
  Rect frame;
  Rect visible;

  // Moved down so its top is not above the visible top; size unchanged.
  Rect clampTop(const Rect& r) const;
  // Top lowered to the visible top, height reduced as much (not below 0); the bottom stays.
  Rect trimTop(const Rect& r) const;

  friend bool operator==(const Screen&, const Screen&) = default;
};

// Which screen a window belongs to.
struct Ownership {
  struct Settled {
    Screen screen;
    friend bool operator==(const Settled&, const Settled&) = default;
  };
  struct Uncertain {
    friend bool operator==(const Uncertain&, const Uncertain&) = default;
  };
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  std::variant<Settled, Uncertain, Unknown> value;
  friend bool operator==(const Ownership&, const Ownership&) = default;
};

// The screens in the order the screen cache gives them; order decides ties.
struct ScreenSet {
  std::vector<Screen> screens;

  // The screen that owns a point: the current screen while the point stays within `margin` of
  // it, else the first screen holding it, else the nearest; none without screens.
  std::optional<Screen> screen(Point point, const std::optional<Screen>& current = std::nullopt,
                               double margin = 12) const;
  Ownership ownership(const Rect& window, const std::optional<Screen>& current, double margin) const;

  friend bool operator==(const ScreenSet&, const ScreenSet&) = default;
};

}  // namespace vrel
