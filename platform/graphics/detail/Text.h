#pragma once

// The Pango side of fonts and text layout; not for this library's users.

#include <pango/pangocairo.h>

#include "platform/graphics/Font.h"

namespace platform::detail {

// The process-wide Pango context over the private font set. Main thread only, as Pango is.
PangoContext* textContext();
// A new description for `font`; the caller frees it.
PangoFontDescription* describe(const Font& font);
int pangoWeight(FontWeight weight);

}  // namespace platform::detail
