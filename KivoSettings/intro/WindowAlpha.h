#pragma once

#include "platform/ui/MediaTiming.h"
#include "platform/ui/Window.h"

namespace kivo {

// A window's alpha, shown through its content view's layer: the intro's windows and the tour's
// panels fade in and out this way.
namespace WindowAlpha {

double get(const platform::Window& window);
void set(platform::Window& window, double alpha);
// Moves the alpha to `alpha` over `duration`; an open layer transaction's completion waits for it.
void animate(platform::Window& window, double alpha, double duration, platform::TimingFunction timing);

}  // namespace WindowAlpha
}  // namespace kivo
