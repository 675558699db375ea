#pragma once

#include "platform/ui/DynamicColor.h"

namespace qor {

// The settings window's own colours: each a platform colour that answers its dark value in an
// appearance whose best match is DarkAqua and its light value otherwise (also in one that
// matches neither). Made once on first use.
namespace QorWindowColors {

const platform::DynamicColor& surfaceDeep();
const platform::DynamicColor& hairline();
const platform::DynamicColor& canvasDeep();
// The settings chrome's surface.
const platform::DynamicColor& chromeSurface();
// Behind the pages.
const platform::DynamicColor& backdrop();
// The fill of a settings group.
const platform::DynamicColor& groupBackground();
// The border and row separators of a settings group.
const platform::DynamicColor& groupBorder();

platform::DynamicColor dynamic(const platform::DynamicColor& light, const platform::DynamicColor& dark);
platform::DynamicColor blackAlpha(double lightAlpha, double darkAlpha);

}  // namespace QorWindowColors
}  // namespace qor
