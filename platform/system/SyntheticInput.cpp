#include "platform/system/SyntheticInput.h"

#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/detail/SharedInstance.h"

namespace platform {

namespace {
detail::SharedInstance<SyntheticInput, SimulatedSyntheticInput>& instance() {
  static detail::SharedInstance<SyntheticInput, SimulatedSyntheticInput> shared;
  return shared;
}
}  // namespace

bool SyntheticInput::pressKey(std::uint16_t keyCode, std::uint64_t flags, EventPostLocation location) {
  bool down = post(InputEvent::key(keyCode, true, flags), location);
  bool up = post(InputEvent::key(keyCode, false, flags), location);
  return down && up;
}

SyntheticInput& SyntheticInput::shared() { return instance().get(); }
void SyntheticInput::setShared(std::shared_ptr<SyntheticInput> input) { instance().set(std::move(input)); }

}  // namespace platform
