#pragma once

#include <array>
#include <cstddef>

namespace kivo {

// The channel gains that make a display's white look like a black body of a colour
// temperature, relative to a neutral white of 6500 K; the strongest channel is 1.
struct WhitePoint {
  double red = 1;
  double green = 1;
  double blue = 1;

  WhitePoint() = default;
  WhitePoint(double red, double green, double blue) : red(red), green(green), blue(blue) {}
  explicit WhitePoint(double kelvin);
  static WhitePoint neutral() { return {}; }

  // The black body's linear sRGB colour with luminance 1, for 1667 … 25000 K (clamped).
  static std::array<double, 3> linearRGB(double kelvin);

  friend bool operator==(const WhitePoint&, const WhitePoint&) = default;
  std::size_t hash() const;
};

}  // namespace kivo
