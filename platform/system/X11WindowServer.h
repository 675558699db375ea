#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/system/WindowServer.h"
#include "platform/system/X11Desktop.h"

namespace platform {

// The window server of an X11 desktop. Windows are the window manager's clients (their ids are
// the client windows' ids), listed front to back from _NET_CLIENT_LIST_STACKING with their
// process (_NET_WM_PID), title, frame and a layer from their EWMH type and state. Spaces are
// the EWMH desktops, one set for the whole X screen, listed under the primary display: desktop
// n is Space n + 1, and a window on every desktop is on all of them. Captures go through the
// Composite extension, the cursor through XFixes.
class X11WindowServer final : public WindowServer {
 public:
  explicit X11WindowServer(X11Connection& connection);
  ~X11WindowServer() override;

  std::optional<std::vector<WindowInfo>> windowList(std::uint32_t options, WindowID relativeTo) override;
  std::optional<Image> displayImage(DisplayID display) override;
  std::int32_t hideCursor(DisplayID display) override;
  std::int32_t showCursor(DisplayID display) override;
  bool cursorIsVisible() override;
  std::int32_t mainConnectionID() override;
  std::int32_t setConnectionProperty(std::int32_t connection, std::int32_t target, const std::string& key,
                                     const PlistValue& value) override;
  std::optional<std::vector<ManagedDisplay>> copyManagedDisplaySpaces(std::int32_t connection) override;
  std::optional<std::vector<SpaceID>> copySpacesForWindows(std::int32_t connection, std::uint32_t mask,
                                                           const std::vector<WindowID>& windows) override;
  std::int32_t registerNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) override;
  std::int32_t removeNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) override;
  std::int32_t windowIsOrderedIn(std::int32_t connection, WindowID window, bool& orderedIn) override;
  std::optional<std::vector<Image>> captureWindowList(std::int32_t connection, const std::vector<WindowID>& windows,
                                                      std::uint32_t options) override;
  std::int32_t setGlobalHotKeyOperatingMode(std::int32_t connection, std::uint32_t mode) override;
  bool stepSpace(bool right) override;
  bool showSpace(SpaceID space) override;
  bool moveWindowToSpace(WindowID window, SpaceID space) override;

  // The layer the window list gives a client of these EWMH types and states.
  static int layerFor(const X11Desktop::Atoms& atoms, const std::vector<xcb_atom_t>& types,
                      const std::vector<xcb_atom_t>& states);

 private:
  void notify(std::uint32_t type);
  bool shows(xcb_window_t window, std::optional<std::uint32_t> current) const;

  std::shared_ptr<X11Desktop> desktop_;
  X11Subscription rootEvents_;
  std::uint64_t screensHandler_ = 0;
  std::mutex mutex_;
  std::vector<std::tuple<WindowServerNotifyProc, std::uint32_t, void*>> procs_;
  std::atomic<int> hidden_{0};
  // The desktop last asked for. The window manager switches a moment after being asked, so
  // steps that follow one another at once count from the desktop asked for, not the one shown.
  std::mutex switchMutex_;
  std::optional<std::uint32_t> askedDesktop_;
  std::chrono::steady_clock::time_point askedAt_{};
};

}  // namespace platform
