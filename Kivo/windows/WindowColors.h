#pragma once

#include "platform/ui/DynamicColor.h"

namespace kivo::WindowColors {

// The named colours the switcher panel and the window-management overlays are drawn with, each
// with its dark and light value; made once per process.
const platform::DynamicColor& panelBackground();
const platform::DynamicColor& panelBorder();
const platform::DynamicColor& selectionFill();
const platform::DynamicColor& searchPaneBorder();
const platform::DynamicColor& snapFieldFill();
const platform::DynamicColor& snapFieldBorder();

}  // namespace kivo::WindowColors
