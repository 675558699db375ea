#pragma once

#include <memory>
#include <string>

#include "platform/system/EventTapCenter.h"

namespace platform {

class X11ServiceThread;

// Session taps over XInput2, from a thread and a connection of their own. The root window's raw
// key, button and motion events (and its XI_Motion, since a pointer moved through XTest makes
// no raw motion) become the platform's events: key downs and ups with the characters they
// type, modifier changes, button presses with the pointer's location, moves and drags, wheel
// clicks as scroll events. Events from the XTest devices carry a negative source process id
// (posted by some program), the hardware's zero.
//
// A filtering tap holds back the presses of the chords it names: each chord is grabbed on the
// root window with the keyboard frozen until the tap's callback answers, then the press is
// replayed to the focused program or dropped. A callback that keeps the keyboard waiting longer
// than a second gets the press replayed and its tap switched off by time-out, as the platform
// does. What a tap has not grabbed has reached its program already, whatever it answers.
class X11EventTapCenter final : public EventTapCenter {
 public:
  // None when the display cannot be opened; a server without XInput2 refuses every tap.
  static std::unique_ptr<X11EventTapCenter> open(const std::string& displayName);
  ~X11EventTapCenter() override;

  std::unique_ptr<EventTap> createTap(EventTapOption option, std::uint64_t mask, std::vector<EventTapChord> chords,
                                      EventTap::Callback callback) override;
  std::uint64_t currentModifierFlags() override;
  InputEvent currentState() override;

  struct State;

 private:
  X11EventTapCenter() = default;
  std::unique_ptr<X11ServiceThread> service_;
  std::shared_ptr<State> state_;
};

}  // namespace platform
