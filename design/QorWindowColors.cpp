/*
 * Builds the settings window's colours as light and dark pairs. Each named colour passes its two
 * sets of components through `make` to `dynamic`, whose provider chooses between them whenever the
 * colour is resolved. Because the choice is made that late, the shared static objects can be kept
 * across changes of appearance.
 */
#include "design/QorWindowColors.h"

namespace qor::QorWindowColors {
namespace {

// The light components come first, then the dark ones, each out of 255.
platform::DynamicColor make(int lr, int lg, int lb, int dr, int dg, int db) {
  return dynamic(platform::Color::rgb255(lr, lg, lb), platform::Color::rgb255(dr, dg, db));
}

}  // namespace

// Function-local statics: made once, safely even when two threads get there together.
const platform::DynamicColor& surfaceDeep() {
  static const platform::DynamicColor c = make(246, 247, 248, 8, 8, 8);
  return c;
}
const platform::DynamicColor& hairline() {
  static const platform::DynamicColor c = make(210, 213, 218, 24, 25, 28);
  return c;
}
const platform::DynamicColor& canvasDeep() {
  static const platform::DynamicColor c = make(255, 255, 255, 20, 20, 20);
  return c;
}
const platform::DynamicColor& chromeSurface() {
  // Equal to `surfaceDeep` in light but not in dark, where it is 44 and not 8, so one cannot stand
  // in for the other.
  static const platform::DynamicColor c = make(246, 247, 248, 44, 44, 44);
  return c;
}
const platform::DynamicColor& backdrop() {
  static const platform::DynamicColor c = make(255, 255, 255, 44, 44, 44);
  return c;
}
const platform::DynamicColor& groupBackground() {
  static const platform::DynamicColor c = make(252, 252, 252, 47, 47, 47);
  return c;
}
const platform::DynamicColor& groupBorder() {
  static const platform::DynamicColor c = make(231, 231, 231, 86, 86, 86);
  return c;
}

platform::DynamicColor dynamic(const platform::DynamicColor& light, const platform::DynamicColor& dark) {
  // Both colours are captured by value, since the arguments are often temporaries, as in `make`.
  return platform::DynamicColor::withProvider([light, dark](const platform::Appearance& appearance) {
    bool isDark = appearance.bestMatch({platform::Appearance::darkAqua, platform::Appearance::aqua}) ==
                  std::optional<std::string>(platform::Appearance::darkAqua);
    // Resolving in the appearance asked about lets an argument that is itself dynamic follow it
    // too.
    return isDark ? dark.resolved(appearance) : light.resolved(appearance);
  });
}

platform::DynamicColor blackAlpha(double lightAlpha, double darkAlpha) {
  // Black in both appearances; only the opacity changes.
  return dynamic(platform::Color::sRGB(0, 0, 0, lightAlpha), platform::Color::sRGB(0, 0, 0, darkAlpha));
}

}  // namespace qor::QorWindowColors
