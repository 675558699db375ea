#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/SyntheticInput.h"

namespace platform {

class X11ServiceThread;
class X11Keyboard;
class X11Screens;

// Synthetic input through XTest, from a thread and a connection of its own.
//
// A key event is the key of its virtual key code, pressed with exactly the modifiers its flags
// name: modifier keys the user holds that the flags leave out are let go of for the key and
// pressed again after it, and missing ones are pressed for it. The platform's editing chords
// (Command with X, C or V and nothing else) go out as Control with the key, the chords Linux
// programs cut, copy and paste with. A key-down carrying characters types them instead: each
// on the key that gives it in the current layout (with Shift where it needs it), or, when no key
// does, on a spare key code mapped to it for the moment and given back shortly after.
// Mouse events move the pointer to their location and press or release its button; a scroll
// event turns its lines into wheel clicks. Gestures have no XTest counterpart: posting one fails.
class X11SyntheticInput final : public SyntheticInput {
 public:
  // None when the display cannot be opened or has no XTest.
  static std::unique_ptr<X11SyntheticInput> open(const std::string& displayName);
  ~X11SyntheticInput() override;

  bool post(const InputEvent& event, EventPostLocation location) override;

  struct State;

 private:
  X11SyntheticInput() = default;
  std::unique_ptr<X11ServiceThread> service_;
  std::unique_ptr<State> state_;
};

}  // namespace platform
