/*
 * Answers accessibility questions about other apps from two sources: windows through X11Desktop,
 * and menus and focused elements through AtspiMenus. An element handed to callers wraps a Node,
 * which says what kind of thing it stands for and carries the ids needed to ask about it again.
 * The public calls unwrap that Node first and then branch on its kind; reads all meet in read(),
 * whose answers may hold further elements, so a caller walks from the system to an app, its
 * windows or its menus. Nodes hold no cached answers. The shared state here is the timeouts,
 * guarded by mutex_.
 */
#include "platform/system/X11AppAccessibility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

// What an element points at. The kind decides which fields count: pid for an app, pid and window
// for a window, pid and remote for an atspi node; the rest stay zero or null.
struct X11AppAccessibility::Node final : AppElement::Node {
  enum class Kind { systemWide, application, window, atspi };
  Kind kind = Kind::systemWide;
  pid_t pid = 0;
  xcb_window_t window = 0;
  AtspiMenus::Ref remote;  // the AT-SPI element of an atspi node
  // A menu of AT-SPI is shown twice: as the item that opens it (in a menu bar or a menu) and as
  // the menu itself below that item, as the callers expect items and menus to alternate.
  bool asMenu = false;
  // The element's identity as text, and for apps also the key of timeouts_, so its spelling must
  // stay the same in make(), read() and setMessagingTimeout().
  std::string key;

  Node(Kind k, pid_t p, xcb_window_t w, AtspiMenus::Ref m, bool menu, std::string identity)
      : kind(k), pid(p), window(w), remote(std::move(m)), asMenu(menu), key(std::move(identity)) {}
  std::string identity() const override { return key; }
};

namespace {

using Node = X11AppAccessibility::Node;

// Derives the key from the kind, so callers may pass an empty one: pid 42 gives "app:42". An atspi
// node keeps the key it came with, since its pid alone would not tell two menu items apart.
AppElement make(Node node) {
  switch (node.kind) {
    case Node::Kind::systemWide: node.key = "system"; break;
    case Node::Kind::application: node.key = "app:" + std::to_string(node.pid); break;
    case Node::Kind::window: node.key = "window:" + std::to_string(node.window); break;
    case Node::Kind::atspi: break;  // set by the caller from the remote object
  }
  return AppElement(std::make_shared<Node>(std::move(node)));
}

// Gives null for an element that holds no Node of this class; the public calls turn that into
// illegalArgument before they touch a field.
const Node* nodeOf(const AppElement& element) { return element.as<Node>(); }

}  // namespace

// The helper is shared by connection, so other users of the same connection work with the same
// X11Desktop and its remembered sizes.
X11AppAccessibility::X11AppAccessibility(X11Connection& connection) : desktop_(X11Desktop::shared(connection)) {}

X11AppAccessibility::~X11AppAccessibility() = default;

bool X11AppAccessibility::isProcessTrusted(bool prompt) {
  // The permission is the session's accessibility bus being on. Where the platform would show
  // its prompt, the bus is turned on for the session: that is all a person could grant here.
  auto state = bus_.state();
  // Without a prompt the bus is merely asked. With one, the state that enable() reports decides
  // the answer, so an attempt that did not turn the bus on still gives false.
  if (prompt && state != AccessibilityBus::State::enabled) state = bus_.enable();
  return state == AccessibilityBus::State::enabled;
}

AppElement X11AppAccessibility::systemWide() { return make(Node{Node::Kind::systemWide, 0, 0, nullptr, false, {}}); }

AppElement X11AppAccessibility::application(pid_t pid) {
  return make(Node{Node::Kind::application, pid, 0, nullptr, false, {}});
}

// Compares the owner of the process's /proc entry with this process's user. A process that has
// ended has no entry, so it counts as not ours, and callers need no separate check that it still
// runs.
bool X11AppAccessibility::isOurs(pid_t pid) const {
  struct stat info {};
  std::string path = "/proc/" + std::to_string(pid);
  // The test for a positive pid comes first, so zero and negative ids are refused without a look
  // at /proc.
  return pid > 0 && ::stat(path.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

// Filters one batched description of the client windows and keeps its front-to-back order, so
// front() of the result is the app's topmost window. Callers rely on that order.
std::vector<xcb_window_t> X11AppAccessibility::windowsOf(pid_t pid) const {
  std::vector<xcb_window_t> result;
  for (auto& facts : desktop_->describe(desktop_->clientsFrontToBack())) {
    // The pid in the facts is optional; an empty one compares unequal to a number, so a window of
    // unknown process belongs to no app.
    if (facts.pid == pid) result.push_back(facts.window);
  }
  return result;
}

// Looks up the timeout by the element's identity. A stored 0 means no timeout of its own: after
// setMessagingTimeout(app, 0) the default applies again. Takes mutex_, which is not recursive, so
// it must not be called with the lock held.
float X11AppAccessibility::timeoutFor(const AppElement& element) const {
  std::lock_guard lock(mutex_);
  auto found = timeouts_.find(element.node()->identity());
  return found != timeouts_.end() && found->second > 0 ? found->second : defaultTimeout_;
}

// Answers one attribute by asking the desktop or the AT-SPI side at the time of the call. Within
// each kind, an attribute that no branch takes ends as attributeUnsupported, while noValue means
// the attribute is known but has nothing to give now.
std::expected<AXValue, AXError> X11AppAccessibility::read(const Node& node, std::string_view attribute) {
  // The key is left empty because make() fills it in from the window id.
  auto windowElement = [&](xcb_window_t window, pid_t pid) {
    return AXValue(make(Node{Node::Kind::window, pid, window, nullptr, false, {}}));
  };
  switch (node.kind) {
    case Node::Kind::systemWide: {
      if (attribute == AXName::role) return AXValue("AXSystemWide");
      if (attribute == AXName::focusedApplication) {
        auto active = desktop_->activeWindow();
        auto pid = active ? desktop_->pid(*active) : std::nullopt;
        // No active window, a window of unknown process and a process of another user all give the
        // same answer, so the caller cannot tell them apart.
        if (!pid || !isOurs(*pid)) return std::unexpected(AXError::noValue);
        return AXValue(application(*pid));
      }
      if (attribute == AXName::focusedElement) {
        auto active = desktop_->activeWindow();
        auto pid = active ? desktop_->pid(*active) : std::nullopt;
        if (!pid || !isOurs(*pid)) return std::unexpected(AXError::noValue);
        // The focused element is the one of the active app, so the question goes on to the
        // application branch, one level deep. This Node does not pass through make(), hence the
        // key written out here.
        return read(Node{Node::Kind::application, *pid, 0, nullptr, false, "app:" + std::to_string(*pid)}, attribute);
      }
      return std::unexpected(AXError::attributeUnsupported);
    }
    case Node::Kind::application: {
      // Comes before every attribute, even the constant role, so an element of an ended app
      // reports itself as invalid.
      if (!isOurs(node.pid)) return std::unexpected(AXError::invalidElement);
      if (attribute == AXName::role) return AXValue(std::string(AXName::applicationRole));
      // An app's children are its windows alone; the menu bar is reached through its own
      // attribute.
      if (attribute == AXName::windows || attribute == AXName::children) {
        std::vector<AXValue> list;
        for (xcb_window_t window : windowsOf(node.pid)) list.push_back(windowElement(window, node.pid));
        return AXValue(std::move(list));
      }
      if (attribute == AXName::frontmost) {
        auto active = desktop_->activeWindow();
        // A window whose process is unknown gives an empty pid, which equals no number, so the
        // answer is then false and not an error.
        return AXValue(active && desktop_->pid(*active) == node.pid);
      }
      if (attribute == AXName::focusedWindow || attribute == AXName::mainWindow) {
        auto active = desktop_->activeWindow();
        // The active window wins when it belongs to this app. Otherwise the app is in the
        // background and its topmost window stands in, so both attributes have an answer as long
        // as the app has a window.
        if (active && desktop_->pid(*active) == node.pid) return windowElement(*active, node.pid);
        auto windows = windowsOf(node.pid);
        if (windows.empty()) return std::unexpected(AXError::noValue);
        return windowElement(windows.front(), node.pid);
      }
      if (attribute == AXName::title) {
        // An app has no title of its own in X11, so the class half of WM_CLASS serves:
        // "edit\0Editor\0" gives "Editor". Windows are tried front to back until one has a
        // non-empty class.
        for (xcb_window_t window : windowsOf(node.pid)) {
          if (auto windowClass = desktop_->windowClass(window); windowClass && !windowClass->second.empty()) {
            return AXValue(windowClass->second);
          }
        }
        return std::unexpected(AXError::noValue);
      }
      if (attribute == AXName::focusedElement) {
        // The timeout is looked up by the app's key, the same one setMessagingTimeout() stores for
        // the app and for its menu elements.
        auto focused = menus_.focused(node.pid, timeoutFor(application(node.pid)));
        if (!focused) return std::unexpected(focused.error());
        // The key comes from the remote object, so asking twice for the same focused element gives
        // equal identities as far as menus_.identity() does.
        Node element{Node::Kind::atspi, node.pid, 0, *focused, false, menus_.identity(*focused)};
        return AXValue(AppElement(std::make_shared<Node>(std::move(element))));
      }
      if (attribute == AXName::menuBar) {
        auto bar = menus_.menuBar(node.pid, timeoutFor(application(node.pid)));
        if (!bar) return std::unexpected(bar.error());
        // The bar starts with asMenu false; its role is found from its AT-SPI kind, not from that
        // flag.
        Node menu{Node::Kind::atspi, node.pid, 0, *bar, false, menus_.identity(*bar)};
        return AXValue(AppElement(std::make_shared<Node>(std::move(menu))));
      }
      return std::unexpected(AXError::attributeUnsupported);
    }
    case Node::Kind::window: {
      // A window may close at any time after its element was made. Checking first reports that as
      // invalidElement instead of answering, say, an empty title for a window that is gone.
      if (!desktop_->exists(node.window)) return std::unexpected(AXError::invalidElement);
      if (attribute == AXName::role) return AXValue(std::string(AXName::windowRole));
      if (attribute == AXName::subrole) {
        auto types = desktop_->types(node.window);
        const auto& atoms = desktop_->atoms();
        // A window may list several types, so the order of the tests below decides: one marked
        // both dialog and normal is a dialog.
        auto has = [&](xcb_atom_t atom) { return std::ranges::find(types, atom) != types.end(); };
        if (has(atoms.typeDialog)) return AXValue(std::string(AXName::dialogSubrole));
        if (has(atoms.typeUtility) || has(atoms.typeToolbar)) return AXValue("AXFloatingWindow");
        // A window that names no type counts as a standard one; types not tested here, such as a
        // dock, end as unknown.
        if (types.empty() || has(atoms.typeNormal)) return AXValue(std::string(AXName::standardWindowSubrole));
        return AXValue("AXUnknown");
      }
      // A missing title is an empty text, not an error.
      if (attribute == AXName::title) return AXValue(desktop_->title(node.window).value_or(""));
      if (attribute == AXName::position || attribute == AXName::size) {
        // This is the outer frame with the window manager's decoration, in global coordinates, and
        // the same rectangle that setting position and size works with. No frame at this point
        // means the window went after the check above.
        auto frame = desktop_->frame(node.window);
        if (!frame) return std::unexpected(AXError::invalidElement);
        if (attribute == AXName::position) return AXValue(frame->origin);
        return AXValue(frame->size);
      }
      if (attribute == AXName::minimized) return AXValue(desktop_->isMinimized(node.window));
      if (attribute == AXName::parent) return AXValue(application(node.pid));
      // The tree ends at the window: its contents are not listed, and the empty list says so
      // without an error.
      if (attribute == AXName::children) return AXValue(std::vector<AXValue>{});
      return std::unexpected(AXError::attributeUnsupported);
    }
    case Node::Kind::atspi: {
      float timeout = timeoutFor(application(node.pid));
      // The kind is asked anew on every read, before the attribute is looked at. An app that does
      // not answer therefore fails here, whatever was asked.
      auto kind = menus_.kind(node.remote, timeout);
      if (!kind) return std::unexpected(kind.error());
      // An AT-SPI menu inside a bar or a menu is first the item that opens it.
      bool opener = *kind == AtspiMenus::Kind::menu && !node.asMenu;
      using Kind = AtspiMenus::Kind;
      // The order matters: a menu seen as itself is caught by asMenu and one seen as its opener by
      // the next test, so Kind::menu does not reach the switch below.
      if (attribute == AXName::role) {
        if (*kind == Kind::menuBar) return AXValue(std::string(AXName::menuBarRole));
        if (node.asMenu) return AXValue(std::string(AXName::menuRole));
        if (opener || *kind == Kind::menuItem) return AXValue(std::string(AXName::menuItemRole));
        switch (*kind) {
          case Kind::window: return AXValue(std::string(AXName::windowRole));
          case Kind::text:
          case Kind::password: return AXValue("AXTextField");
          case Kind::multiLineText: return AXValue("AXTextArea");
          case Kind::button: return AXValue("AXButton");
          default: return AXValue("AXUnknown");
        }
      }
      // Other kinds fall through to attributeUnsupported, as only a password field has a subrole.
      if (attribute == AXName::subrole && *kind == Kind::password) return AXValue("AXSecureTextField");
      if (attribute == AXName::value || attribute == AXName::selectedText) {
        // What is typed into a password field is never read out.
        if (*kind == Kind::password) return std::unexpected(AXError::noValue);
        if (attribute == AXName::value) {
          auto text = menus_.text(node.remote, timeout);
          if (!text) return std::unexpected(text.error());
          return AXValue(*text);
        }
        auto selected = menus_.selectedText(node.remote, timeout);
        if (!selected) return std::unexpected(selected.error());
        // Two layers: the outer one says whether the app answered, the inner one whether it had a
        // selection to give.
        if (!*selected) return std::unexpected(AXError::noValue);
        return AXValue(**selected);
      }
      // An element shown as the menu itself skips this branch. The parent is made with asMenu
      // false, so a parent that is a menu appears in its opener form.
      if (attribute == AXName::parent && !node.asMenu) {
        auto up = menus_.parent(node.remote, timeout);
        if (!up) return std::unexpected(up.error());
        Node parent{Node::Kind::atspi, node.pid, 0, *up, false, menus_.identity(*up)};
        return AXValue(AppElement(std::make_shared<Node>(std::move(parent))));
      }
      if (attribute == AXName::title) {
        // The name belongs to the item that opens the menu; the menu below it has an empty title,
        // so the name does not show up twice on one path.
        if (node.asMenu) return AXValue(std::string());
        auto name = menus_.name(node.remote, timeout);
        if (!name) return std::unexpected(name.error());
        return AXValue(*name);
      }
      if (attribute == AXName::children) {
        std::vector<AXValue> list;
        // The opener's single child is the same remote object with asMenu set. With the key K for
        // the opener, the child gets "K#menu", which keeps the two identities apart; reading that
        // child's children then gives the real items.
        if (opener) {
          Node menu = node;
          menu.asMenu = true;
          menu.key += "#menu";
          list.emplace_back(AppElement(std::make_shared<Node>(std::move(menu))));
          return AXValue(std::move(list));
        }
        // A plain item has nothing below it, which is known from its kind and needs no further
        // request.
        if (*kind == Kind::menuItem) return AXValue(std::move(list));
        auto children = menus_.children(node.remote, timeout);
        if (!children) return std::unexpected(children.error());
        for (auto& child : *children) {
          Node item{Node::Kind::atspi, node.pid, 0, child, false, menus_.identity(child)};
          list.emplace_back(AppElement(std::make_shared<Node>(std::move(item))));
        }
        return AXValue(std::move(list));
      }
      if (attribute == AXName::enabled) {
        auto enabled = menus_.enabled(node.remote, timeout);
        if (!enabled) return std::unexpected(enabled.error());
        return AXValue(*enabled);
      }
      if (attribute == AXName::menuItemCmdChar || attribute == AXName::menuItemCmdModifiers) {
        // Openers, menus and elements that are not menu items have no shortcut, so the app is not
        // asked.
        if (opener || node.asMenu || *kind != Kind::menuItem) return std::unexpected(AXError::noValue);
        auto shortcut = menus_.shortcut(node.remote, timeout);
        if (!shortcut) return std::unexpected(shortcut.error());
        // The item answered but has no shortcut. Otherwise the pair holds the key first and its
        // modifiers second, and one request is made for either of the two attributes.
        if (!*shortcut) return std::unexpected(AXError::noValue);
        if (attribute == AXName::menuItemCmdChar) return AXValue((*shortcut)->first);
        return AXValue((*shortcut)->second);
      }
      // The attribute is known but has no value here, which callers can tell from an unsupported
      // one.
      if (attribute == AXName::menuItemCmdGlyph) return std::unexpected(AXError::noValue);
      return std::unexpected(AXError::attributeUnsupported);
    }
  }
  // Every kind returns from its own branch, so this is reached only by a value outside the enum.
  return std::unexpected(AXError::failure);
}

std::expected<AXValue, AXError> X11AppAccessibility::copyAttributeValue(const AppElement& element,
                                                                        std::string_view attribute) {
  const Node* node = nodeOf(element);
  if (node == nullptr) return std::unexpected(AXError::illegalArgument);
  return read(*node, attribute);
}

// Reads the attributes one after another, and the result keeps their order and count: when the
// second of three is unsupported, the second value is an ErrorValue and the third is still read.
// The values are not one snapshot, since the app may change between two reads.
std::expected<std::vector<AXValue>, AXError> X11AppAccessibility::copyAttributeValues(
    const AppElement& element, const std::vector<std::string>& attributes, bool stopOnError) {
  const Node* node = nodeOf(element);
  if (node == nullptr) return std::unexpected(AXError::illegalArgument);
  std::vector<AXValue> values;
  for (auto& attribute : attributes) {
    auto value = read(*node, attribute);
    if (value) {
      values.push_back(*value);
    } else if (stopOnError || value.error() == AXError::cannotComplete || value.error() == AXError::invalidElement) {
      // An app that does not answer or an element that has gone fails the whole request.
      return std::unexpected(value.error());
    } else {
      values.emplace_back(AXValue::ErrorValue{value.error()});
    }
  }
  return values;
}

std::expected<AXValue, AXError> X11AppAccessibility::copyParameterizedAttributeValue(const AppElement& element,
                                                                                     std::string_view, const AXValue&) {
  // Text ranges of other apps are not read here: their windows and menus are.
  if (nodeOf(element) == nullptr) return std::unexpected(AXError::illegalArgument);
  return std::unexpected(AXError::parameterizedAttributeUnsupported);
}

// Success means the request was sent to the window manager or the server; the change itself may
// come later or be refused, so a read right afterwards can still give the old value.
AXError X11AppAccessibility::setAttributeValue(const AppElement& element, std::string_view attribute,
                                               const AXValue& value) {
  const Node* node = nodeOf(element);
  if (node == nullptr) return AXError::illegalArgument;
  switch (node->kind) {
    case Node::Kind::application: {
      if (!isOurs(node->pid)) return AXError::invalidElement;
      if (attribute != AXName::frontmost) return AXError::attributeUnsupported;
      auto flag = value.get<bool>();
      if (flag == nullptr) return AXError::illegalArgument;
      // Nothing is done to push an app back, yet the request counts as fulfilled.
      if (!*flag) return AXError::success;
      auto windows = windowsOf(node->pid);
      // An app can come to the front only through a window of its own; the topmost one is taken,
      // which leaves the order of its other windows to the window manager.
      if (windows.empty()) return AXError::cannotComplete;
      return desktop_->activate(windows.front()) ? AXError::success : AXError::invalidElement;
    }
    case Node::Kind::window: {
      if (!desktop_->exists(node->window)) return AXError::invalidElement;
      if (attribute == AXName::position) {
        auto point = value.get<Point>();
        if (point == nullptr) return AXError::illegalArgument;
        // Position and size are set separately. The missing half is passed as nullopt, and
        // moveResize() fills in the size that a move has to carry.
        return desktop_->moveResize(node->window, *point, std::nullopt) ? AXError::success : AXError::invalidElement;
      }
      if (attribute == AXName::size) {
        auto size = value.get<Size>();
        if (size == nullptr) return AXError::illegalArgument;
        return desktop_->moveResize(node->window, std::nullopt, *size) ? AXError::success : AXError::invalidElement;
      }
      if (attribute == AXName::minimized) {
        auto flag = value.get<bool>();
        if (flag == nullptr) return AXError::illegalArgument;
        // There is no separate request for restoring: activating the window brings it back, and so
        // also asks for it to be in front with the focus.
        bool done = *flag ? desktop_->minimize(node->window) : desktop_->activate(node->window);
        return done ? AXError::success : AXError::invalidElement;
      }
      return AXError::attributeUnsupported;
    }
    case Node::Kind::systemWide:
    case Node::Kind::atspi: return AXError::attributeUnsupported;
  }
  return AXError::failure;
}

AXError X11AppAccessibility::performAction(const AppElement& element, std::string_view action) {
  const Node* node = nodeOf(element);
  if (node == nullptr) return AXError::illegalArgument;
  // Raising asks for a change in the stacking alone; the focus stays where it is, unlike when
  // frontmost is set.
  if (node->kind == Node::Kind::window && action == AXName::raise) {
    return desktop_->raise(node->window) ? AXError::success : AXError::invalidElement;
  }
  // A menu is opened through its opener, so the same object seen as the menu itself takes no
  // press.
  if (node->kind == Node::Kind::atspi && action == AXName::press && !node->asMenu) {
    return menus_.press(node->remote, timeoutFor(application(node->pid)));
  }
  return AXError::actionUnsupported;
}

// Zero resets and a negative time is refused. On the system-wide element the call changes the
// default, on others the entry of that element.
AXError X11AppAccessibility::setMessagingTimeout(const AppElement& element, float seconds) {
  const Node* node = nodeOf(element);
  if (node == nullptr || seconds < 0) return AXError::illegalArgument;
  std::lock_guard lock(mutex_);
  if (node->kind == Node::Kind::systemWide) {
    // Zero brings back the built-in 0.25 seconds, the same value the header starts with.
    defaultTimeout_ = seconds > 0 ? seconds : 0.25f;
  } else {
    // Menus time out by their app: the requests go to its process.
    std::string key = node->kind == Node::Kind::atspi ? "app:" + std::to_string(node->pid) : node->identity();
    // A zero is stored as it is; timeoutFor() reads it as "use the default", so no entry has to be
    // removed.
    timeouts_.insert_or_assign(key, seconds);
  }
  return AXError::success;
}

// Finds the topmost window whose frame holds the point, and goes no deeper than windows. The given
// element is checked for being one of ours but does not narrow the search to its app.
std::expected<AppElement, AXError> X11AppAccessibility::elementAtPosition(const AppElement& application, float x,
                                                                         float y) {
  if (nodeOf(application) == nullptr) return std::unexpected(AXError::illegalArgument);
  Point point{x, y};
  auto current = desktop_->currentDesktop();
  for (auto& facts : desktop_->describe(desktop_->clientsFrontToBack())) {
    if (!facts.exists || facts.minimized || !facts.viewable) continue;
    // A window is skipped only when both desktops are known and differ; 0xFFFFFFFF marks a window
    // that is on every desktop. With the current desktop 0, a window on 1 is passed over.
    if (facts.desktop && current && *facts.desktop != 0xFFFFFFFF && *facts.desktop != *current) continue;
    if (!facts.frame || !facts.frame->contains(point)) continue;
    // The search stops here and does not go on to the windows behind: they are covered at this
    // point, and answering with one of them would name the wrong window.
    if (!facts.pid || !isOurs(*facts.pid)) return std::unexpected(AXError::cannotComplete);
    return make(Node{Node::Kind::window, *facts.pid, facts.window, nullptr, false, {}});
  }
  return std::unexpected(AXError::noValue);
}

// Gives the pid stored when the element was made, without checking that the process still runs.
// The system-wide element has none.
std::expected<pid_t, AXError> X11AppAccessibility::processIdentifier(const AppElement& element) {
  const Node* node = nodeOf(element);
  if (node == nullptr || node->kind == Node::Kind::systemWide) return std::unexpected(AXError::illegalArgument);
  return node->pid;
}

// The id is the X window id. Unlike the pid it is checked against the server, so a closed window
// gives an error instead of a stale number.
std::expected<std::uint32_t, AXError> X11AppAccessibility::windowID(const AppElement& element) {
  const Node* node = nodeOf(element);
  if (node == nullptr || node->kind != Node::Kind::window) return std::unexpected(AXError::illegalArgument);
  if (!desktop_->exists(node->window)) return std::unexpected(AXError::invalidElement);
  return node->window;
}

// The factory declared by the base interface, defined here so that its callers need not know this
// class.
std::unique_ptr<AppAccessibility> AppAccessibility::makeReal(X11Connection& connection) {
  return std::make_unique<X11AppAccessibility>(connection);
}

}  // namespace platform
