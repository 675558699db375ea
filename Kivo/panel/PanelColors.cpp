/*
 * Gives each panel colour as a plain value for one appearance. Text and separator colours come
 * from the palette by role, while the others are fixed pairs chosen by whether the appearance is
 * dark.
 */
#include "Kivo/panel/PanelColors.h"

#include "design/QorPalette.h"

namespace kivo::PanelColors {

namespace {
platform::Color role(qor::QorColorRole r, const platform::Appearance& appearance) {
  return qor::QorPalette{}.color(r).nsColor().resolved(appearance);
}
}  // namespace

platform::Color textPrimary(const platform::Appearance& a) { return role(qor::QorColorRole::textPrimary, a); }
platform::Color textSecondary(const platform::Appearance& a) { return role(qor::QorColorRole::textSecondary, a); }
platform::Color separator(const platform::Appearance& a) { return role(qor::QorColorRole::separator, a); }

platform::Color accent(const platform::Appearance& a) {
  return a.isDark() ? platform::Color::rgb255(120, 170, 255) : platform::Color::rgb255(24, 100, 230);
}
platform::Color card(const platform::Appearance& a) {
  // Slightly translucent at 0.97, so a little of what lies behind the card shows through.
  return a.isDark() ? platform::Color::rgb255(38, 38, 42, 0.97) : platform::Color::rgb255(246, 246, 248, 0.97);
}
platform::Color searchPane(const platform::Appearance& a) {
  // A faint veil rather than a colour of its own: white lightens a dark card, black darkens a
  // light one. selection works the same way, a little stronger.
  return a.isDark() ? platform::Color::rgb255(255, 255, 255, 0.07) : platform::Color::rgb255(0, 0, 0, 0.05);
}
platform::Color selection(const platform::Appearance& a) {
  return a.isDark() ? platform::Color::rgb255(255, 255, 255, 0.12) : platform::Color::rgb255(0, 0, 0, 0.08);
}
platform::Color caret(const platform::Appearance& a) { return accent(a); }

}  // namespace kivo::PanelColors
