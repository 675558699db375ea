/*
 * Declares a window server that keeps no windows or Spaces of its own and works on a desktop it
 * refers to but does not own. Notification procs are guarded by a mutex, while the hot key mode
 * and its test controls are atomics that can be read and set without it.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/system/SimulatedDesktop.h"
#include "platform/system/WindowServer.h"

namespace platform {

// The window server over a simulated desktop: its windows, Spaces and cursor, with the Space
// notifications delivered to registered callbacks on the thread that changes the desktop.
class SimulatedWindowServer final : public WindowServer {
 public:
  // The desktop must outlive the server, whose destructor still calls it.
  explicit SimulatedWindowServer(SimulatedDesktop& desktop);
  ~SimulatedWindowServer() override;

  // relativeTo matters only with the above and below options.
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
  // The context is handed back to the proc as given and is not owned here, so it must stay valid
  // until the proc is removed.
  std::int32_t registerNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) override;
  std::int32_t removeNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) override;
  // orderedIn is written only when the result is 0.
  std::int32_t windowIsOrderedIn(std::int32_t connection, WindowID window, bool& orderedIn) override;
  std::optional<std::vector<Image>> captureWindowList(std::int32_t connection, const std::vector<WindowID>& windows,
                                                      std::uint32_t options) override;
  std::int32_t setGlobalHotKeyOperatingMode(std::int32_t connection, std::uint32_t mode) override;
  bool stepSpace(bool right) override;
  bool showSpace(SpaceID space) override;
  bool moveWindowToSpace(WindowID window, SpaceID space) override;

  // The mode last set (0 until then), and what the next calls answer: tests refuse with a
  // non-zero result.
  std::uint32_t globalHotKeyOperatingMode() const { return hotKeyMode_; }
  // Bad arguments are refused before this value is looked at.
  std::atomic<std::int32_t> globalHotKeyModeResult{0};
  std::atomic<int> globalHotKeyModeCalls{0};

 private:
  std::atomic<std::uint32_t> hotKeyMode_{0};
  SimulatedDesktop& desktop_;
  std::uint64_t changeToken_ = 0;
  // Guards procs_ only, and is not held while the procs run.
  std::mutex mutex_;
  std::vector<std::tuple<WindowServerNotifyProc, std::uint32_t, void*>> procs_;
};

}  // namespace platform
