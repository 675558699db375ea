/*
 * Reads and changes the top-level windows of an X display. Facts come from window properties and
 * geometry; changes go as client messages to the root window when a window manager runs, and
 * mostly straight to the server when none does. Callers see global coordinates, which start at the
 * primary screen's corner and are divided by its scale, while the server works in root pixels;
 * toGlobal() and toRoot() stand between the two. Waiting for a reply can pull events out of the
 * socket, so afterWait() has the run loop pick them up. Locked copies let other threads read the
 * screen data.
 */
#include "platform/system/X11Desktop.h"

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/foundation/RunLoop.h"
#include "platform/x11/X11Atoms.h"

namespace platform {

namespace {

// The process id the server records for the local client an X-Resource answer names, if any.
std::optional<pid_t> localClientPid(const xcb_res_query_client_ids_reply_t& reply) {
  // One answer can hold several values, so the list is walked until a usable pid turns up.
  for (auto it = xcb_res_query_client_ids_ids_iterator(&reply); it.rem > 0; xcb_res_client_id_value_next(&it)) {
    // Each value starts with the client id it answers for (its first member).
    const auto& answered = *reinterpret_cast<const xcb_res_client_id_spec_t*>(it.data);
    if ((answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
    // A value without a single 32-bit word has nothing to read, and reading it would run past its
    // end.
    if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
    std::uint32_t found = *xcb_res_client_id_value_value(it.data);
    if (found != 0) return static_cast<pid_t>(found);
  }
  return std::nullopt;
}

// EWMH's _NET_WM_DESKTOP value for a window that shows on every desktop.
constexpr std::uint32_t kNoDesktop = 0xFFFFFFFF;

// ICCCM's IconicState also marks the windows a window manager hides with their desktop (openbox
// does so): only on the desktop that shows, or on every desktop, does it mean minimized.
bool iconicIsMinimized(std::optional<std::uint32_t> windowDesktop, std::optional<std::uint32_t> current) {
  // With the current desktop 0, an iconic window on desktop 2 is merely hidden with its desktop
  // and gives false; one on desktop 0 gives true. When either desktop is unknown, the iconic state
  // is taken at its word.
  return !windowDesktop || !current || *windowDesktop == kNoDesktop || *windowDesktop == *current;
}

}  // namespace

// Notes the constructing thread as the loop's thread while loop_ is the main queue, so the first
// use of a connection belongs on the main thread. The extension answers gathered here decide later
// which paths capture() and the pid lookups take.
X11Desktop::X11Desktop(X11Connection& connection)
    : connection_(connection), root_(connection.root()), loopThread_(std::this_thread::get_id()),
      alive_(std::make_shared<bool>(true)), loop_(&mainQueue()) {
  X11Atoms& a = connection.atoms();
  // These are the same names as in the lookups that follow; a new atom belongs in both lists.
  a.prefetch({"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_NAME",
              "_NET_WM_VISIBLE_NAME", "UTF8_STRING", "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
              "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_STICKY",
              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
              "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
              "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY",
              "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
              "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_CURRENT_DESKTOP",
              "_NET_NUMBER_OF_DESKTOPS", "_NET_WM_DESKTOP", "_NET_FRAME_EXTENTS", "_NET_MOVERESIZE_WINDOW",
              "_NET_RESTACK_WINDOW", "_NET_CLOSE_WINDOW", "WM_CHANGE_STATE", "_NET_SUPPORTING_WM_CHECK"});
  // The values are matched to the members of Atoms by position. They share one type, so two
  // swapped entries would compile and then read the wrong property. WM_CLASS is predefined by X
  // and needs no lookup.
  atoms_ = Atoms{a("_NET_CLIENT_LIST"), a("_NET_CLIENT_LIST_STACKING"), a("_NET_ACTIVE_WINDOW"), a("_NET_WM_PID"),
                 a("_NET_WM_NAME"), a("_NET_WM_VISIBLE_NAME"), a("UTF8_STRING"), a("WM_STATE"), a("_NET_WM_STATE"),
                 a("_NET_WM_STATE_HIDDEN"), a("_NET_WM_STATE_ABOVE"), a("_NET_WM_STATE_BELOW"),
                 a("_NET_WM_STATE_FULLSCREEN"), a("_NET_WM_STATE_STICKY"), a("_NET_WM_STATE_SKIP_TASKBAR"),
                 a("_NET_WM_WINDOW_TYPE"), a("_NET_WM_WINDOW_TYPE_NORMAL"), a("_NET_WM_WINDOW_TYPE_DIALOG"),
                 a("_NET_WM_WINDOW_TYPE_DESKTOP"), a("_NET_WM_WINDOW_TYPE_DOCK"), a("_NET_WM_WINDOW_TYPE_TOOLBAR"),
                 a("_NET_WM_WINDOW_TYPE_MENU"), a("_NET_WM_WINDOW_TYPE_UTILITY"), a("_NET_WM_WINDOW_TYPE_SPLASH"),
                 a("_NET_WM_WINDOW_TYPE_NOTIFICATION"), a("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                 a("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), a("_NET_WM_WINDOW_TYPE_TOOLTIP"), a("_NET_CURRENT_DESKTOP"),
                 a("_NET_NUMBER_OF_DESKTOPS"), a("_NET_WM_DESKTOP"), a("_NET_FRAME_EXTENTS"),
                 a("_NET_MOVERESIZE_WINDOW"), a("_NET_RESTACK_WINDOW"), a("_NET_CLOSE_WINDOW"), a("WM_CHANGE_STATE"),
                 a("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WM_CLASS};

  // Naming a window's pixmap, which capture() relies on, came with Composite 0.2: a server that
  // answers 0.1 leaves composite_ false, one that answers 0.4 sets it.
  if (connection.extension(xcb_composite_id)) {
    auto version = connection.reply(xcb_composite_query_version(xcb(), 0, 4), xcb_composite_query_version_reply);
    composite_ = version && ((*version)->major_version > 0 || (*version)->minor_version >= 2);
  }
  if (connection.extension(xcb_xfixes_id)) {
    // XFixes answers nothing until a client has told it which version it speaks.
    auto version = connection.reply(xcb_xfixes_query_version(xcb(), 4, 0), xcb_xfixes_query_version_reply);
    xfixes_ = version && (*version)->major_version >= 4;
  }
  // Asking which process a client belongs to needs X-Resource 1.2; with an older one, pid() and
  // describe() go without that fallback.
  if (connection.extension(xcb_res_id)) {
    auto version = connection.reply(xcb_res_query_version(xcb(), 1, 2), xcb_res_query_version_reply);
    resources_ = version && ((*version)->server_major > 1 || (*version)->server_minor >= 2);
  }
  screens_ = std::make_unique<X11Screens>(connection);
  // The first copy is taken before the callback is set, so coordinates can be converted as soon as
  // the constructor ends, not just after the first screen change.
  notePrimary();
  screens_->onChange([this] { notePrimary(); });
}

// Copies what other threads need out of screens_ under the lock, so they do not touch screens_
// itself while it changes.
void X11Desktop::notePrimary() {
  const X11Screen& screen = screens_->primary();
  std::lock_guard lock(primaryMutex_);
  primary_ = Primary{screen.xFrame.origin, screen.backingScale};
  screenCopy_ = screens_->screens();
}

// Returns a copy made under the lock, so the caller's list stays as it is when the screens change.
std::vector<X11Screen> X11Desktop::screenList() const {
  std::lock_guard lock(primaryMutex_);
  return screenCopy_;
}

// Origin and scale are handed out together; reading them one by one could mix the values from
// before and after a screen change.
X11Desktop::Primary X11Desktop::primary() const {
  std::lock_guard lock(primaryMutex_);
  return primary_;
}

X11Desktop::~X11Desktop() {
  *alive_ = false;
  // The server went on compositing every window for our captures: it need not any more.
  if (redirected_ && xcb_connection_has_error(xcb()) == 0) {
    // Reached only if a capture turned redirection on and the connection still works. The
    // connection has to outlive this object, as it is used here.
    xcb_composite_unredirect_subwindows(xcb(), root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(xcb());
  }
}

// Gives one helper for each connection. The map holds weak pointers, so the helper goes with its
// last user and a later call builds a new one. Construction happens under the lock: two threads
// asking at once get the same helper, and the constructor must not call back into shared().
std::shared_ptr<X11Desktop> X11Desktop::shared(X11Connection& connection) {
  static std::mutex mutex;
  static std::map<X11Connection*, std::weak_ptr<X11Desktop>> helpers;
  std::lock_guard lock(mutex);
  auto& slot = helpers[&connection];
  if (auto existing = slot.lock()) return existing;
  auto made = std::make_shared<X11Desktop>(connection);
  slot = made;
  return made;
}

// Makes a stable identifier from the output's name: the same name gives the same text in every
// run, with nothing stored. Changing a seed or a step would change the identifiers of all
// displays, and with them whatever callers keep under those.
std::string X11Desktop::displayUUID(std::string_view outputName) {
  auto hash = [&](std::uint64_t seed) {
    std::uint64_t h = seed;
    for (unsigned char c : outputName) {
      // FNV-1a, byte by byte: first the xor, then the multiplication, which wraps at 64 bits as
      // unsigned arithmetic does. Swapping the two steps would give other hashes.
      h ^= c;
      h *= 0x100000001B3ULL;
    }
    return h;
  };
  // One 64-bit hash fills half of the 16 bytes, so the name is hashed twice. The second seed is
  // the first with its two halves swapped, which makes the results differ.
  std::uint64_t high = hash(0xCBF29CE484222325ULL), low = hash(0x84222325CBF29CE4ULL);
  std::uint8_t bytes[16];
  for (int i = 0; i < 8; ++i) {
    // Writes the highest byte first, for i = 0 by a shift of 56 bits, so the text does not depend
    // on the machine's byte order.
    bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);  // a name-based identifier
  // Sets the two top bits to the variant of standard UUIDs: 0x3C becomes 0xBC, so the first digit
  // of the fourth group is 8, 9, A or B.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 form, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

void X11Desktop::afterWait() const {
  // Waiting for a reply reads the events that came before it into xcb's queue, where the
  // loop's socket watch no longer sees them: have the loop drain them.
  if (onLoopThread()) {
    connection_.flush();
    return;
  }
  // One posted drain serves all waits made before it runs, so a thread that makes a hundred
  // requests does not fill the queue with a hundred tasks.
  if (drainPosted_.exchange(true)) return;
  std::weak_ptr<bool> alive = alive_;
  loop_->post([this, alive] {
    // Has to come before any use of a member: the task may run after the helper is gone, and the
    // weak pointer is what tells.
    if (alive.expired()) return;
    // Cleared before the events are dispatched. A wait that ends meanwhile then posts another
    // drain; cleared afterwards, its events could stay in the queue unseen.
    drainPosted_ = false;
    connection_.dispatchPending();
  });
}

// Sends the buffered requests from whichever thread calls. The connection's own flush is added on
// the loop's thread alone.
void X11Desktop::flush() const {
  xcb_flush(xcb());
  if (onLoopThread()) connection_.flush();
}

// Waits for the server's verdict on a request without a reply. The cookie must come from a
// _checked call; errors of unchecked ones arrive as events and would not be seen here.
bool X11Desktop::succeeded(xcb_void_cookie_t cookie) const {
  xcb_generic_error_t* error = xcb_request_check(xcb(), cookie);
  afterWait();
  // A broken connection can also give no error object, so its state is tested before the request
  // counts as done.
  bool ok = error == nullptr && xcb_connection_has_error(xcb()) == 0;
  std::free(error);
  return ok;
}

// Reads a property as a list of 32-bit values. A property that does not exist gives nullopt, while
// one that exists but is empty gives an empty list; clientsFrontToBack() depends on that
// difference.
std::optional<std::vector<std::uint32_t>> X11Desktop::cardinals(xcb_window_t window, xcb_atom_t property,
                                                                xcb_atom_t type) const {
  // The length counts 32-bit units, so at most 4096 values are read and the rest of a longer list
  // is left out.
  auto reply = fetch(xcb_get_property(xcb(), 0, window, property, type, 0, 4096), xcb_get_property_reply);
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return std::nullopt;
  auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length comes in bytes: 12 bytes are 3 values.
  int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(values, values + count);
}

// For properties that hold one number: an absent property and an empty one both give nullopt.
std::optional<std::uint32_t> X11Desktop::cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
  auto values = cardinals(window, property, type);
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

// Returns the bytes as they are stored, zeros between strings included, which windowClass() needs
// for its split. No encoding is converted, and at most 16384 units of four bytes are read.
std::optional<std::string> X11Desktop::text(xcb_window_t window, xcb_atom_t property) const {
  auto reply = fetch(xcb_get_property(xcb(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384),
                     xcb_get_property_reply);
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
  auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  std::string value(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  // Lists of strings (WM_CLASS) are zero-separated; callers of a single text want the first.
  return value;
}

// The property on the root can outlast the window manager that set it, so the window it names must
// exist as well. The answer decides whether changes are asked for by message or made directly.
bool X11Desktop::isManaged() const {
  auto check = cardinal(root_, atoms_.supportingWmCheck, XCB_ATOM_WINDOW);
  return check && *check != 0 && exists(*check);
}

std::vector<xcb_window_t> X11Desktop::clientsFrontToBack() const {
  std::vector<xcb_window_t> result;
  if (auto stacking = cardinals(root_, atoms_.clientListStacking, XCB_ATOM_WINDOW)) {
    // EWMH lists the stacking from bottom to top, so it is turned round. An empty list is a valid
    // answer and ends here too: there are no clients, and the tree is not searched.
    result.assign(stacking->rbegin(), stacking->rend());
    return result;
  }
  if (auto clients = cardinals(root_, atoms_.clientList, XCB_ATOM_WINDOW)) {
    // This list is in the order the windows were first managed. Reversed, it puts the newest
    // first, which stands in for the stacking order that is not known.
    result.assign(clients->rbegin(), clients->rend());
    return result;
  }
  // No window manager: the root's mapped, input-output children, topmost last in the tree.
  auto tree = fetch(xcb_query_tree(xcb(), root_), xcb_query_tree_reply);
  if (!tree) return result;
  // The children lie inside the reply's memory, so tree has to live until the loop has ended.
  xcb_window_t* children = xcb_query_tree_children(tree.get());
  int count = xcb_query_tree_children_length(tree.get());
  for (int i = count - 1; i >= 0; --i) {
    auto attributes = fetch(xcb_get_window_attributes(xcb(), children[i]), xcb_get_window_attributes_reply);
    // Override-redirect windows are menus, tooltips and the like, which place themselves; windows
    // without output show nothing. A child that closed since the tree was read has no attributes
    // and is skipped as well.
    if (!attributes || attributes->override_redirect || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    result.push_back(children[i]);
  }
  return result;
}

std::optional<xcb_window_t> X11Desktop::activeWindow() const {
  auto active = cardinal(root_, atoms_.activeWindow, XCB_ATOM_WINDOW);
  // The window manager writes 0 when no window has the focus.
  if (!active || *active == 0) return std::nullopt;
  return *active;
}

// Trusts the window's own _NET_WM_PID first and treats 0 as not given. It costs one request, and a
// second one when the server has to be asked.
std::optional<pid_t> X11Desktop::pid(xcb_window_t window) const {
  auto value = cardinal(window, atoms_.wmPid, XCB_ATOM_CARDINAL);
  if (value && *value != 0) return static_cast<pid_t>(*value);
  // Many programs (the Xt ones among them) do not name their process: the server knows which
  // local client made the window.
  if (!resources_) return std::nullopt;
  // Any resource id stands for the client that made it, so the window's id is enough to find that
  // client.
  xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto reply = fetch(xcb_res_query_client_ids(xcb(), 1, &wanted), xcb_res_query_client_ids_reply);
  if (!reply) return std::nullopt;
  return localClientPid(*reply);
}

std::optional<std::string> X11Desktop::title(xcb_window_t window) const {
  // From best to oldest: the name as the window manager shows it, the program's UTF-8 name, then
  // the legacy one. The first property that exists wins, even when its text is empty.
  for (xcb_atom_t property : {atoms_.visibleName, atoms_.wmName, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
    if (auto value = text(window, property)) return value;
  }
  return std::nullopt;
}

// A window without the property simply has no states, so callers can search the list without a
// further check.
std::vector<xcb_atom_t> X11Desktop::states(xcb_window_t window) const {
  return cardinals(window, atoms_.netWmState, XCB_ATOM_ATOM).value_or(std::vector<xcb_atom_t>{});
}

std::vector<xcb_atom_t> X11Desktop::types(xcb_window_t window) const {
  return cardinals(window, atoms_.windowType, XCB_ATOM_ATOM).value_or(std::vector<xcb_atom_t>{});
}

std::optional<std::uint32_t> X11Desktop::desktop(xcb_window_t window) const {
  return cardinal(window, atoms_.wmDesktop, XCB_ATOM_CARDINAL);
}

// The EWMH state settles it at once. The ICCCM state is the fallback, and the two desktops are
// asked for only when that state is iconic, which is its value 3.
bool X11Desktop::isMinimized(xcb_window_t window) const {
  auto s = states(window);
  if (std::ranges::find(s, atoms_.stateHidden) != s.end()) return true;
  // ICCCM's IconicState, for window managers that do not set the EWMH state.
  auto wmState = cardinals(window, atoms_.wmState, atoms_.wmState);
  return wmState && !wmState->empty() && wmState->front() == 3 && iconicIsMinimized(desktop(window), currentDesktop());
}

// Viewable means mapped together with all its ancestors, so a mapped window inside an unmapped
// frame gives false.
bool X11Desktop::isViewable(xcb_window_t window) const {
  auto attributes = fetch(xcb_get_window_attributes(xcb(), window), xcb_get_window_attributes_reply);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Asks for the attributes just to see whether the server still knows the id. The answer holds for
// that moment: the window can close before the next request, so callers still check later replies.
bool X11Desktop::exists(xcb_window_t window) const {
  return fetch(xcb_get_window_attributes(xcb(), window), xcb_get_window_attributes_reply) != nullptr;
}

namespace {

// The counterpart of cardinals() for replies that describe() has already fetched; here a missing
// property gives an empty list, which its callers treat the same way.
std::vector<std::uint32_t> cardinalsOf(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->type == XCB_ATOM_NONE || reply->format != 32) return {};
  auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply) / 4);
}

std::optional<std::string> textOf(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
}

}  // namespace

// Sends the requests for all windows before it waits for the first reply. For 20 windows that is
// 260 requests on the way together instead of 260 waits in a row. The result has one entry for
// each given window in the same order; a window that has closed is kept with exists false.
std::vector<X11Desktop::WindowFacts> X11Desktop::describe(const std::vector<xcb_window_t>& windows) const {
  // Read once, so all windows are judged against the same desktop even if it is switched
  // meanwhile.
  const auto current = currentDesktop();
  struct Cookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t extents, pid, types, states, visibleName, name, legacyName, windowClass, wmState, desktop;
  };
  // The length is in units of four bytes: 4 covers the four frame extents, 4096 a title of up to
  // 16384 bytes.
  auto property = [&](xcb_window_t w, xcb_atom_t atom, xcb_atom_t type, std::uint32_t length) {
    return xcb_get_property(xcb(), 0, w, atom, type, 0, length);
  };
  std::vector<Cookies> cookies;
  cookies.reserve(windows.size());
  for (xcb_window_t w : windows) {
    // The order here must match the members of Cookies. The property cookies share one type, so a
    // swapped pair would compile and put one property's value into another's field.
    cookies.push_back(Cookies{xcb_get_window_attributes(xcb(), w), xcb_get_geometry(xcb(), w),
                              xcb_translate_coordinates(xcb(), w, root_, 0, 0),
                              property(w, atoms_.frameExtents, XCB_ATOM_CARDINAL, 4),
                              property(w, atoms_.wmPid, XCB_ATOM_CARDINAL, 1),
                              property(w, atoms_.windowType, XCB_ATOM_ATOM, 64),
                              property(w, atoms_.netWmState, XCB_ATOM_ATOM, 64),
                              property(w, atoms_.visibleName, XCB_GET_PROPERTY_TYPE_ANY, 4096),
                              property(w, atoms_.wmName, XCB_GET_PROPERTY_TYPE_ANY, 4096),
                              property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 4096),
                              property(w, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 1024),
                              property(w, atoms_.wmState, atoms_.wmState, 2),
                              property(w, atoms_.wmDesktop, XCB_ATOM_CARDINAL, 1)});
  }
  auto get = [&](xcb_get_property_cookie_t cookie) { return fetch(cookie, xcb_get_property_reply); };
  std::vector<WindowFacts> result;
  result.reserve(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Cookies& c = cookies[i];
    WindowFacts facts;
    facts.window = windows[i];
    // All thirteen replies are collected before the window is judged. Leaving early would leave
    // the remaining ones unclaimed in xcb's memory.
    auto attributes = fetch(c.attributes, xcb_get_window_attributes_reply);
    auto geometry = fetch(c.geometry, xcb_get_geometry_reply);
    auto origin = fetch(c.origin, xcb_translate_coordinates_reply);
    auto extents = get(c.extents);
    auto pid = get(c.pid);
    auto types = get(c.types);
    auto states = get(c.states);
    auto visibleName = get(c.visibleName);
    auto name = get(c.name);
    auto legacyName = get(c.legacyName);
    auto windowClass = get(c.windowClass);
    auto wmState = get(c.wmState);
    auto desktop = get(c.desktop);
    facts.exists = attributes != nullptr;
    if (!facts.exists) {
      result.push_back(std::move(facts));
      continue;  // gone since the list was read
    }
    facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // The position in the geometry is relative to the parent, which is the frame under most window
    // managers, so the place on the root comes from the translated origin.
    if (geometry && origin) {
      Rect client(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
      auto e = cardinalsOf(extents.get());
      facts.frame = toGlobal(withDecoration(
          client, e.size() == 4 ? std::array<double, 4>{static_cast<double>(e[0]), static_cast<double>(e[1]),
                                                        static_cast<double>(e[2]), static_cast<double>(e[3])}
                                : decorationFromParent(facts.window, client)));
    }
    // An absent pid and a pid of 0 both leave the field empty, which marks the window for the
    // question to the server further down.
    if (auto p = cardinalsOf(pid.get()); !p.empty() && p.front() != 0) facts.pid = static_cast<pid_t>(p.front());
    facts.types = cardinalsOf(types.get());
    facts.states = cardinalsOf(states.get());
    // The same order of names as in title().
    facts.title = textOf(visibleName.get());
    if (!facts.title) facts.title = textOf(name.get());
    if (!facts.title) facts.title = textOf(legacyName.get());
    if (auto value = textOf(windowClass.get())) {
      // "edit\0Editor\0" splits into the instance "edit" and the class "Editor". Without a zero
      // the whole text is the instance and the class is empty.
      std::size_t split = value->find('\0');
      std::string instance = value->substr(0, split);
      std::string rest = split == std::string::npos ? std::string() : value->substr(split + 1);
      if (auto end = rest.find('\0'); end != std::string::npos) rest.resize(end);
      facts.windowClass = std::make_pair(instance, rest);
    }
    auto d = cardinalsOf(desktop.get());
    if (!d.empty()) facts.desktop = d.front();
    auto iconic = cardinalsOf(wmState.get());
    // The same rule as isMinimized(), worked out from the replies at hand; the two have to be
    // changed together.
    facts.minimized = std::ranges::find(facts.states, atoms_.stateHidden) != facts.states.end() ||
                      (!iconic.empty() && iconic.front() == 3 && iconicIsMinimized(facts.desktop, current));
    result.push_back(std::move(facts));
  }
  // Programs that do not name their process: the server knows which client made the window.
  if (resources_) {
    // Holds pointers into result, so nothing may be added to result from here on. As above, the
    // questions go out together before the first answer is awaited.
    std::vector<std::pair<WindowFacts*, xcb_res_query_client_ids_cookie_t>> asked;
    for (auto& facts : result) {
      if (!facts.exists || facts.pid) continue;
      xcb_res_client_id_spec_t wanted{facts.window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      asked.emplace_back(&facts, xcb_res_query_client_ids(xcb(), 1, &wanted));
    }
    for (auto& [facts, cookie] : asked) {
      auto reply = fetch(cookie, xcb_res_query_client_ids_reply);
      if (!reply) continue;
      if (auto found = localClientPid(*reply)) facts->pid = *found;
    }
  }
  return result;
}

// Climbs from parent to parent until the next one is the root. Under a window manager that wraps
// its clients this gives the frame; without one it gives the window itself.
std::optional<xcb_window_t> X11Desktop::topLevel(xcb_window_t window) const {
  xcb_window_t current = window;
  // The limit ends the walk even if windows are moved between parents while it runs. Reaching it
  // gives no answer, as does a window that closes on the way.
  for (int depth = 0; depth < 64; ++depth) {
    auto tree = fetch(xcb_query_tree(xcb(), current), xcb_query_tree_reply);
    if (!tree) return std::nullopt;
    if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) return current;
    current = tree->parent;
  }
  return std::nullopt;
}

// The outer frame in global coordinates: the client area placed on the root, widened by the
// decoration and only then converted, since the decoration is in pixels.
std::optional<Rect> X11Desktop::frame(xcb_window_t window) const {
  auto geometry = fetch(xcb_get_geometry(xcb(), window), xcb_get_geometry_reply);
  if (!geometry) return std::nullopt;
  auto origin = fetch(xcb_translate_coordinates(xcb(), window, root_, 0, 0), xcb_translate_coordinates_reply);
  if (!origin) return std::nullopt;
  Rect client(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  return toGlobal(withDecoration(client, decoration(window, client)));
}

// The order is left, right, top, bottom, as in _NET_FRAME_EXTENTS. A client at 100,50 of 800x600
// with {2, 2, 24, 4} gives a frame at 98,26 of 804x628.
Rect X11Desktop::withDecoration(const Rect& client, const std::array<double, 4>& d) {
  return Rect(client.origin.x - d[0], client.origin.y - d[2], client.size.width + d[0] + d[1],
              client.size.height + d[2] + d[3]);
}

std::array<double, 4> X11Desktop::decoration(xcb_window_t window, const Rect& client) const {
  auto extents = cardinals(window, atoms_.frameExtents, XCB_ATOM_CARDINAL).value_or(std::vector<std::uint32_t>{});
  // Only a complete set of four counts; otherwise the size is worked out from the frame window.
  if (extents.size() == 4) {
    return {static_cast<double>(extents[0]), static_cast<double>(extents[1]), static_cast<double>(extents[2]),
            static_cast<double>(extents[3])};
  }
  return decorationFromParent(window, client);
}

std::array<double, 4> X11Desktop::decorationFromParent(xcb_window_t window, const Rect& client) const {
  // A window manager that does not say how large its frame is (i3) still puts the window into
  // that frame: the window's ancestor below the root is the frame a person sees.
  auto top = topLevel(window);
  // No frame around the window, or it closed: the client area is then all there is.
  if (!top || *top == window) return {0, 0, 0, 0};
  // The window's place inside its frame, not both on the screen: a frame read while the window
  // manager is still moving it would stand apart from the window and seem a huge decoration.
  auto outer = fetch(xcb_get_geometry(xcb(), *top), xcb_get_geometry_reply);
  auto inside = fetch(xcb_translate_coordinates(xcb(), window, *top, 0, 0), xcb_translate_coordinates_reply);
  if (!outer || !inside) return {0, 0, 0, 0};
  double border = outer->border_width;
  // Example: a frame of 808x632 with a border of 1 holds a client of 800x600 at 4,28. That gives
  // left 5 and above 29, right 808 + 1 - 804 = 5 and below 632 + 1 - 628 = 5.
  double left = inside->dst_x + border, above = inside->dst_y + border;
  double right = outer->width + border - (inside->dst_x + client.size.width);
  double below = outer->height + border - (inside->dst_y + client.size.height);
  // While a resize is under way the client can be larger than its frame for a moment; the limit at
  // 0 keeps the decoration from turning negative. Note the order, left, right, top, bottom, which
  // differs from the order of the steps above.
  return {std::max(0.0, left), std::max(0.0, right), std::max(0.0, above), std::max(0.0, below)};
}

// Gives the instance and the class. Without a separator the whole text is the instance, and bytes
// after the second zero are dropped.
std::optional<std::pair<std::string, std::string>> X11Desktop::windowClass(xcb_window_t window) const {
  auto value = text(window, XCB_ATOM_WM_CLASS);
  if (!value) return std::nullopt;
  std::size_t split = value->find('\0');
  if (split == std::string::npos) return std::make_pair(*value, std::string());
  std::string instance = value->substr(0, split);
  std::string rest = value->substr(split + 1);
  if (auto end = rest.find('\0'); end != std::string::npos) rest.resize(end);
  return std::make_pair(instance, rest);
}

// Puts a request to the window manager into the form EWMH and ICCCM ask for. It is buffered and
// has no answer, so the caller flushes, and whether the request is obeyed shows only in the
// window's later state.
void X11Desktop::sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2,
                            std::uint32_t d3, std::uint32_t d4) const {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  message.data.data32[0] = d0;
  message.data.data32[1] = d1;
  message.data.data32[2] = d2;
  message.data.data32[3] = d3;
  message.data.data32[4] = d4;
  // The event goes to the root with these two masks because the window manager listens there;
  // window in the message names the one concerned.
  xcb_send_event(xcb(), 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

// Takes the frame's corner and outer size in global coordinates, the same ones frame() returns,
// and turns them into what the window manager expects for the client. True means the request was
// sent.
bool X11Desktop::moveResize(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size) {
  if (!exists(window)) return false;
  auto geometry = fetch(xcb_get_geometry(xcb(), window), xcb_get_geometry_reply);
  auto at = fetch(xcb_translate_coordinates(xcb(), window, root_, 0, 0), xcb_translate_coordinates_reply);
  if (!geometry || !at) return false;
  Rect client(at->dst_x, at->dst_y, geometry->width, geometry->height);
  auto extents = cardinals(window, atoms_.frameExtents, XCB_ATOM_CARDINAL).value_or(std::vector<std::uint32_t>{});
  // Whether the window manager states its frame's size also decides how it reads a position, hence
  // the different gravity and corner below.
  bool told = extents.size() == 4;
  auto [left, right, top, bottom] = told ? decoration(window, client) : decorationFromParent(window, client);
  double scale = primary().scale;
  // NorthWest gravity: the position names the frame's outer top-left corner. A window manager
  // that does not say its frame's size (i3) places the window itself there whatever the
  // gravity: it is asked for the window's own corner, inside the frame, as static gravity says.
  std::uint32_t flags = told ? 1 : 10;
  std::uint32_t x = 0, y = 0;
  // A move carries the window's size as it is: a window manager may take a missing size as
  // none and grow the window by its frame at every move (fluxbox).
  auto width = static_cast<std::uint32_t>(geometry->width);
  auto height = static_cast<std::uint32_t>(geometry->height);
  if (origin) {
    Point corner = toRoot(*origin);
    // The window's own position is that of its border's outer corner.
    if (!told) corner = Point{corner.x + left - geometry->border_width, corner.y + top - geometry->border_width};
    // Goes through a signed number first, so a place left of or above the root's corner survives:
    // -20 travels as 0xFFFFFFEC, which the receiver reads as -20 again.
    x = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(corner.x)));
    y = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(corner.y)));
    // Bits 8 and 9 say that x and y are given. Without them the zeros are not taken for a
    // position, and a pure resize leaves the window where it is.
    flags |= (1u << 8) | (1u << 9);
  }
  {
    // A frame is set as a move and a size in turn; the size asked a moment ago is the one a move
    // carries, not the one the window manager has not changed yet.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(askedSizesMutex_);
    // A size older than one second is dropped, so a later move does not undo a resize made by hand
    // since. This also keeps the map from growing.
    std::erase_if(askedSizes_, [&](const auto& entry) { return now - entry.second.at > std::chrono::seconds(1); });
    if (size) {
      // The asked size is that of the frame in global units, the sent one that of the client in
      // pixels: 400 wide at scale 2 with 2 pixels on either side gives 800 - 4 = 796. X refuses a
      // size of 0, hence the lower limit of 1.
      width = static_cast<std::uint32_t>(std::max(1.0, std::round(size->width * scale - left - right)));
      height = static_cast<std::uint32_t>(std::max(1.0, std::round(size->height * scale - top - bottom)));
      askedSizes_[window] = {width, height, now};
    } else if (auto asked = askedSizes_.find(window); asked != askedSizes_.end()) {
      // A move right after a resize repeats the size just asked for. With the size measured above,
      // which may still be the old one, it would cancel that resize.
      width = asked->second.width;
      height = asked->second.height;
    }
  }
  // Bits 10 and 11 say that width and height are given, which holds for a pure move as well.
  flags |= (1u << 10) | (1u << 11);
  flags |= 2u << 12;  // asked by a pager, not by the window's own program
  if (isManaged()) {
    sendToRoot(window, atoms_.moveResizeWindow, flags, x, y, width, height);
  } else {
    std::vector<std::uint32_t> values;
    std::uint16_t mask = 0;
    // The server takes the values in the order of the mask's bits: x, y, width, height. The pushes
    // have to follow that order, and a half that was not asked for is left out of both mask and
    // values.
    if (origin) mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.push_back(x), values.push_back(y);
    if (size) mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values.push_back(width), values.push_back(height);
    xcb_configure_window(xcb(), window, mask, values.data());
  }
  flush();
  return true;
}

bool X11Desktop::minimize(xcb_window_t window) {
  if (!exists(window)) return false;
  // ICCCM's request for IconicState, which every window manager takes.
  sendToRoot(window, atoms_.wmChangeState, 3);
  flush();
  return true;
}

bool X11Desktop::activate(xcb_window_t window) {
  if (!exists(window)) return false;
  if (isManaged()) {
    // The 2 names a pager as the source of the request. A window manager tends to follow that more
    // readily than a program that asks for itself.
    sendToRoot(window, atoms_.activeWindow, 2, XCB_CURRENT_TIME, 0);
  } else {
    // Without a window manager the steps it would take are done here. Mapping comes first, since
    // the server refuses the focus to a window that is not viewable.
    xcb_map_window(xcb(), window);
    std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(xcb(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  }
  flush();
  return true;
}

bool X11Desktop::raise(xcb_window_t window) {
  if (!exists(window)) return false;
  if (isManaged()) {
    // Source 2 as in activate(); with no sibling named, "above" means on top of the whole stack.
    sendToRoot(window, atoms_.restackWindow, 2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
  } else {
    std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(xcb(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }
  flush();
  return true;
}

bool X11Desktop::setDesktop(xcb_window_t window, std::uint32_t desktop) {
  // Desktops count from 0, so with 4 of them the last is 3. Without the property the number is 0
  // and each request is refused. The value for "on every desktop" does not pass either.
  if (!exists(window) || desktop >= numberOfDesktops()) return false;
  sendToRoot(window, atoms_.wmDesktop, desktop, 2);
  flush();
  return true;
}

bool X11Desktop::showDesktop(std::uint32_t desktop) {
  if (desktop >= numberOfDesktops()) return false;
  // This message concerns no single window, so it names the root itself.
  sendToRoot(root_, atoms_.currentDesktop, desktop, XCB_CURRENT_TIME);
  flush();
  return true;
}

// A missing property gives 0, which makes the range checks of setDesktop() and showDesktop() fail.
std::uint32_t X11Desktop::numberOfDesktops() const {
  return cardinal(root_, atoms_.numberOfDesktops, XCB_ATOM_CARDINAL).value_or(0);
}

std::optional<std::uint32_t> X11Desktop::currentDesktop() const {
  return cardinal(root_, atoms_.currentDesktop, XCB_ATOM_CARDINAL);
}

// Copies a rectangle of a window or pixmap into an image. The depth is passed in by the caller and
// decides whether the fourth byte of a pixel is alpha or filler.
std::optional<Image> X11Desktop::imageOf(xcb_drawable_t drawable, int x, int y, int width, int height, int depth) const {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Reads all planes. The server refuses a rectangle that leaves the drawable, and that arrives
  // here as a missing reply.
  auto reply = fetch(xcb_get_image(xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                                   static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                   static_cast<std::uint16_t>(height), ~0u),
                     xcb_get_image_reply);
  if (!reply) return std::nullopt;
  int length = xcb_get_image_data_length(reply.get());
  if (length < width * height * 4) return std::nullopt;  // only 32-bit pixels are read
  std::vector<std::uint8_t> pixels(xcb_get_image_data(reply.get()), xcb_get_image_data(reply.get()) + length);
  // Taken from the data and not from the width, so padding at the end of a row, if there is some,
  // is stepped over.
  int stride = length / height;
  // Depth 24 leaves the fourth byte undefined: such pixels are opaque.
  if (depth != 32) {
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) pixels[static_cast<std::size_t>(row * stride + column * 4 + 3)] = 0xFF;
    }
  }
  return Image::fromPixels(width, height, pixels, stride);
}

// Captures the window with its frame, since it works on the top-level ancestor. A window that is
// not on show has no pixels to read and gives no image.
std::optional<Image> X11Desktop::capture(xcb_window_t window) {
  auto top = topLevel(window);
  if (!top || !isViewable(*top)) return std::nullopt;
  auto geometry = fetch(xcb_get_geometry(xcb(), *top), xcb_get_geometry_reply);
  if (!geometry) return std::nullopt;
  if (composite_) {
    // Automatic redirection keeps every top-level window's pixels in a pixmap of its own, which
    // the server composites as before; the pixmap then holds covered parts too.
    if (!redirected_.exchange(true)) {
      xcb_composite_redirect_subwindows(xcb(), root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    // The pixmap is named anew for every capture: a window gets a fresh one when it is resized or
    // mapped, and an old name would go on showing the old contents.
    xcb_pixmap_t pixmap = xcb_generate_id(xcb());
    // The checked form waits for the server, so the pixmap is read only if it really exists; on
    // failure the window is read directly below.
    if (succeeded(xcb_composite_name_window_pixmap_checked(xcb(), *top, pixmap))) {
      auto image = imageOf(pixmap, 0, 0, geometry->width, geometry->height, geometry->depth);
      // Gives the name back whether or not the read worked. Otherwise the server would keep the
      // pixels after the window has moved on to another pixmap.
      xcb_free_pixmap(xcb(), pixmap);
      flush();
      if (image) return image;
    }
  }
  // The fallback reads the window on the screen, where parts covered by others do not have to show
  // its own contents.
  return imageOf(*top, 0, 0, geometry->width, geometry->height, geometry->depth);
}

std::optional<Image> X11Desktop::captureRoot(const Rect& area) const {
  // The area comes in global coordinates; the casts below then cut fractions of a pixel off.
  Rect r = toRoot(area);
  return imageOf(root_, static_cast<int>(r.origin.x), static_cast<int>(r.origin.y), static_cast<int>(r.size.width),
                 static_cast<int>(r.size.height), connection_.screen().root_depth);
}

// The origin is shifted and scaled, the size only scaled: at scale 2, 800x600 pixels become
// 400x300.
Rect X11Desktop::toGlobal(const Rect& root) const {
  Point origin = toGlobal(root.origin);
  double scale = primary().scale;
  return Rect(origin, Size{root.size.width / scale, root.size.height / scale});
}

Rect X11Desktop::toRoot(const Rect& global) const {
  Point origin = toRoot(global.origin);
  double scale = primary().scale;
  return Rect(origin, Size{global.size.width * scale, global.size.height * scale});
}

// Example: with the primary screen at 1920,0 and scale 2, the pixel 2120,100 becomes 100,50.
// Points left of or above the primary screen come out negative.
Point X11Desktop::toGlobal(Point root) const {
  Primary p = primary();
  return {(root.x - p.origin.x) / p.scale, (root.y - p.origin.y) / p.scale};
}

// The exact inverse of toGlobal(): 100,50 gives 100 * 2 + 1920 = 2120 and 100. Both have to change
// together, or a frame that is read and set again would wander.
Point X11Desktop::toRoot(Point global) const {
  Primary p = primary();
  return {global.x * p.scale + p.origin.x, global.y * p.scale + p.origin.y};
}

}  // namespace platform
