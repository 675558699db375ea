#include "platform/system/EventTapCenter.h"

#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

EventTapCenter& EventTapCenter::shared() { return SystemPlatform::get<EventTapCenter>(); }
std::unique_ptr<EventTapCenter> EventTapCenter::makeSimulated() { return std::make_unique<SimulatedEventTapCenter>(); }

}  // namespace platform

namespace platform {
// Served by the simulation until the X11 implementation of this area is in.
std::unique_ptr<EventTapCenter> EventTapCenter::makeReal(X11Connection&) { return makeSimulated(); }
}  // namespace platform
