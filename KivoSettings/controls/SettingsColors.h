#pragma once

#include <array>

#include "platform/graphics/Color.h"
#include "platform/ui/DynamicColor.h"

namespace kivo {

// The colours the settings program defines for its own chrome: the tab bar's accent, the
// switch colours, the setup window's dark accent and the intro's five tones. Each is made once.
namespace SettingsColors {

// Dark: the label colour; light: sRGB 0, 122/255, 1.
const platform::DynamicColor& tabAccent();
// The accent of the settings palette: sRGB 0.3375, 0.509375, 0.75 in light, 0, 122/255, 1 in dark.
const platform::DynamicColor& switchTrackOn();
// The settings program's accent, the same colour as the switches' track: the Statistics
// chart strokes and fills with it.
const platform::DynamicColor& settingsAccent();
// Dark: white at alpha 0.2; light: black at alpha 0.16.
const platform::DynamicColor& switchTrackOff();
platform::Color switchKnobStroke();
platform::Color accentDark();
platform::Color accentLight();
const std::array<platform::Color, 5>& introTones();
// The two colours every settings tab's group boxes share.
const platform::DynamicColor& groupBackground();
const platform::DynamicColor& groupBorder();

}  // namespace SettingsColors
}  // namespace kivo
