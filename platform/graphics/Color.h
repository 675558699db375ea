#pragma once

#include <optional>

#include "platform/graphics/Image.h"

namespace platform {

enum class ColorSpace { sRGB, displayP3 };

// A colour as a drawing sees it: gamma-encoded components in a colour space with a straight
// (not premultiplied) alpha, or a pattern that tiles an image. Colours that follow the
// appearance are resolved to one of these before anything is drawn.
struct Color {
  ColorSpace space = ColorSpace::sRGB;
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;
  // When set, the colour tiles this image (at its size in points) and the components above
  // play no part; `alpha` still scales the pattern.
  std::optional<Image> pattern;

  static Color sRGB(double r, double g, double b, double a = 1) { return {ColorSpace::sRGB, r, g, b, a, {}}; }
  static Color displayP3(double r, double g, double b, double a = 1) {
    return {ColorSpace::displayP3, r, g, b, a, {}};
  }
  // sRGB from 0–255 components.
  static Color rgb255(double r, double g, double b, double a = 1) { return sRGB(r / 255, g / 255, b / 255, a); }
  static Color white(double w, double a = 1) { return sRGB(w, w, w, a); }
  static Color black() { return sRGB(0, 0, 0, 1); }
  static Color clear() { return sRGB(0, 0, 0, 0); }
  static Color withPattern(Image image) { return {ColorSpace::sRGB, 0, 0, 0, 1, std::move(image)}; }

  bool isPattern() const { return pattern.has_value(); }
  Color withAlpha(double a) const {
    Color c = *this;
    c.alpha = a;
    return c;
  }
  // The same colour in another space; out-of-gamut components are clamped to 0–1. None for a
  // pattern colour, which has no components.
  std::optional<Color> converted(ColorSpace target) const;

  // Equal components in the same space, or the same pattern image (by identity).
  friend bool operator==(const Color& l, const Color& r);
};

}  // namespace platform
