/*
 * Hands out the process-wide tap center held by SystemPlatform and makes simulated ones, which the
 * caller then owns.
 */
#include "platform/system/EventTapCenter.h"

#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

EventTapCenter& EventTapCenter::shared() { return SystemPlatform::get<EventTapCenter>(); }
std::unique_ptr<EventTapCenter> EventTapCenter::makeSimulated() { return std::make_unique<SimulatedEventTapCenter>(); }

}  // namespace platform
