#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Event.h"

namespace platform {

class Window;

// Local event monitors: they see every event a window of this program is sent, before the
// window dispatches it, and may take it. Open menus and transient popovers watch the pointer
// and the keys this way. The monitor added last is asked first.
namespace EventMonitor {

using Token = std::uint64_t;
// Answers true to take the event, so that no view sees it.
using Handler = std::function<bool(Window& window, const Event& event)>;

Token addLocalMonitor(Handler handler);
void removeMonitor(Token token);
// Called by a window for each event it is sent; true when a monitor took it.
bool windowWillSendEvent(Window& window, const Event& event);
// Drops every monitor, for tests that start afresh.
void reset();

}  // namespace EventMonitor
}  // namespace platform
