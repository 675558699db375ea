/*
 * Answers accessibility requests from the state of a SimulatedDesktop instead of from running
 * apps. Handles carry a SimulatedNode of kind, pid, window id and element id, and attributes are
 * looked up at the time of each request, so a kept handle sees later changes. Requests for
 * attributes, actions and window ids pass through refusal() first, which checks the handle, trust
 * and responsiveness and counts the request. The desktop's mutex guards the shared state; the
 * desktop's own methods take it themselves, so they are called here while it is not held.
 */
#include "platform/system/SimulatedAccessibility.h"

#include <algorithm>

#include "platform/system/SimulatedDesktopInternals.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

namespace {

// Null when the handle holds no SimulatedNode. Code that dereferences the result relies on
// refusal() or its own null check having come first.
const SimulatedNode* nodeOf(const AppElement& element) { return element.as<SimulatedNode>(); }

AppElement makeHandle(SimulatedNode node) { return AppElement(std::make_shared<SimulatedNode>(node)); }

}  // namespace

// A prompt is noted only while trust is missing, and noting it grants nothing: two prompting calls
// on an untrusted desktop add two to trustPrompts() and both return false, unless a test sets
// trust in between.
bool SimulatedAccessibility::isProcessTrusted(bool prompt) {
  if (prompt && !desktop_.isTrusted()) desktop_.notePrompt();
  return desktop_.isTrusted();
}

AppElement SimulatedAccessibility::systemWide() { return makeHandle({SimulatedNode::Kind::systemWide, 0, 0, 0}); }

AppElement SimulatedAccessibility::application(pid_t pid) { return makeHandle({SimulatedNode::Kind::application, pid, 0, 0}); }

// The order decides which error wins: a bad handle comes before missing trust, and missing trust
// before an app that does not answer. An empty result means that the request may go on and that
// the handle has a node.
std::optional<AXError> SimulatedAccessibility::refusal(const AppElement& element) {
  const SimulatedNode* node = nodeOf(element);
  if (node == nullptr) return AXError::illegalArgument;
  if (!desktop_.isTrusted()) return AXError::apiDisabled;
  // The system-wide element belongs to no process, so it is neither counted nor held up by an
  // unresponsive app.
  if (node->kind == SimulatedNode::Kind::systemWide) return std::nullopt;
  // Counted before the responsiveness check, so that requests to a hung app show up in
  // requestCount() as well.
  desktop_.countRequest(node->pid);
  if (desktop_.isUnresponsive(node->pid)) return AXError::cannotComplete;
  return std::nullopt;
}

// Looks one attribute up by the kind of node, under the lock for the whole lookup. It does no
// checks of its own on the handle or on trust: callers must have run refusal() first, or the
// dereference of the node is invalid.
std::expected<AXValue, AXError> SimulatedAccessibility::read(const AppElement& element, std::string_view attribute) {
  auto& in = desktop_.internals();
  std::lock_guard lock(in.mutex);
  const SimulatedNode& node = *nodeOf(element);
  // Elements built by tests, filed under their owner's identity; an owner without any gives an
  // empty list, not an error.
  auto childList = [&]() -> std::vector<AXValue> {
    std::vector<AXValue> list;
    auto found = in.children.find(node.identity());
    if (found != in.children.end()) {
      for (auto& child : found->second) list.emplace_back(child);
    }
    return list;
  };
  // Built anew from the desktop's list, so the order is front to back. Windows marked as not
  // accessible are left out; minimized ones stay in.
  auto appWindows = [&](pid_t pid) {
    std::vector<AXValue> list;
    for (auto& w : in.windows) {
      if (w.pid == pid && w.accessible) list.emplace_back(makeHandle({SimulatedNode::Kind::window, pid, w.id, 0}));
    }
    return list;
  };

  switch (node.kind) {
    case SimulatedNode::Kind::systemWide: {
      if (attribute == AXName::role) return AXValue("AXSystemWide");
      if (attribute == AXName::focusedApplication) {
        if (in.front == 0) return std::unexpected(AXError::noValue);
        return AXValue(makeHandle({SimulatedNode::Kind::application, in.front, 0, 0}));
      }
      if (attribute == AXName::focusedElement) {
        // The system-wide focus is that of the frontmost process, so it moves when another app
        // comes to the front.
        auto found = in.focused.find(in.front);
        if (found == in.focused.end()) return std::unexpected(AXError::noValue);
        return AXValue(found->second);
      }
      return std::unexpected(AXError::attributeUnsupported);
    }
    case SimulatedNode::Kind::application: {
      if (attribute == AXName::role) return AXValue(std::string(AXName::applicationRole));
      if (attribute == AXName::title) {
        auto found = in.appTitles.find(node.pid);
        if (found == in.appTitles.end()) return std::unexpected(AXError::noValue);
        return AXValue(found->second);
      }
      if (attribute == AXName::windows) return AXValue(appWindows(node.pid));
      if (attribute == AXName::frontmost) return AXValue(in.front == node.pid);
      if (attribute == AXName::focusedElement) {
        auto found = in.focused.find(node.pid);
        if (found == in.focused.end()) return std::unexpected(AXError::noValue);
        return AXValue(found->second);
      }
      if (attribute == AXName::menuBar) {
        auto found = in.menuBars.find(node.pid);
        if (found == in.menuBars.end()) return std::unexpected(AXError::noValue);
        return AXValue(found->second);
      }
      // Focused and main window get the same answer: the app's frontmost window that is accessible
      // and not minimized. The spaces a window is on play no part.
      if (attribute == AXName::focusedWindow || attribute == AXName::mainWindow) {
        for (auto& w : in.windows) {
          if (w.pid == node.pid && w.accessible && !w.minimized) {
            return AXValue(makeHandle({SimulatedNode::Kind::window, node.pid, w.id, 0}));
          }
        }
        return std::unexpected(AXError::noValue);
      }
      if (attribute == AXName::children) {
        // Windows come first, then the elements that were added to the app without a parent.
        auto list = appWindows(node.pid);
        for (auto& child : childList()) list.push_back(child);
        return AXValue(std::move(list));
      }
      return std::unexpected(AXError::attributeUnsupported);
    }
    case SimulatedNode::Kind::window: {
      auto w = std::ranges::find(in.windows, node.window, &SimulatedWindow::id);
      // A window that was removed, or has become inaccessible, turns handles kept from earlier
      // into invalid elements.
      if (w == in.windows.end() || !w->accessible) return std::unexpected(AXError::invalidElement);
      if (attribute == AXName::role) return AXValue(std::string(AXName::windowRole));
      if (attribute == AXName::subrole) return AXValue(w->subrole);
      if (attribute == AXName::title) return AXValue(w->title);
      if (attribute == AXName::position) return AXValue(w->bounds.origin);
      if (attribute == AXName::size) return AXValue(w->bounds.size);
      if (attribute == AXName::minimized) return AXValue(w->minimized);
      if (attribute == AXName::parent) return AXValue(makeHandle({SimulatedNode::Kind::application, node.pid, 0, 0}));
      if (attribute == AXName::children) return AXValue(childList());
      return std::unexpected(AXError::attributeUnsupported);
    }
    case SimulatedNode::Kind::element: {
      auto found = in.elements.find(node.element);
      if (found == in.elements.end()) return std::unexpected(AXError::invalidElement);
      auto& content = found->second.content;
      // A set error hides a stored value of the same attribute, so a test can make an attribute
      // unreadable without removing it.
      if (auto error = content.attributeErrors.find(attribute); error != content.attributeErrors.end()) {
        return std::unexpected(error->second);
      }
      // Stored values come before the computed parent and children below, so a test can override
      // those two. An attribute such as the role has no default here and must be stored.
      if (auto value = content.attributes.find(attribute); value != content.attributes.end()) return value->second;
      if (attribute == AXName::parent) {
        // An element added without a parent reports its application as the parent, matching the
        // list it appears in.
        if (found->second.parent) return AXValue(*found->second.parent);
        return AXValue(makeHandle({SimulatedNode::Kind::application, node.pid, 0, 0}));
      }
      if (attribute == AXName::children) return AXValue(childList());
      return std::unexpected(AXError::attributeUnsupported);
    }
  }
  return std::unexpected(AXError::failure);
}

std::expected<AXValue, AXError> SimulatedAccessibility::copyAttributeValue(const AppElement& element,
                                                                           std::string_view attribute) {
  if (auto refused = refusal(element)) return std::unexpected(*refused);
  return read(element, attribute);
}

// The whole batch passes refusal() once and so counts as one request, however many attributes it
// names. Each attribute is read under its own lock, so another thread can change the desktop
// between two of them.
std::expected<std::vector<AXValue>, AXError> SimulatedAccessibility::copyAttributeValues(
    const AppElement& element, const std::vector<std::string>& attributes, bool stopOnError) {
  if (auto refused = refusal(element)) return std::unexpected(*refused);
  std::vector<AXValue> values;
  for (auto& attribute : attributes) {
    auto value = read(element, attribute);
    if (value) {
      values.push_back(*value);
    } else if (stopOnError) {
      // Values read so far are dropped: the caller gets the error alone.
      return std::unexpected(value.error());
    } else {
      // The error takes the value's place, which keeps results aligned with `attributes`: a title
      // followed by an unsupported name gives two entries, the second an ErrorValue.
      values.emplace_back(AXValue::ErrorValue{value.error()});
    }
  }
  return values;
}

std::expected<AXValue, AXError> SimulatedAccessibility::copyParameterizedAttributeValue(const AppElement& element,
                                                                                        std::string_view attribute,
                                                                                        const AXValue& parameter) {
  if (auto refused = refusal(element)) return std::unexpected(*refused);
  const SimulatedNode& node = *nodeOf(element);
  if (node.kind != SimulatedNode::Kind::element) return std::unexpected(AXError::parameterizedAttributeUnsupported);
  // The function is copied out under the lock and called after it is released, so an answer may
  // use the desktop itself, and it stays valid if the element changes meanwhile.
  std::function<std::expected<AXValue, AXError>(const AXValue&)> answer;
  {
    auto& in = desktop_.internals();
    std::lock_guard lock(in.mutex);
    auto found = in.elements.find(node.element);
    if (found == in.elements.end()) return std::unexpected(AXError::invalidElement);
    auto entry = found->second.content.parameterized.find(attribute);
    if (entry == found->second.content.parameterized.end()) {
      return std::unexpected(AXError::parameterizedAttributeUnsupported);
    }
    answer = entry->second;
  }
  return answer(parameter);
}

// What can be set depends on the kind: frontmost on an application, position, size and minimized
// on a window, and on a built element the attributes its content lists as settable.
AXError SimulatedAccessibility::setAttributeValue(const AppElement& element, std::string_view attribute,
                                                  const AXValue& value) {
  if (auto refused = refusal(element)) return *refused;
  const SimulatedNode& node = *nodeOf(element);
  auto& in = desktop_.internals();
  switch (node.kind) {
    case SimulatedNode::Kind::systemWide: return AXError::attributeUnsupported;
    case SimulatedNode::Kind::application: {
      if (attribute != AXName::frontmost) return AXError::attributeUnsupported;
      auto flag = value.get<bool>();
      if (flag == nullptr) return AXError::illegalArgument;
      // Called without the lock, since activate() takes it and may run a test's handler. Setting
      // false succeeds and changes nothing.
      if (*flag) desktop_.activate(node.pid);
      return AXError::success;
    }
    case SimulatedNode::Kind::window: {
      // Stays empty when the change was made, which value_or below turns into success. The
      // callback runs under the desktop's lock, so it touches just the window and `result`.
      std::optional<AXError> result;
      bool found = desktop_.updateWindow(node.window, [&](SimulatedWindow& w) {
        if (!w.accessible) {
          result = AXError::invalidElement;
        } else if (attribute == AXName::position) {
          auto point = value.get<Point>();
          if (point == nullptr) result = AXError::illegalArgument;
          else w.bounds.origin = *point;
        } else if (attribute == AXName::size) {
          auto size = value.get<Size>();
          // The value's type is checked before resizability, so a wrong type on a fixed-size
          // window reports illegalArgument.
          if (size == nullptr) result = AXError::illegalArgument;
          else if (!w.resizable) result = AXError::attributeUnsupported;
          else w.bounds.size = *size;
        } else if (attribute == AXName::minimized) {
          auto flag = value.get<bool>();
          if (flag == nullptr) result = AXError::illegalArgument;
          else w.minimized = *flag;
        } else {
          result = AXError::attributeUnsupported;
        }
      });
      // No window had the id, so the callback never ran and `result` says nothing.
      if (!found) return AXError::invalidElement;
      return result.value_or(AXError::success);
    }
    case SimulatedNode::Kind::element: {
      std::lock_guard lock(in.mutex);
      auto found = in.elements.find(node.element);
      if (found == in.elements.end()) return AXError::invalidElement;
      auto& content = found->second.content;
      if (!content.settable.contains(attribute)) return AXError::attributeUnsupported;
      // Any value type is accepted, and an attribute without a value so far gets one. An entry in
      // attributeErrors still wins when it is read back.
      content.attributes.insert_or_assign(std::string(attribute), value);
      return AXError::success;
    }
  }
  return AXError::failure;
}

// Raising a window really reorders the desktop, while an action on a built element just returns
// the code its content holds for it. Other combinations are unsupported.
AXError SimulatedAccessibility::performAction(const AppElement& element, std::string_view action) {
  if (auto refused = refusal(element)) return *refused;
  const SimulatedNode& node = *nodeOf(element);
  auto& in = desktop_.internals();
  AXError result = AXError::actionUnsupported;
  if (node.kind == SimulatedNode::Kind::window && action == AXName::raise) {
    auto window = desktop_.window(node.window);
    if (!window || !window->accessible) return AXError::invalidElement;
    desktop_.orderFront(node.window);
    result = AXError::success;
  } else if (node.kind == SimulatedNode::Kind::element) {
    std::lock_guard lock(in.mutex);
    auto found = in.elements.find(node.element);
    if (found == in.elements.end()) return AXError::invalidElement;
    auto code = found->second.content.actions.find(action);
    if (code != found->second.content.actions.end()) result = code->second;
  }
  // Only successes are counted, under the key that SimulatedDesktop::actionCount() rebuilds. The
  // lock of the element branch ended with its block, so it is taken afresh here.
  if (result == AXError::success) {
    std::lock_guard lock(in.mutex);
    ++in.actionCounts[node.identity() + "/" + std::string(action)];
  }
  return result;
}

// Stores the time for SimulatedDesktop::messagingTimeout() to report. It skips refusal(), so it
// works without trust and is not counted as a request; zero is accepted, negative times are not.
AXError SimulatedAccessibility::setMessagingTimeout(const AppElement& element, float seconds) {
  if (nodeOf(element) == nullptr || seconds < 0) return AXError::illegalArgument;
  auto& in = desktop_.internals();
  std::lock_guard lock(in.mutex);
  in.timeouts.insert_or_assign(element.node()->identity(), seconds);
  return AXError::success;
}

// Finds the topmost window under the point, then walks down its built elements. `application`
// needs only to be a valid handle: windows of all processes are searched, so the result can belong
// to another app. The call is not counted as a request.
std::expected<AppElement, AXError> SimulatedAccessibility::elementAtPosition(const AppElement& application, float x,
                                                                            float y) {
  if (nodeOf(application) == nullptr) return std::unexpected(AXError::illegalArgument);
  if (!desktop_.isTrusted()) return std::unexpected(AXError::apiDisabled);
  Point point{x, y};
  std::optional<SimulatedWindow> hit;
  for (auto& w : desktop_.windows()) {
    // The list runs front to back, so the first match is the topmost. Windows that are minimized
    // or on a hidden space are passed over by isOrderedIn(). `hit` is a copy because the list ends
    // with the loop.
    if (w.bounds.contains(point) && desktop_.isOrderedIn(w)) {
      hit = w;
      break;
    }
  }
  if (!hit) return std::unexpected(AXError::noValue);
  if (desktop_.isUnresponsive(hit->pid)) return std::unexpected(AXError::cannotComplete);
  // An inaccessible window still covers what lies behind it, so the answer is its app and not the
  // next window down.
  if (!hit->accessible) return this->application(hit->pid);
  // The deepest built element whose frame holds the point, else the window itself.
  AppElement current = makeHandle({SimulatedNode::Kind::window, hit->pid, hit->id, 0});
  auto& in = desktop_.internals();
  std::lock_guard lock(in.mutex);
  // Each round goes down one level and the walk ends where no child holds the point. With a group
  // at (10,10) sized 100×100 and in it a button at (20,20) sized 30×20, the point (25,25) gives
  // the button and (90,90) the group.
  for (bool descended = true; descended;) {
    descended = false;
    auto found = in.children.find(current.node()->identity());
    if (found == in.children.end()) break;
    for (auto& child : found->second) {
      auto element = in.elements.find(nodeOf(child)->element);
      if (element == in.elements.end()) continue;
      auto& attributes = element->second.content.attributes;
      auto position = attributes.find(AXName::position);
      auto size = attributes.find(AXName::size);
      // A child without a stored position and size cannot be hit, and neither can the elements
      // below it. Frames are compared with the point as they are, so they must be in desktop
      // coordinates and not relative to the parent.
      if (position == attributes.end() || size == attributes.end()) continue;
      auto p = position->second.get<Point>();
      auto s = size->second.get<Size>();
      if (p && s && Rect(*p, *s).contains(point)) {
        // The first matching child in the order of adding wins; its siblings are not tried, even
        // if nothing deeper matches.
        current = child;
        descended = true;
        break;
      }
    }
  }
  return current;
}

// Read from the handle alone, so it needs no trust, is not counted and works for an app that does
// not answer.
std::expected<pid_t, AXError> SimulatedAccessibility::processIdentifier(const AppElement& element) {
  const SimulatedNode* node = nodeOf(element);
  if (node == nullptr || node->kind == SimulatedNode::Kind::systemWide) return std::unexpected(AXError::illegalArgument);
  return node->pid;
}

std::expected<std::uint32_t, AXError> SimulatedAccessibility::windowID(const AppElement& element) {
  if (auto refused = refusal(element)) return std::unexpected(*refused);
  const SimulatedNode* node = nodeOf(element);
  if (node->kind != SimulatedNode::Kind::window) return std::unexpected(AXError::illegalArgument);
  // The handle keeps its id after the window is gone, so the desktop is asked whether it still
  // exists.
  if (!desktop_.window(node->window)) return std::unexpected(AXError::invalidElement);
  return node->window;
}

std::unique_ptr<AppAccessibility> AppAccessibility::makeSimulated() {
  // Works on the platform's shared desktop, so what tests set there shows up here. Only a
  // reference is kept: the desktop must outlive this object.
  return std::make_unique<SimulatedAccessibility>(SystemPlatform::get<SimulatedDesktop>());
}

}  // namespace platform
