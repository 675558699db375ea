#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyLoans.h"

namespace platform {

// The core keyboard as xkbcommon reads it from the server, with the user's layout: kept current
// when the layout or the key map changes (another program remapping keys included), with the
// server's own modifier state, and detectable auto-repeat so that a held key sends presses only.
class X11Keyboard final {
 public:
  // One key event in the platform's terms.
  struct Key {
    std::uint16_t keyCode = 0;
    xkb_keysym_t keysym = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    std::uint64_t modifierFlags = 0;
    bool isARepeat = false;
    bool isModifier = false;
  };
  using ChangeHandler = std::function<void()>;
  using ModifiersHandler = std::function<void(std::uint64_t modifierFlags)>;

  [[nodiscard]] static std::expected<std::unique_ptr<X11Keyboard>, X11Error> create(X11Connection& connection);
  ~X11Keyboard();
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  // The virtual key code of an X key code; none for a key the table does not know.
  std::optional<std::uint16_t> virtualKey(xcb_keycode_t keycode) const;
  // The X key code in the current map of a virtual key code, if the keyboard has that key.
  std::optional<xcb_keycode_t> xKeyCode(std::uint16_t virtualKey) const;
  // The text a key types under an X modifier state (Control applies, Command does not), and
  // under Shift alone. Empty for dead keys and for keys that type nothing; a key code without a
  // position types its printable text under Shift alone, as its key events do.
  std::string characters(xcb_keycode_t keycode, std::uint16_t xState) const;
  std::string charactersIgnoringModifiers(xcb_keycode_t keycode, std::uint16_t xState) const;
  xkb_keysym_t keysym(xcb_keycode_t keycode, std::uint16_t xState) const;

  // A press or release of an X key. A key code the table does not know gives an event only when
  // the key map lets it type printable text (a code bound for one stroke), with the code
  // KeyCode::unpositioned; otherwise none, so an unknown key never acts as another. A press of a
  // key already down is a repeat.
  // `time` is the event's server time: with key loans watched, a key code lent for the stroke
  // types what it was lent to even when the loan ended before the event was read.
  std::optional<Key> press(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time = XCB_CURRENT_TIME);
  std::optional<Key> release(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time = XCB_CURRENT_TIME);
  // Watches, on a connection and thread of its own, the key codes other programs lend to
  // characters for a stroke (X11KeyLoans). For the keyboard whose events a program's windows type
  // with; false when the watcher cannot start (the stroke then types what the map says when read).
  bool watchKeyLoans();
  // Forgets which keys are down: after focus leaves, their releases go elsewhere.
  void forgetKeysDown() { down_.reset(); }
  // The platform's flags of the keyboard as the server last reported it.
  std::uint64_t modifierFlags() const;

  // Called after the key map was read anew.
  void setChangeHandler(ChangeHandler handler) { changed_ = std::move(handler); }
  // Called when the server reports other modifiers down or locked.
  void setModifiersHandler(ModifiersHandler handler) { modifiersChanged_ = std::move(handler); }
  // Reads the key map from the server again.
  [[nodiscard]] std::expected<void, X11Error> reload();

  xkb_context* context() const { return context_; }
  xkb_keymap* keymap() const { return keymap_; }
  std::int32_t deviceId() const { return deviceId_; }

 private:
  explicit X11Keyboard(X11Connection& connection);
  void rebuildTable();
  void handleXkbEvent(const xcb_generic_event_t& event);
  std::string text(xcb_keycode_t keycode, std::uint16_t xState, bool applyModifiers) const;
  std::string unpositionedText(xcb_keycode_t keycode, std::uint16_t xState) const;
  // What a key code was lent to at `time`; none when the watcher saw no change of it.
  std::optional<std::string> lentText(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time) const;
  std::optional<Key> translate(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time);

  X11Connection& connection_;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;    // the server's, kept by its state notifications
  xkb_state* scratch_ = nullptr;  // for characters under a given state
  std::int32_t deviceId_ = -1;
  std::uint8_t firstEvent_ = 0;
  X11Subscription subscription_;
  std::array<std::int32_t, 256> virtualKeys_{};
  std::bitset<256> down_;
  std::uint16_t serverModifiers_ = 0;
  ChangeHandler changed_;
  ModifiersHandler modifiersChanged_;
  std::unique_ptr<X11KeyLoans> loans_;
};

}  // namespace platform
