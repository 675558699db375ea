#pragma once

#include <memory>

#include "platform/system/InputEvent.h"

namespace platform {

class X11Connection;

// Where a posted event enters the input stream: at the hardware's end (every tap sees it) or at
// the session's (session taps see it).
enum class EventPostLocation { hid, session };

// Synthetic input: key, mouse and gesture events posted into the session as if the user made
// them. Posted events carry this process's id as their source, so taps can tell them from the
// hardware's.
//
// The real implementation posts through XTest. A key-down that carries characters types those
// characters, remapping a spare key code for a moment when the keyboard layout has no key for
// one. The platform's editing chords (Command with X, C or V) reach other programs as Control
// with the same key, the chords Linux programs cut, copy and paste with.
class SyntheticInput {
 public:
  virtual ~SyntheticInput() = default;

  // False when the event cannot be made or posted (nothing of it was posted then).
  [[nodiscard]] virtual bool post(const InputEvent& event, EventPostLocation location) = 0;

  // One key press: key down, then key up, with the same flags.
  [[nodiscard]] bool pressKey(std::uint16_t keyCode, std::uint64_t flags,
                              EventPostLocation location = EventPostLocation::hid);

  // The process-wide default (SystemPlatform::get<SyntheticInput>()) and its two makers.
  static SyntheticInput& shared();
  static std::unique_ptr<SyntheticInput> makeSimulated();
  static std::unique_ptr<SyntheticInput> makeReal(X11Connection& connection);
};

}  // namespace platform
