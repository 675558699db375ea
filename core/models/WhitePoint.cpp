/*
 * Turns a colour temperature into display gains: the constructor divides the temperature's linear
 * colour by that of 6500 K, scales the strongest channel to 1 and encodes the result with a gamma
 * of 2.2. At 6500 K all three gains are therefore 1.
 */
#include "core/models/WhitePoint.h"

#include <algorithm>
#include <cmath>

#include "core/search/Hashing.h"

namespace kivo {

std::array<double, 3> WhitePoint::linearRGB(double kelvin) {
  double t = kelvin <= 1667 ? 1667 : (kelvin > 25000 ? 25000 : kelvin);
  // NaN fails both comparisons above and would pass through the clamp, so it is mapped to the
  // lowest temperature.
  if (std::isnan(kelvin)) t = 1667;
  double t2 = t * t, t3 = t2 * t;
  double x = t <= 4000 ? -266123900 / t3 - 234358.9 / t2 + 877.6956 / t + 0.17991
                       : -3025846900 / t3 + 2107037.9 / t2 + 222.6347 / t + 0.24039;
  double a, b, c, d;
  if (t <= 2222) {
    a = -1.1063814, b = 1.3481102, c = 2.18555832, d = -0.20219683;
  } else if (t <= 4000) {
    a = -0.9549476, b = 1.37418593, c = 2.09137015, d = -0.16748867;
  } else {
    a = 3.081758, b = 5.8733867, c = 3.75112997, d = -0.37001483;
  }
  double y = a * x * x * x - b * x * x + c * x + d;
  // Converts chromaticity to XYZ with Y fixed at 1, which is why the middle terms below are plain
  // constants.
  double X = x / y, Z = (1 - x - y) / y;
  return {3.2404542 * X - 1.5371385 - 0.4985314 * Z, -0.969266 * X + 1.8760108 + 0.041556 * Z,
          0.0556434 * X - 0.2040259 + 1.0572252 * Z};
}

WhitePoint::WhitePoint(double kelvin) {
  static const std::array<double, 3> white = linearRGB(6500);
  auto colour = linearRGB(kelvin);
  std::array<double, 3> ratio{colour[0] / white[0], colour[1] / white[1], colour[2] / white[2]};
  double strongest = std::max({ratio[0], ratio[1], ratio[2]});
  for (double& value : ratio) {
    value /= strongest;
    // A channel outside the sRGB gamut can be negative, and a fractional power of a negative
    // number is NaN, so it becomes 0 first.
    value = value <= 0 ? 0 : std::pow(value, 0.45454545454545453);
  }
  red = ratio[0], green = ratio[1], blue = ratio[2];
}

std::size_t WhitePoint::hash() const {
  std::size_t seed = 0;
  // -0.0 equals 0.0, so both must hash alike.
  for (double value : {red, green, blue}) hashAppend(seed, value == 0 ? 0.0 : value);
  return seed;
}

}  // namespace kivo
