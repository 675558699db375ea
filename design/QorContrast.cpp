/*
 * Measures how readable one colour is on another, in two ways: the WCAG luminance ratio and a
 * signed lightness contrast (Lc) that depends on which colour is the text. The two use separate
 * luminance formulas, so their intermediate values must not be mixed. QorContrastLevels supplies
 * the Lc thresholds that a result is compared with.
 */
#include "design/QorContrast.h"

#include <algorithm>
#include <cmath>

namespace qor {
namespace QorContrastLevels {

double minimumLc(QorContrastLevel level) {
  switch (level) {
    case QorContrastLevel::fluentText: return 90;
    case QorContrastLevel::bodyText: return 75;
    case QorContrastLevel::contentText: return 60;
    case QorContrastLevel::headline: return 45;
    case QorContrastLevel::spotText: return 30;
    case QorContrastLevel::nonText: return 15;
  }
  // Reached only by a value outside the enumeration, which then gets the strictest threshold.
  return 90;
}

// Light text on dark gives a negative Lc, so the size alone is compared: −75 meets bodyText.
bool isMet(QorContrastLevel level, double lc) { return std::abs(lc) >= minimumLc(level); }

}  // namespace QorContrastLevels

namespace QorContrast {
namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

struct Weights {
  double red, green, blue;
};
constexpr Weights kSRGB{0.2126729, 0.7151522, 0.072175};
constexpr Weights kDisplayP3{0.228982959480578, 0.691749262585238, 0.0792677779341829};

constexpr double kExponent = 2.4;
constexpr double kBlackThreshold = 0.022;
constexpr double kBlackClamp = 1.414;
constexpr double kMinimumDelta = 0.0005;
constexpr double kMaximumY = 1.1;
constexpr double kNormalBackground = 0.56, kNormalText = 0.57;
constexpr double kReverseBackground = 0.65, kReverseText = 0.62;
constexpr double kScale = 1.14;
constexpr double kLowClip = 0.1;
constexpr double kOffset = 0.027;

// A plain power curve, without the linear section near black that linear() has.
double luminance(double r, double g, double b, const Weights& w) {
  return w.red * std::pow(r, kExponent) + w.green * std::pow(g, kExponent) + w.blue * std::pow(b, kExponent);
}

// Lifts values near black: 0 becomes about 0.0045, and values above the threshold are unchanged.
double softClamp(double y) { return y <= kBlackThreshold ? y + std::pow(kBlackThreshold - y, kBlackClamp) : y; }

}  // namespace

double relativeLuminance(double red, double green, double blue) {
  return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

// The order of the colours does not matter. Adding 0.05 keeps black from dividing by zero; black
// and white give 1.05 ÷ 0.05 = 21.
double ratio(const QorRGB& a, const QorRGB& b) {
  double la = relativeLuminance(a.red, a.green, a.blue), lb = relativeLuminance(b.red, b.green, b.blue);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double minimumRatio(double pointSize, bool nonText) { return nonText || pointSize >= 18 ? 3.0 : 4.5; }

// 12 points make 16 pixels.
double cssPixels(double points) { return points * 96 / 72; }

double lightnessContrast(const QorRGB& text, const QorRGB& background, QorContrastColorSpace space) {
  QorRGB t = text;
  // Translucent text is first blended over the background, whose own alpha is not considered.
  if (t.alpha < 1) {
    auto mix = [&](double own, double under) { return own * text.alpha + under * (1 - text.alpha); };
    t = {mix(text.red, background.red), mix(text.green, background.green), mix(text.blue, background.blue), 1};
  }
  const Weights& w = space == QorContrastColorSpace::displayP3 ? kDisplayP3 : kSRGB;
  double yText = luminance(t.red, t.green, t.blue, w);
  double yBackground = luminance(background.red, background.green, background.blue, w);
  // A negative component makes std::pow return NaN, so such colours end here as no contrast.
  if (!std::isfinite(yText) || !std::isfinite(yBackground) || std::min(yText, yBackground) < 0 ||
      std::max(yText, yBackground) > kMaximumY)
    return 0;
  yText = softClamp(yText);
  yBackground = softClamp(yBackground);
  if (std::abs(yBackground - yText) < kMinimumDelta) return 0;
  double result;
  // Dark text on light is positive: black on white gives about 106. Small differences become 0,
  // and the offset pulls the rest towards zero.
  if (yBackground > yText) {
    double s = (std::pow(yBackground, kNormalBackground) - std::pow(yText, kNormalText)) * kScale;
    result = s < kLowClip ? 0 : s - kOffset;
  } else {
    // Here s is negative, so the clip and the offset change sign; white on black gives about −108.
    double s = (std::pow(yBackground, kReverseBackground) - std::pow(yText, kReverseText)) * kScale;
    result = s > -kLowClip ? 0 : s + kOffset;
  }
  return result * 100;
}

}  // namespace QorContrast
}  // namespace qor
