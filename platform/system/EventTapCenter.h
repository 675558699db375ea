#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/system/InputEvent.h"

namespace platform {

class X11Connection;

// A listen-only tap only observes; a filtering tap may swallow what its callback refuses.
enum class EventTapOption { filtering, listenOnly };

// A key chord a filtering tap must be able to hold back from the focused program: a virtual key
// code and the exact modifier flags (shift, control, option, command) it is pressed with.
//
// X11 cannot hold back another client's input in general; it can only grab chords. A filtering
// tap therefore swallows only the key presses of the chords it names: those reach it first and
// go on to the focused program only when the callback lets them. Everything else it sees (other
// keys, modifier changes, the mouse) has already reached its program, whatever it answers.
struct EventTapChord {
  std::uint16_t keyCode = 0;
  std::uint64_t flags = 0;
  friend bool operator==(const EventTapChord&, const EventTapChord&) = default;
};

// One tap: made by the center, hosted on a run loop (its callback runs on that loop's thread),
// switched on and off from any thread, and invalidated when its owner is done.
class EventTap {
 public:
  // Answers whether the event goes on (a listen-only tap's answer is ignored).
  using Callback = std::function<bool(std::uint32_t type, const InputEvent& event)>;

  virtual ~EventTap() = default;

  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  // Events are delivered from here on, on this loop; before it none are.
  virtual void addSource(RunLoop& loop) = 0;
  // After this the tap is dead: nothing is delivered and it cannot be enabled again.
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
  // While held, the keyboard is this tap's alone: every key goes to it and none reaches the
  // focused program, whatever the callback answers (on X11 an active grab of the keyboard, as a
  // window switcher holds it from its chord's press to its session's end). Let go with false, and
  // when the tap is invalidated. From any thread, its own callback's included.
  virtual void holdKeyboard(bool hold) = 0;
  // Whether another program (the window manager, often) held one of the chords a filtering tap
  // named when the tap was made: that chord's presses then reach the tap only as watched ones,
  // or, where the holder keeps them, not at all.
  virtual bool chordTaken() const { return false; }
};

// Session-level event taps: every key, button, move and gesture of the login session passes the
// enabled taps whose mask holds its type, the newest tap first.
//
// The real center listens through XInput2 on the root window; the simulated one lets tests post
// events and refuse taps as the platform refuses them without the permission to watch input.
class EventTapCenter {
 public:
  virtual ~EventTapCenter() = default;

  // None when the tap is refused. `chords` are the presses a filtering tap needs to swallow.
  [[nodiscard]] virtual std::unique_ptr<EventTap> createTap(EventTapOption option, std::uint64_t mask,
                                                             std::vector<EventTapChord> chords,
                                                             EventTap::Callback callback) = 0;
  // The modifier flags held now in the session (shift, control, option, command, caps lock).
  virtual std::uint64_t currentModifierFlags() = 0;
  // An event describing the input state now: the pointer's global top-left location and the
  // modifier flags.
  virtual InputEvent currentState() = 0;

  // The process-wide default (SystemPlatform::get<EventTapCenter>()) and its two makers.
  static EventTapCenter& shared();
  static std::unique_ptr<EventTapCenter> makeSimulated();
  static std::unique_ptr<EventTapCenter> makeReal(X11Connection& connection);
};

}  // namespace platform
