/*
 * Defines the window colours as pairs of a dark and a light value, chosen by the appearance at the
 * time a colour is resolved. Each accessor builds its colour on the first call and returns the
 * same object from then on, so callers may keep the reference.
 */
#include "Kivo/windows/WindowColors.h"

#include <string>

namespace kivo::WindowColors {

namespace {

using platform::Color;

const Color accentLight = Color::sRGB(0.33749999999999997, 0.5093749999999999, 0.75, 1.0);
const Color accentDark = Color::sRGB(0, 122.0 / 255, 1, 1);

// The dark value comes before the light one, and swapping them would still compile. Both are
// copied into the provider, which therefore doesn't depend on the arguments' lifetime.
platform::DynamicColor named(std::string name, Color dark, Color light) {
  return platform::DynamicColor::withProvider(
      [dark, light](const platform::Appearance& appearance) { return appearance.isDark() ? dark : light; },
      std::move(name));
}

}  // namespace

const platform::DynamicColor& panelBackground() {
  static const auto color = named("panelBackground", Color::sRGB(44.0 / 255, 44.0 / 255, 44.0 / 255, 1),
                                  Color::sRGB(0.97, 0.97, 0.98, 1));
  return color;
}

const platform::DynamicColor& panelBorder() {
  static const auto color = named("panelBorder", Color::white(1, 0.09), Color::white(0, 0.12));
  return color;
}

const platform::DynamicColor& selectionFill() {
  // Mostly transparent, so the panel's background and grain stay visible through a selected card.
  static const auto color = named("selectionFill", Color::white(1, 0.12), Color::white(0, 0.08));
  return color;
}

const platform::DynamicColor& searchPaneBorder() {
  static const auto color =
      named("searchPaneBorder", Color::sRGB(0.47611380000000003, 0.56523305, 0.6900000000000001, 0.75),
            accentLight.withAlpha(0.6));
  return color;
}

const platform::DynamicColor& snapFieldFill() {
  static const auto color = named("snapFieldFill", accentDark.withAlpha(0.18), accentLight.withAlpha(0.18));
  return color;
}

const platform::DynamicColor& snapFieldBorder() {
  static const auto color = named("snapFieldBorder", accentDark.withAlpha(0.55), accentLight.withAlpha(0.55));
  return color;
}

}  // namespace kivo::WindowColors
