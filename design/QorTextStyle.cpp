/*
 * Holds the typographic scale and turns a style into a platform font. `font` looks up the style's
 * row in `metrics`, picks one of its two weights and passes that through `nsWeight` to the
 * platform. The raw names of weights and styles are read back by searching the same names that are
 * written. The baseline functions work apart from the scale, on fonts already made.
 */
#include "design/QorTextStyle.h"

namespace qor {
namespace QorFontWeights {

std::string_view rawValue(QorFontWeight w) {
  switch (w) {
    case QorFontWeight::regular: return "regular";
    case QorFontWeight::medium: return "medium";
    case QorFontWeight::semibold: return "semibold";
    case QorFontWeight::bold: return "bold";
    case QorFontWeight::heavy: return "heavy";
  }
  return "regular";
}

std::optional<QorFontWeight> fromRawValue(std::string_view raw) {
  // A weight missing from `allCases` would still have a name but could not be read back from it.
  for (auto w : allCases)
    if (rawValue(w) == raw) return w;
  return std::nullopt;
}

platform::FontWeight nsWeight(QorFontWeight w) {
  switch (w) {
    case QorFontWeight::regular: return platform::FontWeight::regular;
    case QorFontWeight::medium: return platform::FontWeight::medium;
    case QorFontWeight::semibold: return platform::FontWeight::semibold;
    case QorFontWeight::bold: return platform::FontWeight::bold;
    case QorFontWeight::heavy: return platform::FontWeight::heavy;
  }
  // Agrees with the "regular" that `rawValue` answers for a value outside the enumeration.
  return platform::FontWeight::regular;
}

}  // namespace QorFontWeights

namespace QorTextStyles {

std::string_view rawValue(QorTextStyle s) {
  switch (s) {
    case QorTextStyle::largeTitle: return "largeTitle";
    case QorTextStyle::title1: return "title1";
    case QorTextStyle::title2: return "title2";
    case QorTextStyle::title3: return "title3";
    case QorTextStyle::headline: return "headline";
    case QorTextStyle::body: return "body";
    case QorTextStyle::callout: return "callout";
    case QorTextStyle::subheadline: return "subheadline";
    case QorTextStyle::footnote: return "footnote";
    case QorTextStyle::caption1: return "caption1";
    case QorTextStyle::caption2: return "caption2";
  }
  return "body";
}

std::optional<QorTextStyle> fromRawValue(std::string_view raw) {
  // Exact names only: "title1" is found, "Title1" and "title" are not.
  for (auto s : allCases)
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

// Each row gives size, line height, weight and emphasized weight, in the order of the fields of
// `QorTextMetrics`; reordering those fields would silently swap numbers here.
QorTextMetrics metrics(QorTextStyle s) {
  using W = QorFontWeight;
  switch (s) {
    case QorTextStyle::largeTitle: return {26, 32, W::regular, W::bold};
    case QorTextStyle::title1: return {22, 26, W::regular, W::bold};
    case QorTextStyle::title2: return {17, 22, W::regular, W::bold};
    case QorTextStyle::title3: return {15, 20, W::regular, W::semibold};
    // Same size and line height as body, so weight alone sets the two apart. Already bold, it
    // needs heavy to show emphasis.
    case QorTextStyle::headline: return {13, 16, W::bold, W::heavy};
    case QorTextStyle::body: return {13, 16, W::regular, W::semibold};
    case QorTextStyle::callout: return {12, 15, W::regular, W::semibold};
    case QorTextStyle::subheadline: return {11, 14, W::regular, W::semibold};
    case QorTextStyle::footnote: return {10, 13, W::regular, W::semibold};
    case QorTextStyle::caption1: return {10, 13, W::regular, W::medium};
    // Footnote and both captions share 10 and 13 and differ only in their weights. Here medium is
    // the plain weight, while for caption1 it is the emphasized one.
    case QorTextStyle::caption2: return {10, 13, W::medium, W::semibold};
  }
  // Repeats the body row, to match the "body" that `rawValue` falls back to; change both together.
  return {13, 16, W::regular, W::semibold};
}

// For example, title3 gives 15 points regular, and 15 points semibold when emphasized.
platform::Font font(QorTextStyle s, bool emphasized) {
  QorTextMetrics m = metrics(s);
  return platform::Font::system(m.size, QorFontWeights::nsWeight(emphasized ? m.emphasizedWeight : m.weight));
}

}  // namespace QorTextStyles

namespace QorTextBaseline {

double baseline(const platform::Font& font, double y) { return y + font.defaultBaselineOffset(); }

double aligned(const platform::Font& font, const platform::Font& reference, double y) {
  // Solves baseline(font, result) = baseline(reference, y). With y 20, a reference offset of 12
  // and an own offset of 9 the result is 23, and both baselines fall at 32.
  return y + reference.defaultBaselineOffset() - font.defaultBaselineOffset();
}

}  // namespace QorTextBaseline
}  // namespace qor
