#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kivo::testing {

// Another program on the display that copies text and hands it to its readers in INCR pieces, as
// large programs do, and as slowly as it is told: each time a reader has taken a piece, the next
// follows after `pause`. A reader that stops taking pieces is left waiting, as a real owner
// leaves it. It owns the clipboard from its construction, serves its readers from a thread of
// its own over a connection of its own, and ends both with the object.
class IncrementalOwner final {
 public:
  struct Offer {
    std::size_t total = 0;          // bytes sent in all
    std::size_t piece = 4096;       // bytes in each piece
    std::chrono::milliseconds pause{0};
    std::size_t announced = 0;      // the size the INCR answer tells; 0: the total
  };

  IncrementalOwner(const std::string& display, Offer offer) : offer_(offer), filler_(offer.piece, 'k') {
    c_ = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    clipboard_ = intern("CLIPBOARD");
    targets_ = intern("TARGETS");
    utf8_ = intern("UTF8_STRING");
    incr_ = intern("INCR");
    xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    thread_ = std::thread([this] { serve(); });
  }
  ~IncrementalOwner() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
  }
  IncrementalOwner(const IncrementalOwner&) = delete;
  IncrementalOwner& operator=(const IncrementalOwner&) = delete;

  // Pieces handed over so far, to every reader together.
  int piecesSent() const { return pieces_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Transfer {
    std::size_t sent = 0;
    bool waitingForDelete = true;
    Clock::time_point due;
  };

  xcb_atom_t intern(std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  void serve() {
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    while (!stop_) {
      ::poll(&fd, 1, 5);
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        switch (event->response_type & 0x7F) {
          case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
          case XCB_PROPERTY_NOTIFY: {
            const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
            auto it = transfers_.find({change.window, change.atom});
            if (it != transfers_.end() && change.state == XCB_PROPERTY_DELETE && it->second.waitingForDelete) {
              it->second.waitingForDelete = false;
              it->second.due = Clock::now() + offer_.pause;
            }
            break;
          }
          default:
            break;
        }
        std::free(event);
      }
      sendDuePieces();
    }
  }

  void sendDuePieces() {
    auto now = Clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      Transfer& transfer = it->second;
      if (transfer.waitingForDelete || now < transfer.due) {
        ++it;
        continue;
      }
      std::size_t length = std::min(offer_.piece, offer_.total - transfer.sent);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, it->first.first, it->first.second, utf8_, 8,
                          static_cast<std::uint32_t>(length), filler_.data());
      xcb_flush(c_);
      ++pieces_;
      if (length == 0) {
        // The empty piece closes the transfer.
        it = transfers_.erase(it);
        continue;
      }
      transfer.sent += length;
      transfer.waitingForDelete = true;
      ++it;
    }
  }

  void answer(const xcb_selection_request_event_t& request) {
    xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    if (request.target == targets_) {
      xcb_atom_t offered[] = {targets_, utf8_};
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
    } else if (request.target == utf8_) {
      std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &mask);
      auto size = static_cast<std::uint32_t>(offer_.announced != 0 ? offer_.announced : offer_.total);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &size);
      transfers_[{request.requestor, property}] = Transfer{};
    } else {
      property = XCB_ATOM_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c_, 0, request.requestor, 0, reinterpret_cast<const char*>(&notify));
    xcb_flush(c_);
  }

  Offer offer_;
  std::string filler_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0, targets_ = 0, utf8_ = 0, incr_ = 0;
  std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
  std::atomic<int> pieces_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kivo::testing
