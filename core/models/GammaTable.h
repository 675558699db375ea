#pragma once

#include <cstddef>
#include <vector>

#include "core/models/WhitePoint.h"

namespace kivo {

// One display's transfer tables, channel by channel, as the display reported them.
struct GammaTable {
  std::vector<float> red;
  std::vector<float> green;
  std::vector<float> blue;

  // Each channel multiplied by its gain, in 32-bit arithmetic.
  GammaTable scaled(const WhitePoint& white) const;

  friend bool operator==(const GammaTable&, const GammaTable&) = default;
  std::size_t hash() const;
};

}  // namespace kivo
