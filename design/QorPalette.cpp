/*
 * Maps colour roles to and from their raw names, and answers the colour a palette gives a role.
 * The lookup in `QorPalette::color` goes from the palette's overrides to the role's system colour,
 * and the accent is the one role without such a fallback. An accent therefore has to be put in,
 * for instance by `withAccent`, before it is asked for.
 */
#include "design/QorPalette.h"

#include <cassert>

namespace qor {
namespace QorColorRoles {

std::string_view rawValue(QorColorRole role) {
  switch (role) {
    case QorColorRole::textPrimary: return "textPrimary";
    case QorColorRole::textSecondary: return "textSecondary";
    case QorColorRole::textTertiary: return "textTertiary";
    case QorColorRole::textQuaternary: return "textQuaternary";
    case QorColorRole::separator: return "separator";
    case QorColorRole::surface: return "surface";
    case QorColorRole::accent: return "accent";
  }
  // Reached only by a value outside the enumeration. With no default case, a compiler that checks
  // enum switches can point out a role left out above.
  return "textPrimary";
}

std::optional<QorColorRole> fromRawValue(std::string_view raw) {
  // Searches the names `rawValue` gives, so the two directions cannot disagree. A new role must
  // also be added to `allCases` to be found here. The match is exact and case-sensitive.
  for (auto r : allCases)
    if (rawValue(r) == raw) return r;
  return std::nullopt;
}

std::optional<QorSystemColor> defaultColor(QorColorRole role) {
  switch (role) {
    case QorColorRole::textPrimary: return QorSystemColor::primaryLabel;
    case QorColorRole::textSecondary: return QorSystemColor::secondaryLabel;
    case QorColorRole::textTertiary: return QorSystemColor::tertiaryLabel;
    case QorColorRole::textQuaternary: return QorSystemColor::quaternaryLabel;
    case QorColorRole::separator: return QorSystemColor::separator;
    case QorColorRole::surface: return QorSystemColor::surface;
    case QorColorRole::accent: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace QorColorRoles

QorDynamicColor QorPalette::color(QorColorRole role) const {
  // An override wins for any role, so with an accent present the assertion below is never reached.
  if (auto it = overrides.find(role); it != overrides.end()) return it->second;
  auto fallback = QorColorRoles::defaultColor(role);
  assert(fallback && "a palette's accent is asked for before one was given");
  return QorDynamicColor::system(fallback.value_or(QorSystemColor::primaryLabel));
}

QorPalette QorPalette::withAccent(const QorDynamicColor& accent) const {
  QorPalette copy = *this;
  // Replaces an accent that is already there, where a plain insert would keep the old one. This
  // palette stays as it was.
  copy.overrides.insert_or_assign(QorColorRole::accent, accent);
  return copy;
}

std::set<QorColorRole> QorPalette::overriddenRoles() const {
  std::set<QorColorRole> roles;
  for (const auto& [role, _] : overrides) roles.insert(role);
  return roles;
}

}  // namespace qor
