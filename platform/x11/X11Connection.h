#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/RunLoop.h"

namespace platform {

class X11Atoms;

// What went wrong with one request: the X error it drew (code, request opcodes, the resource
// it named) or a connection that broke while waiting.
struct X11Error {
  enum class Kind { request, connection };
  Kind kind = Kind::request;
  std::uint8_t code = 0;
  std::uint8_t majorOpcode = 0;
  std::uint16_t minorOpcode = 0;
  std::uint32_t resource = 0;
  std::string message;
};

// A reply of xcb, freed with free() as xcb asks.
struct X11FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using X11Reply = std::unique_ptr<T, X11FreeDeleter>;

// The one connection of a process to the X server. It is a source of a run loop: whatever the
// server sends is dispatched on that loop to the handlers registered for the event's window,
// for its type (core and extension events) or for an extension's generic events; several
// handlers may listen to the same window. When the connection breaks, one clear line goes to
// the log and the program ends (tests replace that ending with a hook of their own).
class X11Connection final {
 public:
  struct OpenFailure {
    std::string displayName;
    int code = 0;  // xcb's connection error
    std::string message;
  };
  struct Extension {
    std::uint8_t majorOpcode = 0;
    std::uint8_t firstEvent = 0;
    std::uint8_t firstError = 0;
  };
  using EventHandler = std::function<void(const xcb_generic_event_t& event)>;
  using SubscriptionId = std::uint64_t;
  using LostHandler = std::function<void(const std::string& reason)>;

  // An empty name opens what DISPLAY names.
  [[nodiscard]] static std::expected<std::unique_ptr<X11Connection>, OpenFailure> open(std::string_view displayName = {});
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* xcb() const { return connection_; }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t root() const { return screen_->root; }
  const std::string& displayName() const { return displayName_; }
  X11Atoms& atoms() { return *atoms_; }
  std::uint32_t generateId() { return xcb_generate_id(connection_); }

  // Becomes a source of `loop`: readable data is read and dispatched there.
  void attach(RunLoop& loop = mainQueue());
  void detach();
  // Dispatches every event already read or readable now, without waiting.
  void dispatchPending();
  // Sends what is buffered; events that arrived while waiting on replies are dispatched on the
  // attached loop soon after.
  void flush();
  bool isLost() const { return lost_; }

  // Events whose window (the window the selection was made on: `event` for structure events)
  // is `window`.
  SubscriptionId onWindow(xcb_window_t window, EventHandler handler);
  // Events of one response type (the core types, or an extension's first event plus its
  // offset); the sent-event bit is ignored.
  SubscriptionId onEvent(std::uint8_t responseType, EventHandler handler);
  // Generic events of one extension (XInput2 …), by the extension's major opcode and its event type.
  SubscriptionId onGenericEvent(std::uint8_t majorOpcode, std::uint16_t eventType, EventHandler handler);
  void unsubscribe(SubscriptionId subscription);

  // Adds to the events this client selects on `window`, keeping what others of this process
  // selected there before (one client has one mask per window).
  void selectInput(xcb_window_t window, std::uint32_t eventMask);
  void deselectInput(xcb_window_t window, std::uint32_t eventMask);

  // An extension the server has, or none.
  std::optional<Extension> extension(xcb_extension_t& id);

  // The reply of a request, or the error it drew.
  template <typename Reply, typename Cookie>
  [[nodiscard]] std::expected<X11Reply<Reply>, X11Error> reply(
      Cookie cookie, Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
    xcb_generic_error_t* error = nullptr;
    Reply* answer = fetch(connection_, cookie, &error);
    afterWait();
    if (error != nullptr) return std::unexpected(takeError(error));
    if (answer == nullptr) return std::unexpected(connectionError());
    return X11Reply<Reply>(answer);
  }
  // Waits for a checked request without a reply and answers its error, if any.
  [[nodiscard]] std::expected<void, X11Error> check(xcb_void_cookie_t cookie);

  // Called once when the connection breaks, with the reason, on the attached loop; the default
  // logs one line and ends the program.
  void setConnectionLostHandler(LostHandler handler);

  // The window an event is about, as onWindow matches it.
  static std::optional<xcb_window_t> eventWindow(const xcb_generic_event_t& event);
  static std::string describeConnectionError(int code);

 private:
  X11Connection(xcb_connection_t* connection, int screenNumber, std::string displayName);
  void dispatch(const xcb_generic_event_t& event);
  void afterWait();
  xcb_generic_event_t* nextEvent(bool readSocket);
  void checkConnection();
  X11Error takeError(xcb_generic_error_t* error);
  X11Error connectionError() const;

  struct Subscriptions;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::string displayName_;
  std::unique_ptr<X11Atoms> atoms_;
  std::unique_ptr<Subscriptions> subscriptions_;
  RunLoop* loop_ = nullptr;
  RunLoop* lastLoop_ = nullptr;
  RunLoop::SourceId source_ = 0;
  bool drainPosted_ = false;
  // The first event a wait read into xcb's queue, taken out to learn that one is there; it goes
  // before any other.
  xcb_generic_event_t* held_ = nullptr;
  bool lost_ = false;
  LostHandler lostHandler_;
  std::shared_ptr<bool> alive_;
};

// Unsubscribes when it goes: for handlers that live as long as a window or a service.
class X11Subscription final {
 public:
  X11Subscription() = default;
  X11Subscription(X11Connection& connection, X11Connection::SubscriptionId id) : connection_(&connection), id_(id) {}
  ~X11Subscription() { reset(); }
  X11Subscription(X11Subscription&& other) noexcept : connection_(other.connection_), id_(other.id_) {
    other.connection_ = nullptr;
  }
  X11Subscription& operator=(X11Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      connection_ = other.connection_;
      id_ = other.id_;
      other.connection_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (connection_ != nullptr) connection_->unsubscribe(id_);
    connection_ = nullptr;
  }

 private:
  X11Connection* connection_ = nullptr;
  X11Connection::SubscriptionId id_ = 0;
};

}  // namespace platform
