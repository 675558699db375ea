/*
 * Converts colours between sRGB and Display P3 and compares them. A conversion decodes the
 * components to linear light, where the matrix applies, then encodes and clamps the result.
 */
#include "platform/graphics/Color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Both spaces share the sRGB transfer curve and the D65 white; only the primaries differ.
constexpr Matrix kP3ToSRGB{{{1.2249401762805598, -0.22494017628055996, 0.0},
                            {-0.04205695470968816, 1.0420569547096881, 0.0},
                            {-0.019637554590334432, -0.07863604555063188, 1.0982736001409663}}};
// Each row of either matrix sums to 1, so white and greys keep their components.
constexpr Matrix kSRGBToP3{{{0.8224619687143623, 0.17753803128563775, 0.0},
                            {0.033194199363218286, 0.9668058006367816, 0.0},
                            {0.017082630584170003, 0.07239744066396346, 0.9105199287518665}}};

// The curve is mirrored for negative input, since pow of a negative base with a fractional
// exponent is NaN.
double toLinear(double c) {
  double m = std::abs(c);
  double l = m <= 0.04045 ? m / 12.92 : std::pow((m + 0.055) / 1.055, 2.4);
  return std::copysign(l, c);
}

double toEncoded(double l) {
  double m = std::abs(l);
  double c = m <= 0.0031308 ? m * 12.92 : 1.055 * std::pow(m, 1 / 2.4) - 0.055;
  return std::copysign(c, l);
}

}  // namespace

std::optional<Color> Color::converted(ColorSpace target) const {
  if (pattern) return std::nullopt;
  if (target == space) return *this;
  const Matrix& m = space == ColorSpace::displayP3 ? kP3ToSRGB : kSRGBToP3;
  std::array<double, 3> lin{toLinear(red), toLinear(green), toLinear(blue)};
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    double v = m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2];
    // P3 green (0, 1, 0) gives linear red -0.22 and green 1.04, clamped to 0 and 1, so converting
    // back does not restore such a colour.
    out[i] = std::clamp(toEncoded(v), 0.0, 1.0);
  }
  return Color{target, out[0], out[1], out[2], alpha, {}};
}

bool operator==(const Color& l, const Color& r) {
  if (l.pattern.has_value() != r.pattern.has_value()) return false;
  // For patterns the space and components are ignored, but alpha counts.
  if (l.pattern) return l.pattern->identity() == r.pattern->identity() && l.alpha == r.alpha;
  // An exact comparison: one visible colour expressed in two spaces is unequal.
  return l.space == r.space && l.red == r.red && l.green == r.green && l.blue == r.blue && l.alpha == r.alpha;
}

}  // namespace platform
