/*
 * Answers window server calls from a simulated desktop. Window, Space and display queries read the
 * desktop's state at each call, and changes to Spaces and the cursor are passed on to it. Desktop
 * changes come back through one change handler, which calls the notification procs registered for
 * that type. The server itself keeps only those procs and the global hot key mode.
 */
#include "platform/system/SimulatedWindowServer.h"

#include <algorithm>

#include "platform/system/SystemPlatform.h"

namespace platform {

namespace {

// What a window shows when a test gave it no picture: a flat grey of its size, so previews
// have something to scale.
std::optional<Image> plainImage(const Rect& bounds) {
  // Sizes below one are raised to one, so an empty window still gives a picture. A 200 by 100
  // window needs 200 * 100 * 4 = 80000 bytes, in rows of 800.
  int width = std::max(1, static_cast<int>(bounds.width()));
  int height = std::max(1, static_cast<int>(bounds.height()));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0x80);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  return Image::fromPixels(width, height, pixels, width * 4);
}

}  // namespace

SimulatedWindowServer::SimulatedWindowServer(SimulatedDesktop& desktop) : desktop_(desktop) {
  // The procs are copied under the lock and called without it, so a proc may register or remove
  // procs. Such a change takes effect from the next notification.
  changeToken_ = desktop_.addChangeHandler([this](std::uint32_t type) {
    std::vector<std::tuple<WindowServerNotifyProc, std::uint32_t, void*>> procs;
    {
      std::lock_guard lock(mutex_);
      procs = procs_;
    }
    for (auto& [proc, registered, context] : procs) {
      if (registered == type) proc(type, nullptr, 0, context);
    }
  });
}

// The handler uses this object, so the desktop must drop it before the server is gone.
SimulatedWindowServer::~SimulatedWindowServer() { desktop_.removeChangeHandler(changeToken_); }

std::optional<std::vector<WindowInfo>> SimulatedWindowServer::windowList(std::uint32_t options, WindowID relativeTo) {
  auto windows = desktop_.windows();
  // The list's size stands for "not found", as no window has that index.
  std::size_t relative = windows.size();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].id == relativeTo) relative = i;
  }
  bool above = (options & WindowListOption::onScreenAboveWindow) != 0;
  bool below = (options & WindowListOption::onScreenBelowWindow) != 0;
  // Above or below an unknown window there is nothing, which is an empty list and not a failure.
  if ((above || below) && relative == windows.size()) return std::vector<WindowInfo>{};
  std::vector<WindowInfo> list;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const SimulatedWindow& w = windows[i];
    bool shown = desktop_.isOrderedIn(w);
    // The above and below options also imply on-screen only, so windows that are not ordered in
    // are left out there too.
    if ((options & (WindowListOption::onScreenOnly | WindowListOption::onScreenAboveWindow |
                    WindowListOption::onScreenBelowWindow)) != 0 && !shown) {
      continue;
    }
    if ((options & WindowListOption::excludeDesktopElements) != 0 && w.layer == WindowLayer::desktop) continue;
    // Lower indexes are nearer the front. With windows A, B, C and B as the reference, above gives
    // A, below gives C, and includingWindow adds B to either.
    if (above && !(i < relative || (i == relative && (options & WindowListOption::includingWindow) != 0))) continue;
    if (below && !(i > relative || (i == relative && (options & WindowListOption::includingWindow) != 0))) continue;
    WindowInfo info;
    info.number = w.id;
    info.ownerPID = w.pid;
    info.layer = w.layer;
    info.bounds = w.bounds;
    // An empty title leaves the name unset, so callers can tell a window without a name.
    if (!w.title.empty()) info.name = w.title;
    if (!w.ownerName.empty()) info.ownerName = w.ownerName;
    info.isOnscreen = shown;
    info.isMinimized = w.minimized;
    list.push_back(std::move(info));
  }
  return list;
}

std::optional<Image> SimulatedWindowServer::displayImage(DisplayID display) {
  // A picture set by the test comes first, then a grey one of the display's size; an unknown
  // display gives nothing.
  if (auto image = desktop_.displayImage(display)) return image;
  for (auto& d : desktop_.displays()) {
    if (d.description.id == display) return plainImage(d.description.frame);
  }
  return std::nullopt;
}

std::int32_t SimulatedWindowServer::hideCursor(DisplayID) {
  desktop_.hideCursor();
  return 0;
}

std::int32_t SimulatedWindowServer::showCursor(DisplayID) {
  desktop_.showCursor();
  return 0;
}

bool SimulatedWindowServer::cursorIsVisible() { return desktop_.cursorHideCount() == 0; }

// A fixed number; setConnectionProperty and setGlobalHotKeyOperatingMode refuse any other
// connection, while the remaining calls ignore theirs.
std::int32_t SimulatedWindowServer::mainConnectionID() { return 0x5A1D; }

std::int32_t SimulatedWindowServer::setConnectionProperty(std::int32_t connection, std::int32_t target,
                                                          const std::string& key, const PlistValue& value) {
  if (connection != mainConnectionID() || target != mainConnectionID()) return windowServerIllegalArgument;
  // The value must be a boolean, but true and false are answered alike and neither is stored.
  if (key != "SetsCursorInBackground" || value.boolean() == nullptr) return windowServerIllegalArgument;
  return desktop_.refusesBackgroundCursorHiding() ? windowServerFailure : 0;
}

std::optional<std::vector<ManagedDisplay>> SimulatedWindowServer::copyManagedDisplaySpaces(std::int32_t) {
  std::vector<ManagedDisplay> result;
  for (auto& d : desktop_.displays()) result.push_back({d.description.uuid, d.spaces, d.currentSpace});
  return result;
}

std::optional<std::vector<SpaceID>> SimulatedWindowServer::copySpacesForWindows(std::int32_t, std::uint32_t,
                                                                                const std::vector<WindowID>& windows) {
  std::vector<SpaceID> result;
  for (WindowID id : windows) {
    auto w = desktop_.window(id);
    if (!w) continue;
    for (SpaceID space : w->spaces) {
      // Each Space is listed once, in the order first met: windows on {1, 2} and {2, 3} give 1, 2,
      // 3.
      if (std::ranges::find(result, space) == result.end()) result.push_back(space);
    }
  }
  return result;
}

std::int32_t SimulatedWindowServer::registerNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) {
  if (proc == nullptr) return windowServerIllegalArgument;
  std::lock_guard lock(mutex_);
  // The same proc, type and context can be registered twice and is then called twice;
  // removeNotifyProc takes out one entry per call.
  procs_.emplace_back(proc, type, context);
  return 0;
}

std::int32_t SimulatedWindowServer::removeNotifyProc(WindowServerNotifyProc proc, std::uint32_t type, void* context) {
  std::lock_guard lock(mutex_);
  auto found = std::ranges::find(procs_, std::make_tuple(proc, type, context));
  if (found == procs_.end()) return windowServerIllegalArgument;
  procs_.erase(found);
  return 0;
}

std::int32_t SimulatedWindowServer::windowIsOrderedIn(std::int32_t, WindowID window, bool& orderedIn) {
  auto w = desktop_.window(window);
  if (!w) return windowServerIllegalArgument;
  // Ordered in on its own Space, whether or not that Space shows now: only a minimized (or a
  // test's hidden) window is out.
  orderedIn = w->orderedIn.value_or(!w->minimized);
  return 0;
}

std::optional<std::vector<Image>> SimulatedWindowServer::captureWindowList(std::int32_t,
                                                                           const std::vector<WindowID>& windows,
                                                                           std::uint32_t) {
  std::vector<Image> images;
  for (WindowID id : windows) {
    auto w = desktop_.window(id);
    // Unknown windows are skipped, so the result can be shorter than the request and positions
    // need not match.
    if (!w) continue;
    if (w->image) images.push_back(*w->image);
    else if (auto plain = plainImage(w->bounds)) images.push_back(*plain);
  }
  if (images.empty()) return std::nullopt;
  return images;
}

bool SimulatedWindowServer::stepSpace(bool right) {
  auto displays = desktop_.displays();
  if (displays.empty()) return false;
  Point cursor = desktop_.cursorLocation();
  // The display under the cursor is the one that steps; the first display serves when the cursor
  // is on none.
  const SimulatedDisplay* active = &displays.front();
  for (auto& d : displays) {
    if (d.description.frame.contains(cursor)) {
      active = &d;
      break;
    }
  }
  if (!active->currentSpace) return false;
  auto at = std::ranges::find(active->spaces, *active->currentSpace, &ManagedSpace::id);
  if (at == active->spaces.end()) return false;
  auto index = static_cast<std::size_t>(at - active->spaces.begin());
  // Stepping stops at the ends. With Spaces 10, 20, 30 and 20 showing, right shows 30; from 30,
  // index 2 + 1 reaches the size 3 and the answer is false.
  if (right && index + 1 >= active->spaces.size()) return false;
  if (!right && index == 0) return false;
  return desktop_.showSpace(active->spaces[right ? index + 1 : index - 1].id);
}

bool SimulatedWindowServer::showSpace(SpaceID space) {
  for (auto& d : desktop_.displays()) {
    if (std::ranges::find(d.spaces, space, &ManagedSpace::id) != d.spaces.end()) {
      // The answer tells whether a display has this Space, not whether the desktop had to change.
      desktop_.showSpace(space);
      return true;
    }
  }
  return false;
}

bool SimulatedWindowServer::moveWindowToSpace(WindowID window, SpaceID space) {
  bool known = false;
  for (auto& d : desktop_.displays()) {
    if (std::ranges::find(d.spaces, space, &ManagedSpace::id) != d.spaces.end()) known = true;
  }
  if (!known) return false;
  // The window's whole list is replaced, so one that was on several Spaces ends up on this one
  // alone.
  return desktop_.updateWindow(window, [&](SimulatedWindow& w) { w.spaces = {space}; });
}

std::unique_ptr<WindowServer> WindowServer::makeSimulated() {
  return std::make_unique<SimulatedWindowServer>(SystemPlatform::get<SimulatedDesktop>());
}

std::int32_t SimulatedWindowServer::setGlobalHotKeyOperatingMode(std::int32_t connection, std::uint32_t mode) {
  // Refused calls are counted too.
  ++globalHotKeyModeCalls;
  if (connection != mainConnectionID() || mode > 1) return windowServerIllegalArgument;
  // The result is read once, so the stored mode and the returned status agree even if a test
  // changes it meanwhile.
  std::int32_t result = globalHotKeyModeResult;
  if (result == 0) hotKeyMode_ = mode;
  return result;
}

}  // namespace platform
