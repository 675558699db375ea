/*
 * Computes the cosine edge as a pure function of position. geometry() fits the wavelength and
 * finds the phase for a view, path() samples the curve through waveY(), and edgePath() joins the
 * two.
 */
#include "QorApp/QorSettingsWave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/QorWindowColors.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace qor::QorSettingsWave {
namespace {

double waveY(double offset, double base, double wavelength, double phase, double h) {
  // A view too narrow to measure has no wavelength; its edge stays on the crest line.
  double angle = wavelength > 0 ? 2 * std::numbers::pi * (offset + phase) / wavelength : 0;
  return base + h / 2 * std::cos(angle);
}

}  // namespace

const platform::DynamicColor& lineColor() {
  static const platform::DynamicColor c =
      QorWindowColors::dynamic(platform::Color::rgb255(210, 213, 218), platform::Color::rgb255(70, 70, 70));
  return c;
}

const platform::DynamicColor& shadowColor() {
  static const platform::DynamicColor c = QorWindowColors::blackAlpha(0.18, 0.38);
  return c;
}

// A width of 400 gives 400 / 13 = 30.8, so 31 waves of about 12.9. A width of 5 rounds to 0 and is
// raised to one wave, which also prevents a division by zero.
Wavelength wavelength(double width) {
  int n = std::max(1, static_cast<int>(std::round(width / targetWavelength)));
  return {width / n, n};
}

Geometry geometry(const platform::View& view, bool halfShift) {
  Geometry g{};
  const platform::View* content = view.window() ? view.window()->contentView() : nullptr;
  if (content) {
    g.wavelength = wavelength(content->bounds().width()).wavelength;
    // The view's left edge in content coordinates is what makes neighbours meet: a view starting
    // at 200 has phase 200, so its offset 0 matches offset 200 of a view starting at 0.
    g.phase = view.convertPointToView({view.bounds().minX(), 0}, content).x;
  } else {
    g.wavelength = wavelength(view.bounds().width()).wavelength;
    g.phase = 0;
  }
  if (halfShift) g.phase += g.wavelength / 2;
  return g;
}

platform::Path path(platform::Rect rect, double base, double wl, double phase, double h) {
  platform::Path p;
  double minX = rect.minX(), maxX = rect.maxX();
  if (h == 0) {
    p.moveTo({maxX, base});
    p.lineTo({minX, base});
    return p;
  }
  p.moveTo({maxX, waveY(maxX - minX, base, wl, phase, h)});
  double x = maxX;
  while (x > minX) {
    // The clamp shortens the last step when the width is no multiple of 0.25, so the line ends on
    // the left edge and never past it.
    x = std::max(minX, x - 0.25);
    p.lineTo({x, waveY(x - minX, base, wl, phase, h)});
  }
  return p;
}

platform::Path edgePath(const platform::View& view, bool halfShift, double base, double h) {
  Geometry g = geometry(view, halfShift);
  return path(view.bounds(), base, g.wavelength, g.phase, h);
}

double y(double offset, double base, double wl, double phase, double h) { return waveY(offset, base, wl, phase, h); }

}  // namespace qor::QorSettingsWave
