#include "design/QorSystemColor.h"

namespace qor::QorSystemColors {

std::string_view rawValue(QorSystemColor c) {
  switch (c) {
    case QorSystemColor::primaryLabel: return "primaryLabel";
    case QorSystemColor::secondaryLabel: return "secondaryLabel";
    case QorSystemColor::tertiaryLabel: return "tertiaryLabel";
    case QorSystemColor::quaternaryLabel: return "quaternaryLabel";
    case QorSystemColor::separator: return "separator";
    case QorSystemColor::surface: return "surface";
  }
  return "primaryLabel";
}

std::optional<QorSystemColor> fromRawValue(std::string_view raw) {
  for (auto c : allCases)
    if (rawValue(c) == raw) return c;
  return std::nullopt;
}

platform::Color color(QorSystemColor c, QorAppearance appearance) {
  bool dark = appearance == QorAppearance::moon;
  auto ink = [dark](double alpha) { return dark ? platform::Color::white(1, alpha) : platform::Color::white(0, alpha); };
  switch (c) {
    case QorSystemColor::primaryLabel: return ink(dark ? 0.85 : 0.85);
    case QorSystemColor::secondaryLabel: return ink(dark ? 0.55 : 0.5);
    case QorSystemColor::tertiaryLabel: return ink(dark ? 0.25 : 0.26);
    case QorSystemColor::quaternaryLabel: return ink(0.1);
    case QorSystemColor::separator: return ink(0.1);
    case QorSystemColor::surface: return dark ? platform::Color::rgb255(50, 50, 50) : platform::Color::rgb255(236, 236, 236);
  }
  return ink(1);
}

}  // namespace qor::QorSystemColors
