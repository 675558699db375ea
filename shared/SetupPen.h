#pragma once

#include "platform/ui/DynamicColor.h"

namespace kivo {

// The ink of the hand-drawn doodles, in both programs: a warm red, lighter in the dark.
const platform::DynamicColor& setupPen();

}  // namespace kivo
