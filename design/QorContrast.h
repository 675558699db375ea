#pragma once

#include <array>

#include "design/QorRGB.h"

namespace qor {

// The space the components given to the lightness contrast are meant in.
enum class QorContrastColorSpace { sRGB, displayP3 };

// Levels of required lightness contrast, strictest first.
enum class QorContrastLevel { fluentText, bodyText, contentText, headline, spotText, nonText };

namespace QorContrastLevels {
inline constexpr std::array<QorContrastLevel, 6> allCases{QorContrastLevel::fluentText, QorContrastLevel::bodyText,
                                                          QorContrastLevel::contentText, QorContrastLevel::headline,
                                                          QorContrastLevel::spotText, QorContrastLevel::nonText};
double minimumLc(QorContrastLevel level);
// Whether the magnitude of `lc` reaches the level, so one level serves both polarities.
bool isMet(QorContrastLevel level, double lc);
}  // namespace QorContrastLevels

// Legibility measures of colour pairs: the contrast ratio of WCAG 2 and the lightness contrast
// Lc of APCA (0.0.98G-4g constants). Pure arithmetic.
namespace QorContrast {

// WCAG relative luminance of gamma-encoded sRGB components.
double relativeLuminance(double red, double green, double blue);
// (lighter + 0.05) / (darker + 0.05), 1 to 21; alphas play no part and the order does not matter.
double ratio(const QorRGB& a, const QorRGB& b);
// 3.0 for non-text elements and text of 18 points or more, 4.5 for smaller text.
double minimumRatio(double pointSize, bool nonText);
double cssPixels(double points);
// Signed Lc: positive for dark text on a light background, negative for light on dark, 0 when
// the two are too close or out of range. A text with alpha is first laid over the background,
// which counts as opaque.
double lightnessContrast(const QorRGB& text, const QorRGB& background,
                         QorContrastColorSpace space = QorContrastColorSpace::sRGB);

}  // namespace QorContrast
}  // namespace qor
