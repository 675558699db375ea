/*
 * Owns one xcb connection and carries its events from the socket to the handlers subscribed to
 * them. Once attached, the loop calls dispatchPending when the socket is readable; requests that
 * wait for a reply end in afterWait, which posts a drain for events that were read along the way.
 * Both paths take events through nextEvent and hand them to dispatch, which picks handlers by
 * window, event type or extension event. A broken connection is noticed in checkConnection, which
 * acts on it once. Handlers may destroy the connection, so the loops test alive_ after each one.
 */
#include "platform/x11/X11Connection.h"

#include <xcb/xcbext.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/x11/X11Atoms.h"

namespace platform {

namespace {

const Logger& logger() {
  static const Logger log("platform", "x11");
  return log;
}

// Core events the server never addresses to one window of ours.
constexpr std::uint8_t kGenericEvent = XCB_GE_GENERIC;

}  // namespace

// What dispatch works from: the handlers, keyed by subscription id, and the event masks last sent
// for windows. Ids count up from 1 and the map is ordered, so handlers of one event run in the
// order they subscribed, whatever their kind.
struct X11Connection::Subscriptions {
  enum class Kind { window, type, generic };
  // Which fields count depends on the kind: window uses only window, type only type, and generic
  // uses type for the extension's major opcode together with genericType.
  struct Entry {
    Kind kind;
    std::uint32_t window = 0;
    std::uint8_t type = 0;
    std::uint16_t genericType = 0;
    // Shared, so that dispatch can keep a handler alive while it runs even if it unsubscribes
    // itself.
    std::shared_ptr<EventHandler> handler;
  };
  std::map<SubscriptionId, Entry> entries;
  SubscriptionId next = 1;
  // The full mask per window as this client chose it. The server replaces a mask as a whole, so
  // adding or removing one event needs the rest from here.
  std::map<xcb_window_t, std::uint32_t> masks;
};

std::string X11Connection::describeConnectionError(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "the socket, pipe or stream broke";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension the client needs is missing";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was longer than the server accepts";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name could not be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED: return "passing a file descriptor failed";
    // A code not listed keeps its number in the text.
    default: return fmt::format("connection error {}", code);
  }
}

std::expected<std::unique_ptr<X11Connection>, X11Connection::OpenFailure> X11Connection::open(std::string_view displayName) {
  std::string name(displayName);
  if (name.empty()) {
    const char* environment = std::getenv("DISPLAY");
    if (environment == nullptr || *environment == '\0') {
      return std::unexpected(OpenFailure{"", XCB_CONN_CLOSED_PARSE_ERR, "DISPLAY names no X server"});
    }
    name = environment;
  }
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(name.c_str(), &screenNumber);
  // xcb_connect returns a connection object even when it fails; the error is read from it, and it
  // still has to be disconnected.
  if (int code = xcb_connection_has_error(connection); code != 0) {
    xcb_disconnect(connection);
    return std::unexpected(OpenFailure{name, code, fmt::format("cannot open the X display {}: {}", name, describeConnectionError(code))});
  }
  auto result = std::unique_ptr<X11Connection>(new X11Connection(connection, screenNumber, name));
  // The server answered, but the screen in the display name, such as the 1 in ":0.1", is not among
  // its roots. Returning here destroys the result, which closes the connection.
  if (result->screen_ == nullptr) {
    return std::unexpected(OpenFailure{name, XCB_CONN_CLOSED_INVALID_SCREEN, fmt::format("the X display {} has no screen {}", name, screenNumber)});
  }
  return result;
}

X11Connection::X11Connection(xcb_connection_t* connection, int screenNumber, std::string displayName)
    : connection_(connection),
      displayName_(std::move(displayName)),
      subscriptions_(std::make_unique<Subscriptions>()),
      alive_(std::make_shared<bool>(true)) {
  // Screens can only be reached by walking the iterator. If the number is past the last one,
  // screen_ stays null, which open reports as a failure.
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screenNumber) {
      screen_ = it.data;
      break;
    }
  }
  atoms_ = std::make_unique<X11Atoms>(*this);
}

X11Connection::~X11Connection() {
  std::free(std::exchange(held_, nullptr));
  // The loop has to stop watching the descriptor before xcb_disconnect closes it. A drain already
  // posted finds alive_ expired and does nothing.
  detach();
  atoms_.reset();
  xcb_disconnect(connection_);
}

void X11Connection::attach(RunLoop& loop) {
  // A connection is watched by one loop at a time, so attaching again moves it.
  detach();
  loop_ = &loop;
  source_ = loop.watch(xcb_get_file_descriptor(connection_), [this](unsigned) { dispatchPending(); });
  // What arrived before the loop watched the socket may already sit in xcb's queue.
  flush();
}

void X11Connection::detach() {
  if (loop_ != nullptr) loop_->unwatch(source_);
  loop_ = nullptr;
  source_ = 0;
}

void X11Connection::dispatchPending() {
  if (lost_) return;
  // Watches the connection's lifetime from the stack: after a handler has destroyed the
  // connection, not even a member may be read to find that out.
  std::weak_ptr<bool> alive = alive_;
  while (xcb_generic_event_t* event = nextEvent(true)) {
    X11Reply<xcb_generic_event_t> owned(event);
    dispatch(*event);
    if (alive.expired()) return;  // a handler ended the connection
  }
  // A closed socket also wakes the loop, but yields no event; the loss is found here.
  checkConnection();
}

// A handler that waits for a reply may take the next event out of xcb's queue to hold it: it
// comes before anything still queued, or the events would reach their windows out of order.
xcb_generic_event_t* X11Connection::nextEvent(bool readSocket) {
  // An event in held_ was already taken out of xcb's queue by afterWait, so it is older than what
  // the queue still has. Ownership passes to the caller.
  if (held_ != nullptr) return std::exchange(held_, nullptr);
  // The drain reads only what is already in memory; new data on the socket wakes the loop by
  // itself.
  return readSocket ? xcb_poll_for_event(connection_) : xcb_poll_for_queued_event(connection_);
}

void X11Connection::flush() {
  if (lost_) return;
  xcb_flush(connection_);
  afterWait();
}

// To be called after anything that may have read the socket. It dispatches nothing itself, so a
// caller in the middle of a request is not re-entered by event handlers.
void X11Connection::afterWait() {
  checkConnection();
  // Waiting for a reply reads whatever events came before it into xcb's queue, where the
  // socket no longer tells the loop about them: drain that queue on the loop's next turn.
  if (loop_ == nullptr || drainPosted_ || lost_) return;
  // Most waits read nothing (a frame's pixels sent): the loop is then not woken for it.
  if (held_ == nullptr) held_ = xcb_poll_for_queued_event(connection_);
  // xcb can only test its queue by removing an event, which is why the event found is kept in
  // held_ for the drain, or for dispatchPending if that runs first.
  if (held_ == nullptr) return;
  // One drain empties the whole queue, so further waits before it runs post no second one.
  drainPosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  loop_->post([this, alive] {
    if (alive.expired()) return;
    // Cleared before dispatching: a handler that waits for a reply can then post a drain of its
    // own.
    drainPosted_ = false;
    std::weak_ptr<bool> still = alive_;
    while (xcb_generic_event_t* event = nextEvent(false)) {
      X11Reply<xcb_generic_event_t> owned(event);
      dispatch(*event);
      if (still.expired()) return;
    }
    checkConnection();
  });
}

void X11Connection::checkConnection() {
  if (lost_) return;
  int code = xcb_connection_has_error(connection_);
  if (code == 0) return;
  // Set before anything else, so that later calls return early and the loss is reported once.
  lost_ = true;
  // detach clears loop_, but the handler below still has to be posted to that loop.
  lastLoop_ = loop_;
  detach();
  std::string reason = describeConnectionError(code);
  if (lostHandler_) {
    // The hook runs on the loop's next turn, so that it may end this connection without
    // pulling it from under the request that noticed the loss.
    LostHandler handler = lostHandler_;
    if (RunLoop* loop = loop_ ? loop_ : lastLoop_) {
      // Captures copies of the handler and the reason and not this, since the connection may be
      // gone by the time it runs.
      loop->post([handler, reason] { handler(reason); });
    } else {
      // With no loop ever attached there is no next turn, so the handler runs at once, inside the
      // call that noticed the loss.
      handler(reason);
    }
    return;
  }
  logger().fault(fmt::format("Lost the connection to the X server {} ({}); ending.", displayName_, reason));
  std::exit(EXIT_FAILURE);
}

void X11Connection::setConnectionLostHandler(LostHandler handler) { lostHandler_ = std::move(handler); }

// Takes ownership of the error xcb allocated; what the caller needs is copied into the result
// before it is released.
X11Error X11Connection::takeError(xcb_generic_error_t* error) {
  X11Reply<xcb_generic_error_t> owned(error);
  X11Error result;
  result.kind = X11Error::Kind::request;
  result.code = error->error_code;
  result.majorOpcode = error->major_code;
  result.minorOpcode = error->minor_code;
  result.resource = error->resource_id;
  result.message = fmt::format("X error {} on request {}.{} (resource 0x{:x})", error->error_code, error->major_code,
                               error->minor_code, error->resource_id);
  return result;
}

X11Error X11Connection::connectionError() const {
  X11Error result;
  result.kind = X11Error::Kind::connection;
  int code = xcb_connection_has_error(connection_);
  // A code of 0 means the connection itself still works and only the reply is absent.
  result.message = code != 0 ? describeConnectionError(code) : std::string("the server sent no reply");
  return result;
}

// Waits until the server has dealt with the request. The cookie must come from a _checked request;
// the error of an unchecked one arrives as an event and ends in dispatch's log line.
std::expected<void, X11Error> X11Connection::check(xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
  afterWait();
  if (error != nullptr) return std::unexpected(takeError(error));
  // Without an error the request may still have been lost with the connection, which afterWait has
  // just looked for.
  if (lost_) return std::unexpected(connectionError());
  return {};
}

X11Connection::SubscriptionId X11Connection::onWindow(xcb_window_t window, EventHandler handler) {
  SubscriptionId id = subscriptions_->next++;
  subscriptions_->entries.emplace(id, Subscriptions::Entry{Subscriptions::Kind::window, window, 0, 0,
                                                           std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

X11Connection::SubscriptionId X11Connection::onEvent(std::uint8_t responseType, EventHandler handler) {
  SubscriptionId id = subscriptions_->next++;
  // The top bit marks events sent by another client with SendEvent. It is dropped here and in
  // dispatch, so 161 and 33 both mean a client message.
  subscriptions_->entries.emplace(id, Subscriptions::Entry{Subscriptions::Kind::type, 0, static_cast<std::uint8_t>(responseType & 0x7f), 0,
                                                           std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

X11Connection::SubscriptionId X11Connection::onGenericEvent(std::uint8_t majorOpcode, std::uint16_t eventType, EventHandler handler) {
  SubscriptionId id = subscriptions_->next++;
  subscriptions_->entries.emplace(id, Subscriptions::Entry{Subscriptions::Kind::generic, 0, majorOpcode, eventType,
                                                           std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

// Takes effect at once, even for a handler that dispatch has picked but not yet called. An unknown
// id is ignored.
void X11Connection::unsubscribe(SubscriptionId subscription) { subscriptions_->entries.erase(subscription); }

// Adds to the events already chosen. With 0x1 selected, asking for 0x4 sends 0x5; asking for 0x4
// again sends nothing. The request waits in xcb's buffer until a flush.
void X11Connection::selectInput(xcb_window_t window, std::uint32_t eventMask) {
  std::uint32_t& mask = subscriptions_->masks[window];
  if ((mask | eventMask) == mask && mask != 0) return;
  mask |= eventMask;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

// Bits are not counted per caller: removing 0x1 from 0x5 sends 0x4, even if two callers had asked
// for 0x1. A window with no recorded mask is left alone.
void X11Connection::deselectInput(xcb_window_t window, std::uint32_t eventMask) {
  auto found = subscriptions_->masks.find(window);
  if (found == subscriptions_->masks.end()) return;
  found->second &= ~eventMask;
  std::uint32_t mask = found->second;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
  if (mask == 0) subscriptions_->masks.erase(found);
}

std::optional<X11Connection::Extension> X11Connection::extension(xcb_extension_t& id) {
  // xcb owns and caches this data, so it is not freed. The first question about an extension may
  // wait for the server.
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, &id);
  checkConnection();
  if (data == nullptr || data->present == 0) return std::nullopt;
  return Extension{data->major_opcode, data->first_event, data->first_error};
}

// Finds the window whose subscribers should hear of an event. For structure events this is the
// window the event was selected on, which may be the parent of the one that changed; create, map
// and configure requests name the parent directly. Selection events go to the owner or the
// requestor.
std::optional<xcb_window_t> X11Connection::eventWindow(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
      // Key, button and motion events share one layout up to this field, so one cast serves all
      // five.
      return reinterpret_cast<const xcb_key_press_event_t&>(event).event;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
      return reinterpret_cast<const xcb_enter_notify_event_t&>(event).event;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
      return reinterpret_cast<const xcb_focus_in_event_t&>(event).event;
    case XCB_EXPOSE:
      return reinterpret_cast<const xcb_expose_event_t&>(event).window;
    case XCB_VISIBILITY_NOTIFY:
      return reinterpret_cast<const xcb_visibility_notify_event_t&>(event).window;
    case XCB_CREATE_NOTIFY:
      return reinterpret_cast<const xcb_create_notify_event_t&>(event).parent;
    case XCB_DESTROY_NOTIFY:
      return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).event;
    case XCB_UNMAP_NOTIFY:
      return reinterpret_cast<const xcb_unmap_notify_event_t&>(event).event;
    case XCB_MAP_NOTIFY:
      return reinterpret_cast<const xcb_map_notify_event_t&>(event).event;
    case XCB_MAP_REQUEST:
      return reinterpret_cast<const xcb_map_request_event_t&>(event).parent;
    case XCB_REPARENT_NOTIFY:
      return reinterpret_cast<const xcb_reparent_notify_event_t&>(event).event;
    case XCB_CONFIGURE_NOTIFY:
      return reinterpret_cast<const xcb_configure_notify_event_t&>(event).event;
    case XCB_CONFIGURE_REQUEST:
      return reinterpret_cast<const xcb_configure_request_event_t&>(event).parent;
    case XCB_GRAVITY_NOTIFY:
      return reinterpret_cast<const xcb_gravity_notify_event_t&>(event).event;
    case XCB_CIRCULATE_NOTIFY:
      return reinterpret_cast<const xcb_circulate_notify_event_t&>(event).event;
    case XCB_PROPERTY_NOTIFY:
      return reinterpret_cast<const xcb_property_notify_event_t&>(event).window;
    case XCB_SELECTION_CLEAR:
      return reinterpret_cast<const xcb_selection_clear_event_t&>(event).owner;
    case XCB_SELECTION_REQUEST:
      return reinterpret_cast<const xcb_selection_request_event_t&>(event).owner;
    case XCB_SELECTION_NOTIFY:
      return reinterpret_cast<const xcb_selection_notify_event_t&>(event).requestor;
    case XCB_COLORMAP_NOTIFY:
      return reinterpret_cast<const xcb_colormap_notify_event_t&>(event).window;
    case XCB_CLIENT_MESSAGE:
      return reinterpret_cast<const xcb_client_message_event_t&>(event).window;
    default:
      // Keyboard mapping changes and extension events, for example, have no window here and reach
      // only type or generic subscribers.
      return std::nullopt;
  }
}

void X11Connection::dispatch(const xcb_generic_event_t& event) {
  std::uint8_t type = event.response_type & 0x7f;
  // Type 0 is how xcb delivers an error through the event queue.
  if (type == 0) {
    // The error of a request nobody waits for: worth a line, never fatal.
    const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
    logger().debug(fmt::format("X error {} on request {}.{} (resource 0x{:x})", error.error_code, error.major_code,
                               error.minor_code, error.resource_id));
    return;
  }
  if (type == XCB_DESTROY_NOTIFY) {
    // The events chosen for a window end with it: a new window the server gives the same id
    // (a program that restarts often gets its old ids again) starts with none.
    subscriptions_->masks.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
  }
  // One event can match several kinds: a key press goes both to its window's handlers and to those
  // subscribed to the type.
  std::optional<xcb_window_t> window = eventWindow(event);
  const auto* generic = type == kGenericEvent ? reinterpret_cast<const xcb_ge_generic_event_t*>(&event) : nullptr;
  // Handlers may subscribe and unsubscribe while they run: pick the matching ones first, and
  // call each only while it is still subscribed.
  std::vector<std::pair<SubscriptionId, std::shared_ptr<EventHandler>>> matching;
  for (const auto& [id, entry] : subscriptions_->entries) {
    bool matches = false;
    switch (entry.kind) {
      case Subscriptions::Kind::window: matches = window && *window == entry.window; break;
      case Subscriptions::Kind::type: matches = entry.type == type; break;
      case Subscriptions::Kind::generic:
        matches = generic != nullptr && generic->extension == entry.type && generic->event_type == entry.genericType;
        break;
    }
    // Copies the shared pointer, so the handler outlives its entry. One subscribed during this
    // dispatch is not in the list and first sees the next event.
    if (matches) matching.emplace_back(id, entry.handler);
  }
  std::weak_ptr<bool> alive = alive_;
  for (auto& [id, handler] : matching) {
    // Comes before the lookup below, because subscriptions_ is gone once a handler has destroyed
    // the connection.
    if (alive.expired()) return;
    if (!subscriptions_->entries.contains(id)) continue;
    (*handler)(event);
  }
}

}  // namespace platform
