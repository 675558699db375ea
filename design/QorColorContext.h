#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace qor {

// The two appearances: sun is light, moon is dark.
enum class QorAppearance { sun, moon };

namespace QorAppearances {
inline constexpr std::array<QorAppearance, 2> allCases{QorAppearance::sun, QorAppearance::moon};
inline constexpr std::string_view rawValue(QorAppearance a) { return a == QorAppearance::moon ? "moon" : "sun"; }
inline constexpr std::optional<QorAppearance> fromRawValue(std::string_view raw) {
  if (raw == "sun") return QorAppearance::sun;
  if (raw == "moon") return QorAppearance::moon;
  return std::nullopt;
}
}  // namespace QorAppearances

// What a dynamic colour is resolved for: the appearance, and whether the user asked the system
// for increased contrast.
struct QorColorContext {
  QorAppearance appearance = QorAppearance::sun;
  bool increasedContrast = false;

  // The current drawing appearance (dark only when DarkAqua is its best match) and the
  // system's increase-contrast setting. Meaningful while drawing, or inside an appearance's
  // performAsCurrent.
  static QorColorContext current();

  // (sun, plain), (sun, increased), (moon, plain), (moon, increased).
  static const std::array<QorColorContext, 4>& all() {
    static const std::array<QorColorContext, 4> contexts{{{QorAppearance::sun, false},
                                                          {QorAppearance::sun, true},
                                                          {QorAppearance::moon, false},
                                                          {QorAppearance::moon, true}}};
    return contexts;
  }

  friend constexpr bool operator==(const QorColorContext&, const QorColorContext&) = default;
};

}  // namespace qor

template <>
struct std::hash<qor::QorColorContext> {
  std::size_t operator()(const qor::QorColorContext& c) const noexcept {
    return static_cast<std::size_t>(c.appearance) * 2 + (c.increasedContrast ? 1 : 0);
  }
};
