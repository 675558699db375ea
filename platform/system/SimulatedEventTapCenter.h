#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/system/EventTapCenter.h"

namespace platform {

// Event taps without a display. Tests post events as the hardware (or a program) would make
// them; each passes the enabled taps whose mask holds its type, newest tap first, on the run
// loop each tap is hosted on, and a filtering tap's refusal stops it there. Taps can be refused
// (as without the permission to watch input) and switched off by the system (time-out, user
// input), which tells the tap as the platform does.
class SimulatedEventTapCenter final : public EventTapCenter {
 public:
  std::unique_ptr<EventTap> createTap(EventTapOption option, std::uint64_t mask, std::vector<EventTapChord> chords,
                                      EventTap::Callback callback) override;
  std::uint64_t currentModifierFlags() override;
  InputEvent currentState() override;

  // Refuses every tap made from now on (or allows them again).
  void setRefused(bool refused) { refused_ = refused; }
  void setModifierFlags(std::uint64_t flags);
  void setMouseLocation(Point location);

  // Passes an event through the taps; answers whether it reached the programs (no filtering tap
  // swallowed it, and no tap holds the keyboard for a key). Events the programs received are kept, in order.
  bool post(const InputEvent& event);
  // The system switches a tap off and tells it so (a time-out or user input).
  void disableBySystem(EventTap& tap, bool byTimeout);
  std::vector<InputEvent> delivered() const;
  void clearDelivered();
  // Live taps (made, not invalidated).
  std::size_t liveTapCount() const;

  struct TapState;

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> refused_{false};
  std::vector<std::weak_ptr<TapState>> taps_;  // newest first
  std::vector<InputEvent> delivered_;
  std::uint64_t flags_ = 0;
  Point mouse_;
};

}  // namespace platform
