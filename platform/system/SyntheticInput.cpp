/*
 * Sends a key press as two posted events, and ties the shared instance and the simulated maker to
 * SystemPlatform and SimulatedSyntheticInput.
 */
#include "platform/system/SyntheticInput.h"

#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

bool SyntheticInput::pressKey(std::uint16_t keyCode, std::uint64_t flags, EventPostLocation location) {
  // Both results are stored before they are combined: writing the posts straight into && would
  // skip the key up whenever the key down failed.
  bool down = post(InputEvent::key(keyCode, true, flags), location);
  bool up = post(InputEvent::key(keyCode, false, flags), location);
  return down && up;
}

SyntheticInput& SyntheticInput::shared() { return SystemPlatform::get<SyntheticInput>(); }
std::unique_ptr<SyntheticInput> SyntheticInput::makeSimulated() { return std::make_unique<SimulatedSyntheticInput>(); }

}  // namespace platform
