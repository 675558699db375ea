/*
 * Ties each system colour to its raw name and to the platform's dynamic colour. The platform
 * colours are handed on unresolved, so the choice of appearance is left to whoever resolves them.
 */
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
  // Compares against `rawValue`, so a name is written in one place only. Anything but an exact
  // name, the empty string included, gives none.
  for (auto c : allCases)
    if (rawValue(c) == raw) return c;
  return std::nullopt;
}

platform::DynamicColor nsColor(QorSystemColor c) {
  switch (c) {
    case QorSystemColor::primaryLabel: return platform::DynamicColor::label();
    case QorSystemColor::secondaryLabel: return platform::DynamicColor::secondaryLabel();
    case QorSystemColor::tertiaryLabel: return platform::DynamicColor::tertiaryLabel();
    case QorSystemColor::quaternaryLabel: return platform::DynamicColor::quaternaryLabel();
    case QorSystemColor::separator: return platform::DynamicColor::separator();
    case QorSystemColor::surface: return platform::DynamicColor::windowBackground();
  }
  // Only for a value outside the enumeration; it answers the same colour that `rawValue` names in
  // that case, the primary label.
  return platform::DynamicColor::label();
}

}  // namespace qor::QorSystemColors
