#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

#include "design/QorColorContext.h"
#include "design/QorRGB.h"
#include "design/QorSystemColor.h"
#include "platform/ui/DynamicColor.h"

namespace qor {

// A colour that is resolved anew for each appearance and contrast setting: either one of the
// platform's system colours, or fixed components per appearance with optional replacements
// for increased contrast.
struct QorDynamicColor {
  struct Fixed {
    QorRGB sun;
    QorRGB moon;
    std::optional<QorRGB> sunIncreasedContrast;
    std::optional<QorRGB> moonIncreasedContrast;
    friend bool operator==(const Fixed&, const Fixed&) = default;
  };
  using Source = std::variant<QorSystemColor, Fixed>;

  Source source;

  static QorDynamicColor system(QorSystemColor c) { return {c}; }
  static QorDynamicColor fixed(QorRGB sun, QorRGB moon, std::optional<QorRGB> sunIncreasedContrast = std::nullopt,
                               std::optional<QorRGB> moonIncreasedContrast = std::nullopt) {
    return {Fixed{sun, moon, sunIncreasedContrast, moonIncreasedContrast}};
  }

  // The components in a context. A fixed colour uses its own appearance's contrast variant
  // when contrast is increased and that variant exists, never the other appearance's. A
  // system colour is the platform's for the appearance; the contrast flag plays no part.
  // None when a system colour has no sRGB form.
  std::optional<QorRGB> rgb(const QorColorContext& context) const;
  // A platform colour that follows appearance and contrast by itself: the system colour, or a
  // provider over a copy of the fixed components that reads the contrast setting each time.
  platform::DynamicColor nsColor() const;
  // True for every system colour; for a fixed one when it has a contrast variant.
  bool adaptsToIncreasedContrast() const;

  friend bool operator==(const QorDynamicColor&, const QorDynamicColor&) = default;
};

}  // namespace qor

template <>
struct std::hash<qor::QorDynamicColor> {
  std::size_t operator()(const qor::QorDynamicColor& c) const noexcept {
    if (const auto* s = std::get_if<qor::QorSystemColor>(&c.source)) return std::hash<int>{}(static_cast<int>(*s));
    const auto& f = std::get<qor::QorDynamicColor::Fixed>(c.source);
    std::hash<qor::QorRGB> h;
    std::size_t v = h(f.sun) * 31 ^ h(f.moon);
    v = v * 31 ^ (f.sunIncreasedContrast ? h(*f.sunIncreasedContrast) : 7);
    v = v * 31 ^ (f.moonIncreasedContrast ? h(*f.moonIncreasedContrast) : 11);
    return v;
  }
};
