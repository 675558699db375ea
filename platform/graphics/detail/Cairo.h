#pragma once

// Helpers shared by the cairo- and Pango-backed sources of this library; not for its users.

#include <cairo.h>

#include "platform/graphics/Path.h"

namespace platform::detail {

void appendPath(cairo_t* cr, const Path& path);

}  // namespace platform::detail
