#include "platform/system/PowerAssertions.h"

#include "platform/system/SimulatedPowerAssertions.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

PowerAssertions& PowerAssertions::shared() { return SystemPlatform::get<PowerAssertions>(); }
std::unique_ptr<PowerAssertions> PowerAssertions::makeSimulated() { return std::make_unique<SimulatedPowerAssertions>(); }

}  // namespace platform

namespace platform {
// Served by the simulation until the X11 implementation of this area is in.
std::unique_ptr<PowerAssertions> PowerAssertions::makeReal(X11Connection&) { return makeSimulated(); }
}  // namespace platform
