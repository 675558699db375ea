#pragma once

#include <mutex>
#include <vector>

#include "platform/system/SyntheticInput.h"

namespace platform {

class SimulatedEventTapCenter;

// Synthetic input without a display: every posted event is kept for tests to read and, when a
// simulated tap center is given, passes its taps as a posted event (source process id ours).
// Posting can be made to fail, as when the system cannot make the event.
class SimulatedSyntheticInput final : public SyntheticInput {
 public:
  explicit SimulatedSyntheticInput(SimulatedEventTapCenter* taps = nullptr) : taps_(taps) {}

  bool post(const InputEvent& event, EventPostLocation location) override;

  void setFailing(bool failing);
  struct Posted {
    InputEvent event;
    EventPostLocation location;
  };
  std::vector<Posted> posted() const;
  // Only the key presses: (key code, flags) of each key-down, in order.
  std::vector<std::pair<std::uint16_t, std::uint64_t>> keyDowns() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  SimulatedEventTapCenter* taps_;
  bool failing_ = false;
  std::vector<Posted> posted_;
};

}  // namespace platform
