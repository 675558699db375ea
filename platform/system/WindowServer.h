#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace platform {

class X11Connection;

using WindowID = std::uint32_t;
using SpaceID = std::uint64_t;
using DisplayID = std::uint32_t;

// Which windows a window list holds.
namespace WindowListOption {
inline constexpr std::uint32_t all = 0;
inline constexpr std::uint32_t onScreenOnly = 1 << 0;
inline constexpr std::uint32_t onScreenAboveWindow = 1 << 1;
inline constexpr std::uint32_t onScreenBelowWindow = 1 << 2;
inline constexpr std::uint32_t includingWindow = 1 << 3;
inline constexpr std::uint32_t excludeDesktopElements = 1 << 4;
}  // namespace WindowListOption

// One window of the window list. Bounds are in global top-left coordinates (origin at the
// primary screen's top-left corner, y growing downwards). Layer 0 holds ordinary app windows;
// panels, docks and desktop elements have their own layers.
struct WindowInfo {
  WindowID number = 0;
  pid_t ownerPID = 0;
  int layer = 0;
  Rect bounds{};
  std::optional<std::string> name{};       // the title, when the window has one
  std::optional<std::string> ownerName{};  // the owning application's name
  bool isOnscreen = false;
  bool isMinimized = false;
  double alpha = 1;
  friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// Window layers, as the window list reports them.
namespace WindowLayer {
inline constexpr int desktop = -2147483623;
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int dock = 20;
inline constexpr int popUpMenu = 101;
inline constexpr int overlay = 102;
}  // namespace WindowLayer

// One Space (an EWMH desktop on X11) and one display's Spaces, as the Space layout call gives
// them. A display record with no current Space is a broken answer that callers drop.
struct ManagedSpace {
  SpaceID id = 0;
  int type = 0;  // 0 an ordinary desktop, 4 a full-screen app's Space
  friend bool operator==(const ManagedSpace&, const ManagedSpace&) = default;
};

struct ManagedDisplay {
  std::string identifier{};  // the display's UUID in its standard text form
  std::vector<ManagedSpace> spaces{};
  std::optional<SpaceID> currentSpace{};
  friend bool operator==(const ManagedDisplay&, const ManagedDisplay&) = default;
};

// The Space and display notification types, and the shape of a registered callback: a plain
// function, called on the thread that delivers the notification.
namespace SpaceNotification {
inline constexpr std::uint32_t spaceWillChange = 1325;
inline constexpr std::uint32_t spaceDidChange = 1326;
inline constexpr std::uint32_t spaceChangeDone = 1327;
inline constexpr std::uint32_t displaySpacesChanged = 1328;
inline constexpr std::uint32_t displayConfigurationChanged = 1401;
}  // namespace SpaceNotification
using WindowServerNotifyProc = void (*)(std::uint32_t type, void* data, std::size_t length, void* context);

// The window server: the list of every app's windows, their Spaces, captures of windows and
// screens, and the cursor. The calls mirror what the window engine looks up by name in
// SystemLibraries (callers check those first; a call that is missing there is not called).
// All calls are safe from any thread. Result codes are 0 for success.
class WindowServer {
 public:
  virtual ~WindowServer() = default;

  static std::unique_ptr<WindowServer> makeSimulated();
  static std::unique_ptr<WindowServer> makeReal(X11Connection& connection);

  // --- Public calls ---
  // The windows front to back; none when the server gives no answer. `relativeTo` is the
  // window the above/below options refer to (0 for none).
  virtual std::optional<std::vector<WindowInfo>> windowList(std::uint32_t options, WindowID relativeTo) = 0;
  // An image of the whole display as it shows now; none when it cannot be captured.
  virtual std::optional<Image> displayImage(DisplayID display) = 0;
  virtual std::int32_t hideCursor(DisplayID display) = 0;
  virtual std::int32_t showCursor(DisplayID display) = 0;
  // Whether the cursor shows now (the graphics library's visibility call).
  virtual bool cursorIsVisible() = 0;

  // --- Calls the engine looks up by name ---
  virtual std::int32_t mainConnectionID() = 0;
  // "SetsCursorInBackground" = true lets this process hide the cursor while another app is in
  // front; other keys are refused.
  virtual std::int32_t setConnectionProperty(std::int32_t connection, std::int32_t target, const std::string& key,
                                             const PlistValue& value) = 0;
  virtual std::optional<std::vector<ManagedDisplay>> copyManagedDisplaySpaces(std::int32_t connection) = 0;
  // The Spaces holding the windows (mask 7: every kind of Space); none when the server cannot say.
  virtual std::optional<std::vector<SpaceID>> copySpacesForWindows(std::int32_t connection, std::uint32_t mask,
                                                                   const std::vector<WindowID>& windows) = 0;
  virtual std::int32_t registerNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) = 0;
  virtual std::int32_t removeNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) = 0;
  // On result 0, `orderedIn` says whether the server shows the window on its Space.
  virtual std::int32_t windowIsOrderedIn(std::int32_t connection, WindowID window, bool& orderedIn) = 0;
  // Images of the windows, in order; none when nothing could be captured.
  virtual std::optional<std::vector<Image>> captureWindowList(std::int32_t connection,
                                                              const std::vector<WindowID>& windows,
                                                              std::uint32_t options) = 0;
  // The operating mode of the system's global hot keys: 1 holds back every other program's
  // global hot key, so that keys reach the focused window of this process; 0 gives them back.
  // Other modes are refused.
  virtual std::int32_t setGlobalHotKeyOperatingMode(std::int32_t connection, std::uint32_t mode) = 0;

  // --- The desktop's Space switching (what a Dock swipe or the Space shortcuts do) ---
  // One step of the active display's Spaces to the left or right (no wrapping); false at an end
  // or when there is nothing to switch.
  virtual bool stepSpace(bool right) = 0;
  // Shows the Space; false when it is unknown.
  virtual bool showSpace(SpaceID space) = 0;
  // Moves a window to another Space; false when either is unknown or the window has gone.
  virtual bool moveWindowToSpace(WindowID window, SpaceID space) = 0;
};

// A failed result code of the window server.
inline constexpr std::int32_t windowServerFailure = 1000;
inline constexpr std::int32_t windowServerIllegalArgument = 1001;
inline constexpr std::int32_t windowServerCannotComplete = 1004;

}  // namespace platform
