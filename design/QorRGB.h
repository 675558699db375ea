#pragma once

#include <cstddef>
#include <functional>

namespace qor {

// Plain sRGB components, 0 to 1; red, green and blue gamma-encoded, alpha straight.
struct QorRGB {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // Red, green and blue out of 255; the alpha as it is.
  static constexpr QorRGB init255(double r, double g, double b, double a = 1) {
    return {r / 255, g / 255, b / 255, a};
  }
  constexpr bool isOpaque() const { return alpha >= 1; }
  // Laid over `background` by this colour's alpha, on the encoded values and without rounding;
  // the result takes the background's alpha.
  constexpr QorRGB composited(const QorRGB& background) const {
    auto mix = [this](double own, double under) { return own * alpha + under * (1 - alpha); };
    return {mix(red, background.red), mix(green, background.green), mix(blue, background.blue), background.alpha};
  }

  friend constexpr bool operator==(const QorRGB&, const QorRGB&) = default;
};

}  // namespace qor

template <>
struct std::hash<qor::QorRGB> {
  std::size_t operator()(const qor::QorRGB& c) const noexcept {
    std::size_t h = 0;
    for (double v : {c.red, c.green, c.blue, c.alpha}) h = h * 1000003u ^ std::hash<double>{}(v);
    return h;
  }
};
