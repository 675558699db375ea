#pragma once

#include "platform/ui/Appearance.h"
#include "shared/ResultTitleLayout.h"

namespace kivo {

// The title layout of the result views for an appearance: one per appearance, each with the
// panel palette's colours for it, kept for the life of the process. Main thread only.
ResultTitleLayout& titleLayoutFor(const platform::Appearance& appearance);

}  // namespace kivo
