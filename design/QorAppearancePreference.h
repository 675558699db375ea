#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qor {

// The user's choice of appearance: follow the system, or force light or dark. Stored (under
// "appearance") and carried over the settings bridge as its raw value.
enum class QorAppearancePreference { system, light, dark };

namespace QorAppearancePreferences {

inline constexpr std::array<QorAppearancePreference, 3> allCases{
    QorAppearancePreference::system, QorAppearancePreference::light, QorAppearancePreference::dark};

inline constexpr std::string_view rawValue(QorAppearancePreference p) {
  switch (p) {
    case QorAppearancePreference::system: return "system";
    case QorAppearancePreference::light: return "light";
    case QorAppearancePreference::dark: return "dark";
  }
  return "system";
}

// Exactly one of the three raw values, letter case included; anything else is none.
inline constexpr std::optional<QorAppearancePreference> fromRawValue(std::string_view raw) {
  for (auto p : allCases)
    if (rawValue(p) == raw) return p;
  return std::nullopt;
}

// The text shown for the choice.
inline constexpr std::string_view title(QorAppearancePreference p) {
  switch (p) {
    case QorAppearancePreference::system: return "System";
    case QorAppearancePreference::light: return "Light";
    case QorAppearancePreference::dark: return "Dark";
  }
  return "System";
}

}  // namespace QorAppearancePreferences
}  // namespace qor
