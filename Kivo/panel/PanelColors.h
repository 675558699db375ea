/*
 * Resolves the shared panel colours, which adapt to the appearance, into plain values for the
 * appearance passed in. The overloads taking an appearance call the shared ones without arguments,
 * so a change to a shared colour reaches these views too.
 */
#pragma once

#include "design/QorPalette.h"
#include "shared/PanelColors.h"

namespace kivo::PanelColors {

// The panel's colours resolved for one appearance, for views that draw with plain colours.
inline platform::Color textPrimary(const platform::Appearance& a) { return textPrimary().resolved(a); }
inline platform::Color textSecondary(const platform::Appearance& a) { return textSecondary().resolved(a); }
inline platform::Color accent(const platform::Appearance& a) { return accent().resolved(a); }
inline platform::Color card(const platform::Appearance& a) { return panelBackground().resolved(a); }
inline platform::Color searchPane(const platform::Appearance& a) { return searchPaneFill().resolved(a); }
inline platform::Color selection(const platform::Appearance& a) { return selectionFill().resolved(a); }
inline platform::Color separator(const platform::Appearance& a) {
  // Taken from the palette by role, unlike its neighbours, which go through a shared colour
  // function.
  return panelPalette().color(qor::QorColorRole::separator).nsColor().resolved(a);
}
inline platform::Color caret(const platform::Appearance& a) { return textSecondary().resolved(a); }

}  // namespace kivo::PanelColors
