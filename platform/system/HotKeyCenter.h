#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include "platform/foundation/VirtualKeys.h"

namespace platform {

class X11Connection;

// Statuses of the hot-key calls, with the platform's values.
namespace HotKeyStatus {
inline constexpr std::int32_t noErr = 0;
inline constexpr std::int32_t paramErr = -50;
inline constexpr std::int32_t eventNotHandledErr = -9874;
inline constexpr std::int32_t eventHotKeyExistsErr = -9878;
inline constexpr std::int32_t eventParameterNotFoundErr = -9870;
inline constexpr std::int32_t eventInternalErr = -9868;
}  // namespace HotKeyStatus

// The identity a registration is made under: a four-character signature and a number.
struct HotKeyID {
  std::uint32_t signature = 0;
  std::uint32_t id = 0;
  friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
         (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// The modifier bits that make a chord (HotKeyModifier's, Caps Lock left out).
inline constexpr std::uint32_t hotKeyChordMask =
    HotKeyModifier::command | HotKeyModifier::shift | HotKeyModifier::option | HotKeyModifier::control;

// One press or release of a registered chord, as the process's handler receives it. The
// identity is read from the event; a read can fail, with a status the handler passes on.
struct HotKeyEvent {
  enum class Kind { pressed, released };
  Kind kind = Kind::pressed;
  std::expected<HotKeyID, std::int32_t> hotKeyID = HotKeyID{};
};

// A live registration; the center hands it out and takes it back to unregister.
using HotKeyReference = std::uint64_t;

// System-wide hot keys: chords of a virtual key code and modifier bits that reach this process
// whichever window has the keyboard. One handler per process receives every press and release,
// on the main queue; it answers a status (noErr when it handled the event).
//
// The real center grabs the chord on the X root window; a chord that another client holds is
// refused with eventHotKeyExistsErr. The simulated one lets tests press chords and mark chords
// as held by another app.
class HotKeyCenter {
 public:
  using Handler = std::function<std::int32_t(const HotKeyEvent&)>;

  virtual ~HotKeyCenter() = default;

  // Installs the process's handler for presses (and releases when asked); noErr on success,
  // after which the handler stays for the life of the center.
  [[nodiscard]] virtual std::int32_t installHandler(Handler handler, bool wantsReleases) = 0;
  // Registers a chord under an identity; the reference, or the status of the refusal.
  [[nodiscard]] virtual std::expected<HotKeyReference, std::int32_t> registerHotKey(std::uint32_t keyCode,
                                                                                    std::uint32_t modifiers,
                                                                                    HotKeyID identity) = 0;
  // Ends a registration; paramErr for a reference that is not live.
  virtual std::int32_t unregisterHotKey(HotKeyReference reference) = 0;

  // The process-wide default (SystemPlatform::get<HotKeyCenter>()) and its two makers.
  static HotKeyCenter& shared();
  static std::unique_ptr<HotKeyCenter> makeSimulated();
  static std::unique_ptr<HotKeyCenter> makeReal(X11Connection& connection);
};

}  // namespace platform
