#include "platform/x11/X11KeyLoans.h"

#include <sys/socket.h>

// xcb's XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace platform {

namespace {

// Enough for a burst of loans and their returns; older changes no key event still waits for.
constexpr std::size_t kKeptChanges = 512;

// Server times wrap after 49 days: compared by their difference.
bool atOrBefore(xcb_timestamp_t a, xcb_timestamp_t b) { return static_cast<std::int32_t>(a - b) <= 0; }

}  // namespace

std::unique_ptr<X11KeyLoans> X11KeyLoans::start(const std::string& displayName) {
  xcb_connection_t* connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  std::uint8_t firstEvent = 0;
  std::uint8_t firstError = 0;
  if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, &firstError)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  if (device < 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  constexpr std::uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS;
  xcb_xkb_select_events_details_t details{};
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_xkb_select_events_aux_checked(connection, static_cast<xcb_xkb_device_spec_t>(device),
                                                    XCB_XKB_EVENT_TYPE_MAP_NOTIFY, 0, 0, parts, parts, &details));
  if (error != nullptr) {
    std::free(error);
    xcb_disconnect(connection);
    return nullptr;
  }
  std::unique_ptr<X11KeyLoans> loans(new X11KeyLoans(connection, firstEvent));
  loans->thread_ = std::thread([raw = loans.get()] { raw->watch(); });
  return loans;
}

X11KeyLoans::X11KeyLoans(xcb_connection_t* connection, std::uint8_t firstEvent)
    : connection_(connection), firstEvent_(firstEvent) {}

X11KeyLoans::~X11KeyLoans() {
  // The watcher waits in xcb for the next event: closing the socket under it ends the wait.
  ::shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  xcb_disconnect(connection_);
}

void X11KeyLoans::watch() {
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
    if ((event->response_type & 0x7f) == firstEvent_) {
      const auto* notify = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event);
      if (notify->xkbType == XCB_XKB_MAP_NOTIFY && (notify->changed & XCB_XKB_MAP_PART_KEY_SYMS) != 0 &&
          notify->nKeySyms > 0) {
        read(notify->time, notify->firstKeySym, notify->nKeySyms);
      }
    }
    std::free(event);
  }
}

void X11KeyLoans::read(xcb_timestamp_t time, xcb_keycode_t first, std::uint8_t count) {
  // Asked at once, on this thread: the answer is the map as it is right after the change.
  xcb_get_keyboard_mapping_reply_t* reply =
      xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr);
  if (reply == nullptr) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  int perKey = reply->keysyms_per_keycode;
  int total = xcb_get_keyboard_mapping_keysyms_length(reply);
  std::lock_guard lock(mutex_);
  for (int key = 0; key < count && (key + 1) * perKey <= total; ++key) {
    Change change;
    change.time = time;
    change.keycode = static_cast<xcb_keycode_t>(first + key);
    change.keysyms.assign(syms + key * perKey, syms + (key + 1) * perKey);
    changes_.push_back(std::move(change));
  }
  while (changes_.size() > kKeptChanges) changes_.pop_front();
  std::free(reply);
}

std::optional<std::vector<xcb_keysym_t>> X11KeyLoans::keysyms(xcb_keycode_t keycode, xcb_timestamp_t time) const {
  std::lock_guard lock(mutex_);
  const Change* found = nullptr;
  for (const Change& change : changes_) {
    if (change.keycode != keycode || !atOrBefore(change.time, time)) continue;
    // Of changes within the same millisecond, the one that binds something is what a press in it
    // was meant for: nobody presses a key code just given back.
    bool binds = false;
    for (xcb_keysym_t sym : change.keysyms) binds = binds || sym != 0;
    if (found != nullptr && found->time == change.time && !binds) continue;
    found = &change;
  }
  if (found == nullptr) return std::nullopt;
  return found->keysyms;
}

}  // namespace platform
