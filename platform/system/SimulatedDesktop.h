#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system/AppAccessibility.h"
#include "platform/system/Displays.h"
#include "platform/system/WindowServer.h"

namespace platform {

class X11Connection;

// One window of another app on the simulated desktop.
struct SimulatedWindow {
  WindowID id = 0;  // 0 picks a fresh one
  pid_t pid = 0;
  int layer = WindowLayer::normal;
  Rect bounds{};  // global top-left coordinates
  std::string title{};
  std::string ownerName{};
  bool minimized = false;
  std::vector<SpaceID> spaces{};          // empty: on no Space (a window of every Space has them all)
  std::optional<bool> orderedIn{};        // none: shown when on a current Space and not minimized
  std::string subrole = "AXStandardWindow";
  bool accessible = true;               // whether its app lists it among its accessibility windows
  bool resizable = true;                // whether its size can be set
  std::optional<Image> image{};           // what a capture of it gives
  friend bool operator==(const SimulatedWindow&, const SimulatedWindow&) = default;
};

struct SimulatedDisplay {
  DisplayDescription description{};
  std::vector<ManagedSpace> spaces{};
  std::optional<SpaceID> currentSpace{};
  std::uint32_t gammaCapacity = 256;
  GammaChannels gamma{};  // empty: the identity ramp of gammaCapacity samples
  bool gammaFails = false;
};

// One element of an app's accessibility tree that a test builds (menus, toolbars, text
// fields): fixed attribute values or errors, the attributes that can be set, and actions.
struct SimulatedElementContent {
  std::map<std::string, AXValue, std::less<>> attributes{};
  std::map<std::string, AXError, std::less<>> attributeErrors{};  // reading these answers the error
  std::set<std::string, std::less<>> settable{};
  std::map<std::string, AXError, std::less<>> actions{};          // performing answers the code
  // Attributes that take a parameter: each answers from the parameter it is given.
  std::map<std::string, std::function<std::expected<AXValue, AXError>(const AXValue&)>, std::less<>> parameterized{};
};

// The desktop the simulated system areas share: other apps' windows front to back, the
// displays with their Spaces and gamma tables, the pointer and cursor, and the accessibility
// trees of apps. Tests populate it and drive it; the simulated WindowServer, Displays and
// AppAccessibility read and change it as the real ones read and change the X server.
class SimulatedDesktop final {
 public:
  SimulatedDesktop();
  ~SimulatedDesktop();

  // The process-wide default areas share this one (also an area, so tests can reach it).
  static std::unique_ptr<SimulatedDesktop> makeSimulated();
  static std::unique_ptr<SimulatedDesktop> makeReal(X11Connection& connection);

  // --- Windows, front to back ---
  WindowID addWindow(SimulatedWindow window);
  void removeWindow(WindowID id);
  std::optional<SimulatedWindow> window(WindowID id) const;
  std::vector<SimulatedWindow> windows() const;
  // Changes a window in place; false when it has gone.
  bool updateWindow(WindowID id, const std::function<void(SimulatedWindow&)>& change);
  void orderFront(WindowID id);
  // Whether the window shows: on a current Space of some display (or on no Space) and not
  // minimized, unless the test fixed the answer.
  bool isOrderedIn(const SimulatedWindow& window) const;

  // --- Displays and Spaces ---
  void addDisplay(SimulatedDisplay display);
  void removeDisplays();
  std::vector<SimulatedDisplay> displays() const;
  bool updateDisplay(DisplayID id, const std::function<void(SimulatedDisplay&)>& change);
  // Makes the Space current on its display and posts the Space notifications.
  bool showSpace(SpaceID space);
  std::set<SpaceID> currentSpaces() const;
  // Called (on the caller's thread) after a Space change or a display change, with the
  // notification type.
  using ChangeHandler = std::function<void(std::uint32_t type)>;
  std::uint64_t addChangeHandler(ChangeHandler handler);
  void removeChangeHandler(std::uint64_t token);
  void postChange(std::uint32_t type);

  // --- Pointer, cursor, captures ---
  void setCursorLocation(Point location);
  Point cursorLocation() const;
  // Hide and show calls balance; the cursor shows when every hide has been shown again.
  int cursorHideCount() const;
  void hideCursor();
  void showCursor();
  // Whether this process may hide the cursor while it is not in front (what the connection
  // property asks for); refused makes that property fail.
  void refuseBackgroundCursorHiding(bool refused);
  bool refusesBackgroundCursorHiding() const;
  void setDisplayImage(DisplayID display, Image image);
  std::optional<Image> displayImage(DisplayID display) const;

  // --- Accessibility ---
  void setTrusted(bool trusted);
  bool isTrusted() const;
  // Whether the trust check was asked to prompt.
  int trustPrompts() const;
  void notePrompt();
  // An app that never answers: every request about its elements gives cannotComplete.
  void setUnresponsive(pid_t pid, bool unresponsive);
  bool isUnresponsive(pid_t pid) const;
  // The app's name (its element's title) and whether it is in front.
  void setApplicationTitle(pid_t pid, std::string title);
  std::string applicationTitle(pid_t pid) const;
  void setFrontmostProcess(pid_t pid);
  pid_t frontmostProcess() const;
  // Activation of an app through accessibility (its frontmost attribute set to true) calls
  // this; by default it makes the app frontmost and orders its windows front.
  void setActivationHandler(std::function<void(pid_t)> handler);
  void activate(pid_t pid);
  // The default activation alone: the app in front with its windows, telling no one.
  void bringForward(pid_t pid);
  // Told after each default activation (the simulated workspace follows the front app so).
  std::uint64_t addActivationListener(std::function<void(pid_t)> listener);
  void removeActivationListener(std::uint64_t token);

  // An element of an app's tree; parent none hangs it below the app element. Its children are
  // the elements added with it as parent, in order.
  AppElement addElement(pid_t pid, std::optional<AppElement> parent, SimulatedElementContent content);
  // The app's menu bar (an element whose children are the menus), set once.
  void setMenuBar(pid_t pid, AppElement menuBar);
  // The element with the keyboard focus in an app (its and, for the front app, the system-wide
  // element's focused element); none clears it.
  void setFocusedElement(pid_t pid, std::optional<AppElement> element);
  // How often each action was performed on an element, and each request made about an app.
  int actionCount(const AppElement& element, std::string_view action) const;
  int requestCount(pid_t pid) const;
  void countRequest(pid_t pid);
  // The last messaging time-out set on an element (0 when none).
  float messagingTimeout(const AppElement& element) const;

  struct Internals;
  Internals& internals() const { return *internals_; }

 private:
  std::unique_ptr<Internals> internals_;
};

}  // namespace platform
