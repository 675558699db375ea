#pragma once

#include "platform/ui/Event.h"

namespace platform {

class Window;

// Turns the pointer's movement over a window into the hover events of its views' tracking
// areas, and hands it to the tool tips. A window gives it every event before dispatching it.
namespace HoverTracking {

void windowWillSendEvent(Window& window, const Event& event);
// Forgets what the pointer was inside, for tests that start afresh.
void reset();

}  // namespace HoverTracking
}  // namespace platform
