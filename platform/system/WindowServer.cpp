#include "platform/system/WindowServer.h"

namespace platform {

// Until the X11 side lands the real areas serve the simulation.
std::unique_ptr<WindowServer> WindowServer::makeReal(X11Connection&) { return makeSimulated(); }

}  // namespace platform
