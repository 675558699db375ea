#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "platform/system/EventTapCenter.h"

namespace kivo {

// What the switcher's taps report to the service: a press steps (the first of a key session
// starts a showing), a release lets the chosen window come forward, Escape cancels.
struct SwitcherKeyEvent {
  struct Press {
    bool backwards = false;
    int session = 0;
    friend bool operator==(const Press&, const Press&) = default;
  };
  struct Release {
    int session = 0;
    friend bool operator==(const Release&, const Release&) = default;
  };
  struct Cancel {
    int session = 0;
    friend bool operator==(const Cancel&, const Cancel&) = default;
  };
  std::variant<Press, Release, Cancel> value;

  static SwitcherKeyEvent press(bool backwards, int session) { return {Press{backwards, session}}; }
  static SwitcherKeyEvent release(int session) { return {Release{session}}; }
  static SwitcherKeyEvent cancel(int session) { return {Cancel{session}}; }
  friend bool operator==(const SwitcherKeyEvent&, const SwitcherKeyEvent&) = default;
};

// The state the switcher's two taps share. The tap thread owns it while the taps run; the
// service touches it only while that thread is stopped or through work run on it.
class SwitcherKeysBox final {
 public:
  static constexpr std::uint64_t shiftFlag = 0x20000;
  static constexpr std::uint64_t controlFlag = 0x40000;
  static constexpr std::uint64_t optionFlag = 0x80000;
  static constexpr std::uint64_t commandFlag = 0x100000;
  static constexpr std::uint64_t chordFlags = 0x1C0000;
  static constexpr std::int64_t escapeKey = 53;
  static constexpr std::int64_t leftArrowKey = 123;
  static constexpr std::int64_t rightArrowKey = 124;

  struct Binding {
    std::int64_t keyCode = 0;
    std::uint64_t held = 0;  // command, option and control as event flags, never shift
    friend bool operator==(const Binding&, const Binding&) = default;
  };

  std::optional<Binding> binding;
  std::optional<std::uint64_t> active;  // the flags that must stay held during a key session
  int session = 0;
  std::function<void(const SwitcherKeyEvent&)> onEvent;
  platform::EventTap* modifierTap = nullptr;
  // The chord's tap, which holds the keyboard through a key session: every key typed then is the
  // switcher's, and none reaches the program in front.
  platform::EventTap* keyTap = nullptr;

  // Both taps' handler: true lets the event go on, false swallows it.
  bool handle(std::uint32_t type, const platform::InputEvent& event);

 private:
  void send(const SwitcherKeyEvent& event) const {
    if (onEvent) onEvent(event);
  }
  void endSession();
};

}  // namespace kivo
