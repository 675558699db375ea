#include "platform/system/PowerAssertions.h"

#include "platform/system/SimulatedPowerAssertions.h"
#include "platform/system/detail/SharedInstance.h"

namespace platform {

namespace {
detail::SharedInstance<PowerAssertions, SimulatedPowerAssertions>& instance() {
  static detail::SharedInstance<PowerAssertions, SimulatedPowerAssertions> shared;
  return shared;
}
}  // namespace

PowerAssertions& PowerAssertions::shared() { return instance().get(); }
void PowerAssertions::setShared(std::shared_ptr<PowerAssertions> assertions) { instance().set(std::move(assertions)); }

}  // namespace platform
