#pragma once

#include "platform/graphics/Font.h"

namespace kivo::PanelFonts {

// The fonts of the panel's texts, made once. Titles and subtitles take the design system's
// text styles, so they follow its sizes; the field and the small hints are fixed sizes.
const platform::Font& searchField();  // 18 pt regular
const platform::Font& title();        // body
const platform::Font& titleMatch();   // body, emphasized
const platform::Font& subtitle();     // subheadline
const platform::Font& caption();      // caption1
// Key hints, footers and the emoji grid's headings: 11, 12 and 13 pt medium.
const platform::Font& smallHint(int points);

}  // namespace kivo::PanelFonts
