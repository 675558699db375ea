#pragma once

#include "Kivo/panel/PanelShape.h"
#include "core/models/IntroOutline.h"

namespace kivo {

// The launcher panel drawn as outlines for the settings program's intro: the panel, its search
// pane, the result card and its icon, the selected row and the nine row icons, and the caret;
// in points, in the card's own coordinates (origin top left, y down).
namespace IntroOutlines {

IntroOutline make(const PanelShape& shape);
// The icon inside the result card (which shows the program's icon above its name).
IntroRect resultCardIconFrame(const PanelShape& shape, const IntroRect& card);
// The height of "Kivo" in the body text style, rounded up to a whole point.
double nameHeight();

}  // namespace IntroOutlines
}  // namespace kivo
