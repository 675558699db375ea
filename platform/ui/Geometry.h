#pragma once

// Views use the graphics library's points, sizes and rectangles, plus insets of their own.
#include "platform/graphics/Geometry.h"

namespace platform {

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

}  // namespace platform
