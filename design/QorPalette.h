#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "design/QorDynamicColor.h"

namespace qor {

enum class QorColorRole { textPrimary, textSecondary, textTertiary, textQuaternary, separator, surface, accent };

namespace QorColorRoles {
inline constexpr std::array<QorColorRole, 7> allCases{QorColorRole::textPrimary, QorColorRole::textSecondary,
                                                      QorColorRole::textTertiary, QorColorRole::textQuaternary,
                                                      QorColorRole::separator, QorColorRole::surface,
                                                      QorColorRole::accent};
std::string_view rawValue(QorColorRole role);
std::optional<QorColorRole> fromRawValue(std::string_view raw);
// The system colour a role falls back to; none for the accent, which a palette must supply.
std::optional<QorSystemColor> defaultColor(QorColorRole role);
}  // namespace QorColorRoles

// The colours of the roles: the system's, except where overridden. An empty palette is the
// plain system palette, without an accent.
struct QorPalette {
  std::map<QorColorRole, QorDynamicColor> overrides;

  // Asking for the accent of a palette that has none is a programming error: it stops a
  // debug build, and answers the primary label colour otherwise.
  QorDynamicColor color(QorColorRole role) const;
  QorPalette withAccent(const QorDynamicColor& accent) const;
  std::set<QorColorRole> overriddenRoles() const;

  friend bool operator==(const QorPalette&, const QorPalette&) = default;
};

}  // namespace qor
