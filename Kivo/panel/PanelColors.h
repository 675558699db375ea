#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Appearance.h"

namespace kivo::PanelColors {

// The panel's colours in an appearance: the text roles of the system palette, the card's
// surface and the accent of the matched characters and the selection.
platform::Color textPrimary(const platform::Appearance& appearance);
platform::Color textSecondary(const platform::Appearance& appearance);
platform::Color accent(const platform::Appearance& appearance);
platform::Color card(const platform::Appearance& appearance);
platform::Color searchPane(const platform::Appearance& appearance);
platform::Color selection(const platform::Appearance& appearance);
platform::Color separator(const platform::Appearance& appearance);
platform::Color caret(const platform::Appearance& appearance);

}  // namespace kivo::PanelColors
