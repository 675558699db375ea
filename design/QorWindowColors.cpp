#include "design/QorWindowColors.h"

namespace qor::QorWindowColors {
namespace {

QorWindowColor make(int lr, int lg, int lb, int dr, int dg, int db) {
  return dynamic(platform::Color::rgb255(lr, lg, lb), platform::Color::rgb255(dr, dg, db));
}

}  // namespace

// Function-local statics: made once, safely even when two threads get there together.
const QorWindowColor& surfaceDeep() {
  static const QorWindowColor c = make(246, 247, 248, 8, 8, 8);
  return c;
}
const QorWindowColor& hairline() {
  static const QorWindowColor c = make(210, 213, 218, 24, 25, 28);
  return c;
}
const QorWindowColor& canvasDeep() {
  static const QorWindowColor c = make(255, 255, 255, 20, 20, 20);
  return c;
}
const QorWindowColor& chromeSurface() {
  static const QorWindowColor c = make(246, 247, 248, 44, 44, 44);
  return c;
}
const QorWindowColor& backdrop() {
  static const QorWindowColor c = make(255, 255, 255, 44, 44, 44);
  return c;
}
const QorWindowColor& groupBackground() {
  static const QorWindowColor c = make(252, 252, 252, 47, 47, 47);
  return c;
}
const QorWindowColor& groupBorder() {
  static const QorWindowColor c = make(231, 231, 231, 86, 86, 86);
  return c;
}

QorWindowColor dynamic(const platform::Color& light, const platform::Color& dark) { return {light, dark}; }

QorWindowColor blackAlpha(double lightAlpha, double darkAlpha) {
  return {platform::Color::sRGB(0, 0, 0, lightAlpha), platform::Color::sRGB(0, 0, 0, darkAlpha)};
}

}  // namespace qor::QorWindowColors
