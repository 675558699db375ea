#include "platform/system/HotKeyCenter.h"

#include "platform/system/SimulatedHotKeyCenter.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

HotKeyCenter& HotKeyCenter::shared() { return SystemPlatform::get<HotKeyCenter>(); }
std::unique_ptr<HotKeyCenter> HotKeyCenter::makeSimulated() { return std::make_unique<SimulatedHotKeyCenter>(); }

}  // namespace platform

namespace platform {
// Served by the simulation until the X11 implementation of this area is in.
std::unique_ptr<HotKeyCenter> HotKeyCenter::makeReal(X11Connection&) { return makeSimulated(); }
}  // namespace platform
