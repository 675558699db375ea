/*
 * Reads and controls other applications' windows through the accessibility interface. A window is
 * found from a screen point, by climbing from the element hit there, or from a process, by listing
 * its windows and matching window ids. Reads give nullopt when the value is missing or has another
 * type, while actions return the numeric accessibility error. Messaging timeouts are set on
 * elements before they are queried, because each query waits for another process.
 */
#include "window-engine/AccessibilityWindow.h"

#include "platform/system/SystemLibraries.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/WindowServerCalls.h"

namespace vrel {

using platform::AppAccessibility;
using platform::AppElement;
using platform::AXError;
namespace AXName = platform::AXName;

namespace {

AppAccessibility& ax() { return platform::SystemPlatform::get<AppAccessibility>(); }

// A hung app must not stall the calling thread for long.
constexpr float elementTimeout = 0.25F;
constexpr float systemWideTimeout = 0.05F;

// Callers get the plain error number, 0 for success.
std::int32_t code(AXError e) { return static_cast<std::int32_t>(e); }

// Window ids depend on a symbol looked up at run time. The methods that need ids ask here first
// and give up before messaging the application.
bool hasWindowIDCall() {
  return lookUpSymbol({"_AXUIElementGetWindow"},
                      WindowServerCalls::libraries().open(platform::SystemLibraries::accessibilityPath))
      .has_value();
}

std::optional<std::string> roleOf(const AppElement& element) {
  auto value = ax().copyAttributeValue(element, AXName::role);
  if (!value) return std::nullopt;
  if (const auto* s = value->get<std::string>()) return *s;
  return std::nullopt;
}

// A role that could not be read is an empty optional, which equals no string, so such an element
// does not count as a window.
bool isWindow(const AppElement& element) { return roleOf(element) == std::string(AXName::windowRole); }

std::optional<AppElement> elementAttribute(const AppElement& element, std::string_view attribute) {
  auto value = ax().copyAttributeValue(element, attribute);
  if (!value) return std::nullopt;
  // Refuses a null element as well as a value of another type, so callers can use the result
  // without checking it again.
  if (const auto* e = value->get<AppElement>(); e && *e) return *e;
  return std::nullopt;
}

}  // namespace

std::optional<Point> AccessibilityWindow::position() const {
  auto value = ax().copyAttributeValue(element, AXName::position);
  if (!value) return std::nullopt;
  if (const auto* p = value->get<Point>()) return *p;
  return std::nullopt;
}

std::optional<Size> AccessibilityWindow::size() const {
  auto value = ax().copyAttributeValue(element, AXName::size);
  if (!value) return std::nullopt;
  if (const auto* s = value->get<Size>()) return *s;
  return std::nullopt;
}

// Position and size come from two separate calls, so the frame is not a single snapshot of a
// moving window. If either is missing there is no frame.
std::optional<Rect> AccessibilityWindow::frame() const {
  auto p = position();
  if (!p) return std::nullopt;
  auto s = size();
  if (!s) return std::nullopt;
  return Rect{*p, *s};
}

std::int32_t AccessibilityWindow::setPosition(Point point) const {
  return code(ax().setAttributeValue(element, AXName::position, point));
}

std::int32_t AccessibilityWindow::setSize(Size s) const { return code(ax().setAttributeValue(element, AXName::size, s)); }

std::int32_t AccessibilityWindow::raise() const { return code(ax().performAction(element, AXName::raise)); }

std::int32_t AccessibilityWindow::activateApplication() const {
  auto pid = ax().processIdentifier(element);
  if (!pid) return genericFailure;
  return activate(*pid);
}

// The timeout has to be set before the write that brings the application to the front, since that
// write waits for the application. Its own result is ignored: the activation is tried either way.
std::int32_t AccessibilityWindow::activate(pid_t pid) {
  AppElement app = ax().application(pid);
  if (!app) return genericFailure;
  (void)ax().setMessagingTimeout(app, elementTimeout);
  return code(ax().setAttributeValue(app, AXName::frontmost, true));
}

// A state that cannot be read counts as not minimized.
bool AccessibilityWindow::isMinimized() const {
  auto value = ax().copyAttributeValue(element, AXName::minimized);
  if (!value) return false;
  const bool* b = value->get<bool>();
  return b != nullptr && *b;
}

std::int32_t AccessibilityWindow::unminimize() const {
  return code(ax().setAttributeValue(element, AXName::minimized, false));
}

std::optional<std::string> AccessibilityWindow::role() const { return roleOf(element); }

// Tries the cheapest route first: the element itself, then its two direct links to a window, then
// the chain of parents. Each candidate must have the window role, because a top level element can
// be something else, such as a sheet.
std::optional<AppElement> AccessibilityWindow::containingWindow(const AppElement& element) {
  if (isWindow(element)) return element;
  for (std::string_view attribute : {AXName::window, AXName::topLevelElement}) {
    if (auto candidate = elementAttribute(element, attribute); candidate && isWindow(*candidate)) return candidate;
  }
  AppElement current = element;
  // The limit ends the climb if the parents form a loop or a very deep chain; each step costs
  // calls to the other process.
  for (int step = 0; step < 25; ++step) {
    auto parent = elementAttribute(current, AXName::parent);
    if (!parent) return std::nullopt;
    if (isWindow(*parent)) return parent;
    current = *parent;
  }
  return std::nullopt;
}

std::optional<AccessibilityWindow> AccessibilityWindow::at(Point point) {
  // A static initializer runs once, even with several threads, so the system-wide timeout is in
  // place before the first hit test and is not set again.
  static const bool timeoutSet = [] {
    (void)ax().setMessagingTimeout(ax().systemWide(), systemWideTimeout);
    return true;
  }();
  (void)timeoutSet;
  auto hit = ax().elementAtPosition(ax().systemWide(), static_cast<float>(point.x), static_cast<float>(point.y));
  // The call can succeed and still hand back a null element, so both are checked.
  if (!hit || !*hit) return std::nullopt;
  auto window = containingWindow(*hit);
  if (!window) return std::nullopt;
  return AccessibilityWindow{*window};
}

// Nullopt means the list could not be read; an empty vector means the application has no windows.
std::optional<std::vector<AppElement>> AccessibilityWindow::windows(pid_t pid) {
  AppElement app = ax().application(pid);
  if (!app) return std::nullopt;
  (void)ax().setMessagingTimeout(app, elementTimeout);
  auto value = ax().copyAttributeValue(app, AXName::windows);
  if (!value) return std::nullopt;
  auto list = value->elements();
  if (!list) {
    // An empty list is a list, whatever its element type.
    if (const auto* v = value->get<std::vector<platform::AXValue>>(); v && v->empty()) return std::vector<AppElement>{};
    return std::nullopt;
  }
  // Later calls go to the window elements themselves, so each gets the timeout too.
  for (const auto& w : *list) (void)ax().setMessagingTimeout(w, elementTimeout);
  return list;
}

std::optional<AccessibilityWindow> AccessibilityWindow::window(std::uint32_t id, pid_t pid) {
  if (!hasWindowIDCall()) return std::nullopt;
  auto list = windows(pid);
  if (!list) return std::nullopt;
  for (const auto& w : *list) {
    // A window whose id cannot be read is passed over and the search goes on.
    if (auto wid = ax().windowID(w); wid && *wid == id) return AccessibilityWindow{w};
  }
  return std::nullopt;
}

// Only a missing id makes this fail. If the other attributes cannot be read, the id is returned
// with the rest left at their defaults.
std::optional<AccessibilityWindow::Facts> AccessibilityWindow::facts() const {
  if (!hasWindowIDCall()) return std::nullopt;
  auto id = ax().windowID(element);
  if (!id) return std::nullopt;
  Facts f;
  f.id = *id;
  // One call fetches all three values, in the order the indexes below rely on.
  auto values = ax().copyAttributeValues(
      element, {std::string(AXName::subrole), std::string(AXName::title), std::string(AXName::minimized)}, false);
  if (!values || values->size() < 3) return f;
  if (const auto* s = (*values)[0].get<std::string>()) f.subrole = *s;
  if (const auto* s = (*values)[1].get<std::string>()) f.title = *s;
  if (const auto* b = (*values)[2].get<bool>()) f.isMinimized = *b;
  return f;
}

std::optional<std::vector<AccessibilityWindow::Facts>> AccessibilityWindow::allFacts(pid_t pid) {
  if (!hasWindowIDCall()) return std::nullopt;
  auto list = windows(pid);
  if (!list) return std::nullopt;
  std::vector<Facts> result;
  for (const auto& w : *list) {
    // Windows without a readable id are left out, so the result can be shorter than the window
    // list.
    if (auto f = AccessibilityWindow{w}.facts()) result.push_back(std::move(*f));
  }
  return result;
}

}  // namespace vrel
