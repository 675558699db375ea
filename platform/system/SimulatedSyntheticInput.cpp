/*
 * Records posted input events and passes them on to the simulated taps and, for Dock gestures, to
 * the window server. Each event is stamped with our process id before it is recorded or passed on.
 */
#include "platform/system/SimulatedSyntheticInput.h"

#include <unistd.h>

#include "platform/system/DockGestures.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

bool SimulatedSyntheticInput::post(const InputEvent& event, EventPostLocation location) {
  InputEvent stamped = event;
  stamped.setIntegerField(InputEventField::sourceUnixProcessID, ::getpid());
  {
    std::lock_guard lock(mutex_);
    // A failing post leaves no trace: the event is neither recorded nor passed on.
    if (failing_) return false;
    posted_.push_back({stamped, location});
  }
  // The lock is released by now, so a tap may read posted() or post again. The tap's answer is
  // dropped, and the post still counts as done.
  if (taps_) (void)taps_->post(stamped);
  // The simulated Dock moves the simulated desktop's Spaces as the real one does.
  if (stamped.type == InputEventType::dockGesture) DockGestures::perform(stamped, SystemPlatform::get<WindowServer>());
  return true;
}

void SimulatedSyntheticInput::setFailing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

std::vector<SimulatedSyntheticInput::Posted> SimulatedSyntheticInput::posted() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

std::vector<std::pair<std::uint16_t, std::uint64_t>> SimulatedSyntheticInput::keyDowns() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uint16_t, std::uint64_t>> out;
  for (const auto& p : posted_) {
    if (p.event.type == InputEventType::keyDown) out.emplace_back(p.event.keyCode(), p.event.flags);
  }
  return out;
}

void SimulatedSyntheticInput::clear() {
  std::lock_guard lock(mutex_);
  posted_.clear();
}

}  // namespace platform
