#include "platform/system/PowerAssertions.h"

#include "platform/system/FreedesktopPowerAssertions.h"
#include "platform/system/SimulatedPowerAssertions.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

PowerAssertions& PowerAssertions::shared() { return SystemPlatform::get<PowerAssertions>(); }
std::unique_ptr<PowerAssertions> PowerAssertions::makeSimulated() { return std::make_unique<SimulatedPowerAssertions>(); }

}  // namespace platform

namespace platform {
std::unique_ptr<PowerAssertions> PowerAssertions::makeReal(X11Connection&) {
  return std::make_unique<FreedesktopPowerAssertions>(FreedesktopPowerAssertions::Options{});
}
}  // namespace platform
