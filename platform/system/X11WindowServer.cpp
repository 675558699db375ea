/*
 * Answers questions about windows, Spaces, displays and the cursor from what the X desktop
 * reports, and passes changes on to registered procs. Space n stands for X desktop n - 1
 * throughout. Root property events and screen changes end in notify, which copies procs_ under
 * mutex_ before calling out. Switches take switchMutex_, under which stepSpace and showSpace share
 * the last desktop asked for, so that quick steps add up before the window manager has acted.
 * Hides of the cursor are counted in hidden_, and the destructor gives them back.
 */
#include "platform/system/X11WindowServer.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/Log.h"

namespace platform {

namespace {

// The desktop number a window carries when it is shown on every desktop; it must be tested before
// the number is used as an index.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
// Our connection's number for the callers that pass one around: any non-zero value serves, as
// there is one connection per process.
constexpr std::int32_t kConnection = 0x5A1D;

const Logger& log() {
  static Logger logger("dk.brenvald.kivo", "windowserver");
  return logger;
}

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
  return std::ranges::find(atoms, atom) != atoms.end();
}

}  // namespace

X11WindowServer::X11WindowServer(X11Connection& connection) : desktop_(X11Desktop::shared(connection)) {
  xcb_window_t root = desktop_->root();
  // Without this selection the server would not send the property events the handler below waits
  // for.
  connection.selectInput(root, XCB_EVENT_MASK_PROPERTY_CHANGE);
  rootEvents_ = X11Subscription(connection, connection.onWindow(root, [this](const xcb_generic_event_t& event) {
    // The top bit marks an event sent by another client and is masked off to get the type.
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    const auto& atoms = desktop_->atoms();
    if (property.atom == atoms.currentDesktop) {
      // X reports a switch once the property has changed, so the three stages go out together, in
      // order, and even the first is heard after the fact.
      notify(SpaceNotification::spaceWillChange);
      notify(SpaceNotification::spaceDidChange);
      notify(SpaceNotification::spaceChangeDone);
    } else if (property.atom == atoms.numberOfDesktops) {
      notify(SpaceNotification::displaySpacesChanged);
    }
  }));
  screensHandler_ = desktop_->screens().onChange([this] { notify(SpaceNotification::displayConfigurationChanged); });
}

X11WindowServer::~X11WindowServer() {
  // The handler captures this object, so it is taken off before the members go.
  desktop_->screens().removeHandler(screensHandler_);
  // The cursor comes back with the connection's end anyway; give it back at once.
  while (hidden_ > 0) showCursor(0);
}

void X11WindowServer::notify(std::uint32_t type) {
  std::vector<std::tuple<WindowServerNotifyProc, std::uint32_t, void*>> procs;
  {
    std::lock_guard lock(mutex_);
    // The procs run from a copy with the lock released, so one that registers or removes a proc
    // does not deadlock on mutex_.
    procs = procs_;
  }
  for (auto& [proc, registered, context] : procs) {
    if (registered == type) proc(type, nullptr, 0, context);
  }
}

int X11WindowServer::layerFor(const X11Desktop::Atoms& atoms, const std::vector<xcb_atom_t>& types,
                              const std::vector<xcb_atom_t>& states) {
  // The order is the priority: types come before states, so a dock that also asks to stay above is
  // on the dock layer, not the floating one.
  if (contains(types, atoms.typeDesktop)) return WindowLayer::desktop;
  if (contains(types, atoms.typeDock)) return WindowLayer::dock;
  if (contains(types, atoms.typeNotification) || contains(types, atoms.typeTooltip) ||
      contains(types, atoms.typePopupMenu) || contains(types, atoms.typeDropdownMenu)) {
    return WindowLayer::popUpMenu;
  }
  if (contains(states, atoms.stateAbove)) return WindowLayer::floating;
  return WindowLayer::normal;
}

bool X11WindowServer::shows(xcb_window_t window, std::optional<std::uint32_t> current) const {
  if (desktop_->isMinimized(window) || !desktop_->isViewable(window)) return false;
  auto on = desktop_->desktop(window);
  // A window with no desktop, or a current desktop that is not known, counts as showing:
  // visibility is denied just on a known mismatch.
  return !on || !current || *on == kAllDesktops || *on == *current;
}

std::optional<std::vector<WindowInfo>> X11WindowServer::windowList(std::uint32_t options, WindowID relativeTo) {
  auto clients = desktop_->clientsFrontToBack();
  auto current = desktop_->currentDesktop();
  bool above = (options & WindowListOption::onScreenAboveWindow) != 0;
  bool below = (options & WindowListOption::onScreenBelowWindow) != 0;
  bool onScreen = (options & (WindowListOption::onScreenOnly | WindowListOption::onScreenAboveWindow |
                              WindowListOption::onScreenBelowWindow)) != 0;
  auto relative = std::ranges::find(clients, relativeTo);
  // Above or below a window that is not in the list gives an empty list, not a failure.
  if ((above || below) && relative == clients.end()) return std::vector<WindowInfo>{};
  auto relativeIndex = relative - clients.begin();
  // The facts come in the order of the clients, and the loop pairs the two by index.
  auto facts = desktop_->describe(clients);
  std::vector<WindowInfo> list;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    auto index = static_cast<decltype(relativeIndex)>(i);
    bool including = (options & WindowListOption::includingWindow) != 0;
    // The list runs front to back, so a smaller index is higher up. With A, B, C and relative B,
    // above gives A, and A and B when the window itself is included.
    if (above && !(index < relativeIndex || (index == relativeIndex && including))) continue;
    if (below && !(index > relativeIndex || (index == relativeIndex && including))) continue;
    const X11Desktop::WindowFacts& f = facts[i];
    if (!f.exists || !f.frame) continue;  // gone since the list was read
    WindowInfo info;
    info.number = clients[i];
    info.ownerPID = f.pid.value_or(0);
    info.layer = layerFor(desktop_->atoms(), f.types, f.states);
    if ((options & WindowListOption::excludeDesktopElements) != 0 && info.layer == WindowLayer::desktop) continue;
    info.bounds = *f.frame;
    info.name = f.title;
    // An empty title is answered as no title, so callers have one case to test for.
    if (info.name && info.name->empty()) info.name.reset();
    if (f.windowClass) info.ownerName = f.windowClass->second;
    info.isMinimized = f.minimized;
    // The same rule as shows, worked out from the facts already fetched instead of asking the
    // server again for each window.
    info.isOnscreen = !f.minimized && f.viewable &&
                      (!f.desktop || !current || *f.desktop == kAllDesktops || *f.desktop == *current);
    if (onScreen && !info.isOnscreen) continue;
    list.push_back(std::move(info));
  }
  return list;
}

std::optional<Image> X11WindowServer::displayImage(DisplayID display) {
  for (const X11Screen& screen : desktop_->screenList()) {
    // Display 0 stands for the primary screen. The frame is in X's root coordinates and is turned
    // into global ones for the capture.
    if (screen.id == display || (display == 0 && screen.primary)) return desktop_->captureRoot(desktop_->toGlobal(screen.xFrame));
  }
  return std::nullopt;
}

std::int32_t X11WindowServer::hideCursor(DisplayID) {
  if (!desktop_->hasXFixes()) return windowServerCannotComplete;
  // XFixes counts hides per client; ours is one more.
  xcb_xfixes_hide_cursor(desktop_->xcb(), desktop_->root());
  // Counted here as well, so that showCursor knows how many hides are left to take back.
  ++hidden_;
  desktop_->flush();
  return 0;
}

std::int32_t X11WindowServer::showCursor(DisplayID) {
  if (!desktop_->hasXFixes()) return windowServerCannotComplete;
  // A show with no hide before it succeeds without a request, so the shows sent do not outnumber
  // the hides.
  if (hidden_ <= 0) return 0;
  xcb_xfixes_show_cursor(desktop_->xcb(), desktop_->root());
  --hidden_;
  desktop_->flush();
  return 0;
}

// Tells of the hides made through this object; a cursor hidden by another program still counts as
// visible here.
bool X11WindowServer::cursorIsVisible() { return hidden_ == 0; }

std::int32_t X11WindowServer::mainConnectionID() { return kConnection; }

std::int32_t X11WindowServer::setConnectionProperty(std::int32_t connection, std::int32_t target, const std::string& key,
                                                    const PlistValue& value) {
  if (connection != kConnection || target != kConnection) return windowServerIllegalArgument;
  // One key is known, and its value must be a boolean. Nothing is stored: the answer says whether
  // the cursor can be hidden.
  if (key != "SetsCursorInBackground" || value.boolean() == nullptr) return windowServerIllegalArgument;
  // XFixes hides the cursor whichever client is in front: allowed exactly when we have it.
  if (!desktop_->hasXFixes()) {
    log().error("XFixes mangler: markøren kan ikke skjules");
    return windowServerFailure;
  }
  return 0;
}

// Answers one display however many screens there are, named after the first screen, as the X
// desktops span them together.
std::optional<std::vector<ManagedDisplay>> X11WindowServer::copyManagedDisplaySpaces(std::int32_t) {
  std::uint32_t count = desktop_->numberOfDesktops();
  auto current = desktop_->currentDesktop();
  ManagedDisplay display;
  auto screens = desktop_->screenList();
  display.identifier = X11Desktop::displayUUID(screens.empty() ? "screen" : screens.front().name);
  if (count == 0 || !current) {
    // No desktops announced (no window manager): the screen is one Space.
    display.spaces = {ManagedSpace{1, 0}};
    display.currentSpace = 1;
  } else {
    // Space ids start at 1: with 3 desktops and desktop 0 current, the Spaces are 1, 2 and 3 and
    // the current one is 1. This leaves 0 free as an id that showSpace and moveWindowToSpace
    // refuse.
    for (std::uint32_t i = 0; i < count; ++i) display.spaces.push_back(ManagedSpace{i + 1, 0});
    display.currentSpace = *current + 1;
  }
  return std::vector<ManagedDisplay>{display};
}

std::optional<std::vector<SpaceID>> X11WindowServer::copySpacesForWindows(std::int32_t, std::uint32_t,
                                                                          const std::vector<WindowID>& windows) {
  std::uint32_t count = std::max<std::uint32_t>(desktop_->numberOfDesktops(), 1);
  std::vector<SpaceID> result;
  auto add = [&](SpaceID space) {
    // A Space shared by several windows is listed once, at its first place.
    if (std::ranges::find(result, space) == result.end()) result.push_back(space);
  };
  for (WindowID window : windows) {
    if (!desktop_->exists(window)) continue;
    auto on = desktop_->desktop(window);
    // Space 1 is also the single Space copyManagedDisplaySpaces makes up when no desktops are
    // announced, so the two answers agree.
    if (!on || desktop_->numberOfDesktops() == 0) {
      add(1);
    } else if (*on == kAllDesktops) {
      for (std::uint32_t i = 0; i < count; ++i) add(i + 1);
    } else {
      add(*on + 1);
    }
  }
  return result;
}

std::int32_t X11WindowServer::registerNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) {
  if (proc == nullptr) return windowServerIllegalArgument;
  std::lock_guard lock(mutex_);
  procs_.emplace_back(proc, type, context);
  return 0;
}

std::int32_t X11WindowServer::removeNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) {
  std::lock_guard lock(mutex_);
  // A registration is known by proc, type and context together. The same three registered twice
  // are called twice, and one removal takes off one of them.
  auto found = std::ranges::find(procs_, std::make_tuple(proc, type, context));
  if (found == procs_.end()) return windowServerIllegalArgument;
  procs_.erase(found);
  return 0;
}

std::int32_t X11WindowServer::windowIsOrderedIn(std::int32_t, WindowID window, bool& orderedIn) {
  if (!desktop_->exists(window)) return windowServerIllegalArgument;
  // Ordered in on its own desktop: the window manager unmaps the windows of the other desktops,
  // so there only a minimized window is out; on the current desktop the window must show.
  auto on = desktop_->desktop(window);
  auto current = desktop_->currentDesktop();
  // With desktop 0 current, a window on desktop 2 is elsewhere; one on every desktop, or with no
  // known desktop, is judged by whether it shows.
  bool elsewhere = on && current && *on != kAllDesktops && *on != *current;
  orderedIn = elsewhere ? !desktop_->isMinimized(window) : shows(window, current);
  return 0;
}

std::optional<std::vector<Image>> X11WindowServer::captureWindowList(std::int32_t, const std::vector<WindowID>& windows,
                                                                     std::uint32_t) {
  std::vector<Image> images;
  for (WindowID window : windows) {
    // A window that gives no image is left out, so the result can be shorter than the request and
    // its positions need not match.
    if (auto image = desktop_->capture(window)) images.push_back(*image);
  }
  if (images.empty()) return std::nullopt;
  return images;
}

bool X11WindowServer::stepSpace(bool right) {
  // Held from reading the desktop to noting the new one, so two steps at once cannot start from
  // the same place. On desktop 0, a first step right asks for 1; a second, arriving while the
  // server still reports 0, starts from 1 and asks for 2.
  std::lock_guard lock(switchMutex_);
  auto current = desktop_->currentDesktop();
  std::uint32_t count = desktop_->numberOfDesktops();
  if (!current || count < 2) return false;
  // A switch asked for within the last second that has not shown yet is where the next step
  // starts; one that shows, or is older, is done with.
  if (askedDesktop_ && *askedDesktop_ != *current && *askedDesktop_ < count &&
      std::chrono::steady_clock::now() - askedAt_ < std::chrono::seconds(1)) {
    current = askedDesktop_;
  }
  // The ends do not wrap round: a step past the last or before the first desktop is refused.
  if (right && *current + 1 >= count) return false;
  if (!right && *current == 0) return false;
  std::uint32_t target = right ? *current + 1 : *current - 1;
  if (!desktop_->showDesktop(target)) return false;
  // Noted once the request has been made; a failed one must not become the start of the next step.
  askedDesktop_ = target;
  askedAt_ = std::chrono::steady_clock::now();
  return true;
}

bool X11WindowServer::showSpace(SpaceID space) {
  if (space == 0 || space > desktop_->numberOfDesktops()) return false;
  std::lock_guard lock(switchMutex_);
  auto target = static_cast<std::uint32_t>(space - 1);
  if (!desktop_->showDesktop(target)) return false;
  // Noted for stepSpace, so a step right after this starts from the Space asked for.
  askedDesktop_ = target;
  askedAt_ = std::chrono::steady_clock::now();
  return true;
}

bool X11WindowServer::moveWindowToSpace(WindowID window, SpaceID space) {
  if (space == 0 || space > desktop_->numberOfDesktops()) return false;
  return desktop_->setDesktop(window, static_cast<std::uint32_t>(space - 1));
}

std::unique_ptr<WindowServer> WindowServer::makeReal(X11Connection& connection) {
  return std::make_unique<X11WindowServer>(connection);
}

std::int32_t X11WindowServer::setGlobalHotKeyOperatingMode(std::int32_t connection, std::uint32_t mode) {
  if (connection != kConnection || mode > 1) return windowServerIllegalArgument;
  xcb_connection_t* xcb = desktop_->xcb();
  if (mode == 0) {
    xcb_ungrab_keyboard(xcb, XCB_CURRENT_TIME);
    // An ungrab has no reply to wait for, so without the flush it could sit in the buffer and the
    // keyboard stay held.
    xcb_flush(xcb);
    return 0;
  }
  // Other programs' hot keys are passive grabs; while this connection holds the keyboard
  // actively none of them fires, and with owner events on, the keys still reach whichever of
  // this process's windows has the focus.
  auto cookie = xcb_grab_keyboard(xcb, 1, desktop_->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  auto reply = desktop_->fetch(cookie, xcb_grab_keyboard_reply);
  // The grab is refused when, for one, another client already holds the keyboard, so its status is
  // checked as well as its arrival.
  return reply && reply->status == XCB_GRAB_STATUS_SUCCESS ? 0 : windowServerCannotComplete;
}

}  // namespace platform
