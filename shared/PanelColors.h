#pragma once

#include "design/QorPalette.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/DynamicColor.h"

namespace kivo::PanelColors {

// The named colours of the launcher panel, the window switcher and the overlays. Each is made
// once and picks its dark or light value for the appearance it is resolved in, so a layer that
// sets one again after an appearance change follows light and dark.
const platform::DynamicColor& panelBackground();
const platform::DynamicColor& panelBorder();
const platform::DynamicColor& searchPaneFill();
const platform::DynamicColor& searchPaneBorder();
const platform::DynamicColor& snapFieldFill();
const platform::DynamicColor& snapFieldBorder();
const platform::DynamicColor& resultPaneBorder();
const platform::DynamicColor& selectionFill();
const platform::DynamicColor& scrollIndicatorFill();
// The doodle pen asks for dark first, so an appearance that matches both draws in the dark ink.
const platform::DynamicColor& setupPen();

platform::Color panelAccentLight();
platform::Color panelAccentDark();

// The design system's palette with the panel's own accent; the text roles come from it.
const qor::QorPalette& panelPalette();
const platform::DynamicColor& textPrimary();
const platform::DynamicColor& textSecondary();
const platform::DynamicColor& accent();

// A dynamic colour resolved for one appearance: what a layer, which holds plain colours, is given.
inline platform::Color in(const platform::DynamicColor& color, const platform::Appearance& appearance) {
  return color.resolved(appearance);
}

}  // namespace kivo::PanelColors
