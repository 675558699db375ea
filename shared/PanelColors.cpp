/*
 * Builds the panel's colours in function-local statics, made on the first call and handed out by
 * reference from then on. The background, fills and borders go through named(), which joins a dark
 * and a light value under one name and leaves the choice to the moment of resolving. The text and
 * accent colours come from panelPalette(), which is built from the same two accent colours as the
 * snap field, so a change to those two reaches both.
 */
#include "shared/PanelColors.h"

#include "shared/ScreenHelpers.h"
#include "shared/SetupPen.h"

namespace kivo::PanelColors {

namespace {

using platform::Color;
using platform::DynamicColor;

// Takes the dark value first, then the light. The lambda copies both, because it is called after
// this function has returned.
DynamicColor named(const char* name, Color dark, Color light) {
  return DynamicColor::withProvider([=](const platform::Appearance& a) { return isDark(a) ? dark : light; }, name);
}

// grey(1, 0.09) is white at 9 % opacity, for dark appearances; grey(0, 0.12) is black at 12 %, for
// light ones.
Color grey(double white, double alpha) { return Color::sRGB(white, white, white, alpha); }

}  // namespace

Color panelAccentLight() { return Color::sRGB(0.33749999999999997, 0.5093749999999999, 0.75, 1.0); }
Color panelAccentDark() { return Color::sRGB(0, 122.0 / 255, 1, 1); }

const DynamicColor& panelBackground() {
  static const DynamicColor c =
      named("panelBackground", Color::sRGB(44.0 / 255, 44.0 / 255, 44.0 / 255, 1), Color::sRGB(0.97, 0.97, 0.98, 1));
  return c;
}
const DynamicColor& panelBorder() {
  static const DynamicColor c = named("panelBorder", grey(1, 0.09), grey(0, 0.12));
  return c;
}
// The dark value is a literal of its own, so changing panelAccentDark() leaves it as it is; the
// light value follows panelAccentLight().
const DynamicColor& searchPaneFill() {
  static const DynamicColor c = named("searchPaneFill", Color::sRGB(0.3528675, 0.44021437499999994, 0.5625, 0.38),
                                      panelAccentLight().withAlpha(0.18));
  return c;
}
const DynamicColor& searchPaneBorder() {
  static const DynamicColor c =
      named("searchPaneBorder", Color::sRGB(0.47611380000000003, 0.56523305, 0.6900000000000001, 0.75),
            panelAccentLight().withAlpha(0.6));
  return c;
}
const DynamicColor& snapFieldFill() {
  static const DynamicColor c =
      named("snapFieldFill", panelAccentDark().withAlpha(0.18), panelAccentLight().withAlpha(0.18));
  return c;
}
const DynamicColor& snapFieldBorder() {
  static const DynamicColor c =
      named("snapFieldBorder", panelAccentDark().withAlpha(0.55), panelAccentLight().withAlpha(0.55));
  return c;
}
const DynamicColor& resultPaneBorder() {
  static const DynamicColor c = named("resultPaneBorder", grey(1, 0.18), grey(0, 0.15));
  return c;
}
const DynamicColor& selectionFill() {
  static const DynamicColor c = named("selectionFill", grey(1, 0.12), grey(0, 0.08));
  return c;
}
const DynamicColor& scrollIndicatorFill() {
  static const DynamicColor c = named("scrollIndicatorFill", grey(1, 0.3), grey(0, 0.25));
  return c;
}
// One pen for both programs: the doodles' own colour.
const DynamicColor& setupPen() { return kivo::setupPen(); }

// The palette has its own colour type, so the channels are copied one by one. fixed() takes light
// before dark, the reverse of named(): swapping them would exchange the accents between the
// appearances.
const qor::QorPalette& panelPalette() {
  static const qor::QorPalette palette = [] {
    Color light = panelAccentLight(), dark = panelAccentDark();
    return qor::QorPalette{}.withAccent(qor::QorDynamicColor::fixed({light.red, light.green, light.blue, light.alpha},
                                                                     {dark.red, dark.green, dark.blue, dark.alpha}));
  }();
  return palette;
}

const DynamicColor& textPrimary() {
  static const DynamicColor c = panelPalette().color(qor::QorColorRole::textPrimary).nsColor();
  return c;
}
const DynamicColor& textSecondary() {
  static const DynamicColor c = panelPalette().color(qor::QorColorRole::textSecondary).nsColor();
  return c;
}
const DynamicColor& accent() {
  static const DynamicColor c = panelPalette().color(qor::QorColorRole::accent).nsColor();
  return c;
}

}  // namespace kivo::PanelColors
