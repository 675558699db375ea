#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>

#include "platform/system/HotKeyCenter.h"
#include "platform/x11/X11Connection.h"

namespace platform {

class X11Keyboard;

// Hot keys as passive key grabs on the root window of the program's own X connection. Each
// chord is grabbed four times, with and without Caps Lock and Num Lock, so that it works
// whatever lock is on; a grab another client already holds is refused by the server, and the
// chord is refused with it. Presses and releases arrive on the connection's run loop (the main
// queue) and go to the handler there; a key held down presses once.
class X11HotKeyCenter final : public HotKeyCenter {
 public:
  explicit X11HotKeyCenter(X11Connection& connection);
  ~X11HotKeyCenter() override;

  std::int32_t installHandler(Handler handler, bool wantsReleases) override;
  [[nodiscard]]
  std::expected<HotKeyReference, std::int32_t> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                              HotKeyID identity) override;
  std::int32_t unregisterHotKey(HotKeyReference reference) override;

  // The X modifier mask of a chord's modifier bits.
  static std::uint16_t xModifiers(std::uint32_t modifiers);

 private:
  struct Registration {
    std::uint32_t keyCode;  // virtual
    std::uint32_t modifiers;
    HotKeyID identity;
    std::optional<xcb_keycode_t> grabbed;  // the X key code grabbed now
    bool down = false;
  };
  [[nodiscard]] bool grab(xcb_keycode_t key, std::uint16_t modifiers);
  void ungrab(xcb_keycode_t key, std::uint16_t modifiers);
  void handleKey(const xcb_generic_event_t& event, bool pressed);
  void regrabAll();

  X11Connection& connection_;
  std::unique_ptr<X11Keyboard> keyboard_;
  X11Subscription presses_;
  X11Subscription releases_;
  Handler handler_;
  bool wantsReleases_ = false;
  HotKeyReference next_ = 1;
  std::map<HotKeyReference, Registration> live_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
