#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/Appearance.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Screen.h"

namespace platform {
class View;
}

namespace kivo {

// The screen under the mouse: the first screen whose frame holds the point (minimum edges
// in, maximum edges out); when it lies in a gap, the main screen; none without screens.
std::optional<platform::Screen> screenWithMouse();
std::optional<platform::Screen> screenContaining(platform::Point point, const std::vector<platform::Screen>& screens,
                                                 const std::optional<platform::Screen>& mainScreen);

// Dark when the best match among (aqua, dark aqua) is dark aqua; an appearance matching neither
// counts as light.
bool isDark(const platform::Appearance& appearance);

// Runs `body` with the view's effective appearance as the drawing appearance and implicit layer
// actions off, so layer colours set in it are the view's and change at once.
void performInEffectiveAppearance(const platform::View& view, const std::function<void()>& body);

}  // namespace kivo
