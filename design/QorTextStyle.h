#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/graphics/Font.h"

namespace qor {

enum class QorFontWeight { regular, medium, semibold, bold, heavy };

namespace QorFontWeights {
inline constexpr std::array<QorFontWeight, 5> allCases{QorFontWeight::regular, QorFontWeight::medium,
                                                       QorFontWeight::semibold, QorFontWeight::bold,
                                                       QorFontWeight::heavy};
std::string_view rawValue(QorFontWeight w);
std::optional<QorFontWeight> fromRawValue(std::string_view raw);
platform::FontWeight nsWeight(QorFontWeight w);
}  // namespace QorFontWeights

struct QorTextMetrics {
  double size = 0;
  // For callers that lay out lines; the font itself does not use it.
  double lineHeight = 0;
  QorFontWeight weight = QorFontWeight::regular;
  QorFontWeight emphasizedWeight = QorFontWeight::semibold;
  friend bool operator==(const QorTextMetrics&, const QorTextMetrics&) = default;
};

// The typographic scale: eleven styles, largest first.
enum class QorTextStyle {
  largeTitle, title1, title2, title3, headline, body, callout, subheadline, footnote, caption1, caption2
};

namespace QorTextStyles {
inline constexpr std::array<QorTextStyle, 11> allCases{
    QorTextStyle::largeTitle, QorTextStyle::title1,      QorTextStyle::title2,   QorTextStyle::title3,
    QorTextStyle::headline,   QorTextStyle::body,        QorTextStyle::callout,  QorTextStyle::subheadline,
    QorTextStyle::footnote,   QorTextStyle::caption1,    QorTextStyle::caption2};
inline constexpr double smallestSize = 10;
inline constexpr double bodySize = 13;

std::string_view rawValue(QorTextStyle s);
std::optional<QorTextStyle> fromRawValue(std::string_view raw);
QorTextMetrics metrics(QorTextStyle s);
// The system font at the style's size and its regular or emphasized weight.
platform::Font font(QorTextStyle s, bool emphasized = false);
}  // namespace QorTextStyles

// Placing text by its baseline.
namespace QorTextBaseline {
// y plus the font's default baseline offset.
double baseline(const platform::Font& font, double y);
// Where to set text in `font` so that its baseline meets that of `reference` set at y.
double aligned(const platform::Font& font, const platform::Font& reference, double y);
}  // namespace QorTextBaseline

}  // namespace qor
