/*
 * Builds the fixed and the appearance-dependent colours of the settings windows. The functions
 * that return a reference keep a static made on their first call, so the reference stays valid
 * afterwards; those that return a Color make it anew each time. A dynamic colour holds a provider
 * that picks its light or dark value when it is resolved.
 */
#include "KivoSettings/controls/SettingsColors.h"

#include <cmath>

#include "platform/ui/Appearance.h"

namespace kivo::SettingsColors {

namespace {

using platform::Color;
using platform::DynamicColor;

// The light colour comes first; swapping the two still compiles. Both are captured by value
// because the provider outlives this call.
DynamicColor lightDark(Color light, Color dark, const char* name) {
  return DynamicColor::withProvider(
      [light, dark](const platform::Appearance& appearance) { return appearance.isDark() ? dark : light; }, name);
}

// Hue, saturation and brightness to sRGB components.
Color hsb(double hue, double saturation, double brightness) {
  // Hue is a non-negative fraction of a turn, not degrees, and 1.0 wraps to 0. For 238/360, 0.55,
  // 0.86, h is about 3.97, so sector 3 gives roughly 0.387, 0.403, 0.86.
  double h = std::fmod(hue, 1.0) * 6;
  int sector = static_cast<int>(std::floor(h));
  double f = h - sector;
  double p = brightness * (1 - saturation);
  double q = brightness * (1 - saturation * f);
  double t = brightness * (1 - saturation * (1 - f));
  switch (sector) {
    case 0: return Color::sRGB(brightness, t, p);
    case 1: return Color::sRGB(q, brightness, p);
    case 2: return Color::sRGB(p, brightness, t);
    case 3: return Color::sRGB(p, q, brightness);
    case 4: return Color::sRGB(t, p, brightness);
    default: return Color::sRGB(brightness, p, q);
  }
}

}  // namespace

Color accentDark() { return Color::sRGB(0, 122.0 / 255, 1); }
Color accentLight() { return Color::sRGB(0.33749999999999997, 0.5093749999999999, 0.75); }
Color switchKnobStroke() { return Color::white(0, 0.16); }

const DynamicColor& tabAccent() {
  static const DynamicColor colour = DynamicColor::withProvider(
      [](const platform::Appearance& appearance) {
        // The label colour is itself dynamic, so it is resolved for the appearance the provider
        // was given.
        return appearance.isDark() ? DynamicColor::label().resolved(appearance) : Color::sRGB(0, 122.0 / 255, 1);
      },
      "tabAccent");
  return colour;
}

const DynamicColor& switchTrackOn() {
  static const DynamicColor colour = lightDark(accentLight(), accentDark(), "switchTrackOn");
  return colour;
}

const DynamicColor& settingsAccent() { return switchTrackOn(); }

const DynamicColor& switchTrackOff() {
  static const DynamicColor colour = lightDark(Color::white(0, 0.16), Color::white(1, 0.2), "switchTrackOff");
  return colour;
}

// The second tone is shared with the light switch track, so changing accentLight changes both.
const std::array<Color, 5>& introTones() {
  static const std::array<Color, 5> tones = {
      Color::sRGB(58.0 / 255, 0.37287581699346395, 147.0 / 255),
      accentLight(),
      hsb(238.0 / 360, 0.55, 0.86),
      hsb(300.0 / 360, 0.22, 0.64),
      Color::sRGB(0.8448, 0.8927999999999999, 0.96),
  };
  return tones;
}

const DynamicColor& groupBackground() {
  static const DynamicColor colour =
      lightDark(Color::white(248.0 / 255), Color::white(40.0 / 255), "kivoSettingsGroupBackground");
  return colour;
}

// The border is darker than the group background in light (231 against 248) and lighter in dark
// (64 against 40), so it stands out in both.
const DynamicColor& groupBorder() {
  static const DynamicColor colour =
      lightDark(Color::white(231.0 / 255), Color::white(64.0 / 255), "kivoSettingsGroupBorder");
  return colour;
}

}  // namespace kivo::SettingsColors
