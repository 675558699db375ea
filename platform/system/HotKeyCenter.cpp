/*
 * Forwards the shared hot-key center to SystemPlatform and builds a new simulated center, owned by
 * the caller, on request.
 */
#include "platform/system/HotKeyCenter.h"

#include "platform/system/SimulatedHotKeyCenter.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

HotKeyCenter& HotKeyCenter::shared() { return SystemPlatform::get<HotKeyCenter>(); }
std::unique_ptr<HotKeyCenter> HotKeyCenter::makeSimulated() { return std::make_unique<SimulatedHotKeyCenter>(); }

}  // namespace platform
