#pragma once

#include <array>

#include "platform/graphics/Path.h"
#include "platform/ui/DynamicColor.h"

namespace platform {
class View;
}

namespace qor {

// The gentle cosine edge of the settings chrome and of pages that slide over it. Every view of
// one window that draws it shares one wavelength (fitted to the window's content width) and a
// phase taken from its own position, so neighbouring views draw parts of one continuous wave.
namespace QorSettingsWave {

// Distance of the edge's base line from the view edge it decorates.
inline constexpr double baselineInset = 7.5;
// Crest to trough (an amplitude of 1.5).
inline constexpr double height = 3;
// Aimed at; the real wavelength is fitted to the window width.
inline constexpr double targetWavelength = 13;
inline constexpr double lineWidth = 0.5;
// The shadow under the edge falls this far down, with this blur.
inline constexpr double shadowOffset = 3;
inline constexpr double shadowBlur = 4;

// Light 210, 213, 218; dark 70, 70, 70.
const platform::DynamicColor& lineColor();
// Black at 0.18 in light, 0.38 in dark.
const platform::DynamicColor& shadowColor();

enum class Style { wave, straight };
inline constexpr std::array<Style, 2> allStyles{Style::wave, Style::straight};
// 3 for a wave, 0 for a straight edge.
inline constexpr double styleHeight(Style s) { return s == Style::wave ? height : 0; }

struct Wavelength {
  double wavelength;
  int count;
  friend bool operator==(const Wavelength&, const Wavelength&) = default;
};
// A whole number of waves across `width`: width / 13 rounded (halves away from zero), at
// least one.
Wavelength wavelength(double width);

struct Geometry {
  double wavelength;
  double phase;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};
// Measured on the window's content view, the phase being the view's left edge there; a view
// outside a window is measured on its own width with phase 0. Half-shift adds half a
// wavelength, swapping crests and troughs. Main thread.
Geometry geometry(const platform::View& view, bool halfShift);

// From right to left across `rect`, sampled every quarter point and ending exactly on its left
// edge: y = base + height / 2 · cos(2π · (x − minX + phase) / wavelength). A height of 0 is one
// straight segment.
platform::Path path(platform::Rect rect, double base, double wavelength, double phase, double height);
// `path` across the view's bounds with its own geometry.
platform::Path edgePath(const platform::View& view, bool halfShift, double base, double height);
// The wave's y at `offset` from the left edge.
double y(double offset, double base, double wavelength, double phase, double height);

}  // namespace QorSettingsWave
}  // namespace qor
