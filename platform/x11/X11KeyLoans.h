#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// What the server's key map gave each key code over the last moments, as a watcher on a
// connection and thread of its own saw it. Programs that type text the layout lacks (xdotool,
// auto-typing password managers) lend a spare key code to a character for one stroke and take it
// back a few milliseconds later; a main thread busy for longer reads the key map only after the
// loan ended and the stroke would type nothing. The key event's server time then finds what the
// key code meant when it was pressed.
class X11KeyLoans final {
 public:
  // Starts watching the display; none when its connection or XKB cannot be had.
  [[nodiscard]] static std::unique_ptr<X11KeyLoans> start(const std::string& displayName);
  ~X11KeyLoans();
  X11KeyLoans(const X11KeyLoans&) = delete;
  X11KeyLoans& operator=(const X11KeyLoans&) = delete;

  // The key syms (core levels: plain, shifted, …) `keycode` had at server time `time`, from the
  // last change of it seen at or before that time; none when no change of it was seen.
  std::optional<std::vector<xcb_keysym_t>> keysyms(xcb_keycode_t keycode, xcb_timestamp_t time) const;

 private:
  struct Change {
    xcb_timestamp_t time = 0;
    xcb_keycode_t keycode = 0;
    std::vector<xcb_keysym_t> keysyms;
  };
  explicit X11KeyLoans(xcb_connection_t* connection, std::uint8_t firstEvent);
  void watch();
  void read(xcb_timestamp_t time, xcb_keycode_t first, std::uint8_t count);

  xcb_connection_t* connection_;
  std::uint8_t firstEvent_;
  mutable std::mutex mutex_;
  std::deque<Change> changes_;  // oldest first
  std::thread thread_;
};

}  // namespace platform
