#pragma once

#include <xcb/xcb.h>

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Screens.h"

namespace platform {

// What the desktop-side system areas read and ask of other clients' windows through the window
// manager's EWMH and ICCCM properties and messages. It is made on the connection's loop thread
// (atoms and extensions are settled then); afterwards its calls are safe from any thread: they
// use xcb's own thread-safe requests and never the connection's caches. Coordinates are the
// platform's global top-left points (origin at the primary screen's top-left corner).
class X11Desktop final {
 public:
  explicit X11Desktop(X11Connection& connection);
  ~X11Desktop();
  // The one helper of a connection, shared by the areas that use it (made on first use).
  static std::shared_ptr<X11Desktop> shared(X11Connection& connection);
  // A stable identifier in UUID form for an output's name: X names outputs, not UUIDs.
  static std::string displayUUID(std::string_view outputName);
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  struct Atoms {
    xcb_atom_t clientList, clientListStacking, activeWindow, wmPid, wmName, visibleName, utf8String, wmState,
        netWmState, stateHidden, stateAbove, stateBelow, stateFullscreen, stateSticky, stateSkipTaskbar,
        windowType, typeNormal, typeDialog, typeDesktop, typeDock, typeToolbar, typeMenu, typeUtility, typeSplash,
        typeNotification, typePopupMenu, typeDropdownMenu, typeTooltip, currentDesktop, numberOfDesktops,
        wmDesktop, frameExtents, moveResizeWindow, restackWindow, closeWindow, wmChangeState, supportingWmCheck,
        wmClass;
  };

  X11Connection& connection() const { return connection_; }
  xcb_connection_t* xcb() const { return connection_.xcb(); }
  xcb_window_t root() const { return root_; }
  const Atoms& atoms() const { return atoms_; }
  bool hasComposite() const { return composite_; }
  bool hasXFixes() const { return xfixes_; }
  // The screens object itself, for the loop thread (it refreshes there).
  X11Screens& screens() { return *screens_; }
  // A copy of the screens as last read, for any thread.
  std::vector<X11Screen> screenList() const;

  // --- Properties ---
  std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
  std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
  std::optional<std::string> text(xcb_window_t window, xcb_atom_t property) const;

  // --- Windows of other clients ---
  // The managed windows front to back (_NET_CLIENT_LIST_STACKING; without a window manager the
  // root's mapped children).
  std::vector<xcb_window_t> clientsFrontToBack() const;
  bool isManaged() const;
  std::optional<xcb_window_t> activeWindow() const;
  std::optional<pid_t> pid(xcb_window_t window) const;
  std::optional<std::string> title(xcb_window_t window) const;
  std::vector<xcb_atom_t> states(xcb_window_t window) const;
  std::vector<xcb_atom_t> types(xcb_window_t window) const;
  // The desktop the window is on: 0xFFFFFFFF for every desktop; none when it says nothing.
  std::optional<std::uint32_t> desktop(xcb_window_t window) const;
  bool isMinimized(xcb_window_t window) const;
  bool isViewable(xcb_window_t window) const;
  bool exists(xcb_window_t window) const;
  // The window with its frame: its client area grown by the window manager's extents.
  std::optional<Rect> frame(xcb_window_t window) const;
  // The frame window the window manager put around a client (the root's child holding it).
  std::optional<xcb_window_t> topLevel(xcb_window_t window) const;
  // WM_CLASS: instance and class names.
  std::optional<std::pair<std::string, std::string>> windowClass(xcb_window_t window) const;

  // Everything the window list tells of a window, read for many windows in one pass: every
  // request is sent before the first answer is awaited, so a list of twenty windows costs one
  // round trip, not two hundred.
  struct WindowFacts {
    xcb_window_t window = 0;
    bool exists = false;
    std::optional<Rect> frame;
    std::optional<pid_t> pid;
    std::vector<xcb_atom_t> types, states;
    std::optional<std::string> title;
    std::optional<std::pair<std::string, std::string>> windowClass;
    std::optional<std::uint32_t> desktop;
    bool minimized = false;
    bool viewable = false;
  };
  std::vector<WindowFacts> describe(const std::vector<xcb_window_t>& windows) const;

  // --- Asking the window manager ---
  // Places the frame's top-left corner at `origin` and/or sizes the frame; false when the
  // window has gone.
  bool moveResize(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size);
  bool minimize(xcb_window_t window);
  // Brings a window forward, unminimizing it, and gives it the focus (as a pager asks).
  bool activate(xcb_window_t window);
  // Raises without giving focus.
  bool raise(xcb_window_t window);
  bool setDesktop(xcb_window_t window, std::uint32_t desktop);
  bool showDesktop(std::uint32_t desktop);
  std::uint32_t numberOfDesktops() const;
  std::optional<std::uint32_t> currentDesktop() const;

  // --- Pixels ---
  // The window's frame as it shows on screen (through Composite, so covered parts come out too);
  // none when it is not mapped or has gone.
  std::optional<Image> capture(xcb_window_t window);
  // A rectangle of the root window in global top-left points.
  std::optional<Image> captureRoot(const Rect& area) const;

  // --- Coordinates ---
  Rect toGlobal(const Rect& root) const;
  Rect toRoot(const Rect& global) const;
  Point toGlobal(Point root) const;
  Point toRoot(Point global) const;

  // Sends what is buffered and has events read while waiting dispatched on the loop.
  void flush() const;

  // Reply helper: the reply or none (an error is dropped; callers give the empty answer).
  template <typename Reply, typename Cookie>
  X11Reply<Reply> fetch(Cookie cookie, Reply* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) const {
    xcb_generic_error_t* error = nullptr;
    Reply* answer = get(xcb(), cookie, &error);
    std::free(error);
    afterWait();
    return X11Reply<Reply>(answer);
  }
  // Whether a checked request without reply succeeded.
  bool succeeded(xcb_void_cookie_t cookie) const;

 private:
  void afterWait() const;
  bool onLoopThread() const { return std::this_thread::get_id() == loopThread_; }
  void sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0,
                  std::uint32_t d3 = 0, std::uint32_t d4 = 0) const;
  // The window manager's frame around a window's client area (at `client` in root pixels):
  // left, right, top, bottom, from _NET_FRAME_EXTENTS, else from the frame it sits in.
  std::array<double, 4> decoration(xcb_window_t window, const Rect& client) const;
  std::array<double, 4> decorationFromParent(xcb_window_t window, const Rect& client) const;
  static Rect withDecoration(const Rect& client, const std::array<double, 4>& decoration);
  std::optional<Image> imageOf(xcb_drawable_t drawable, int x, int y, int width, int height, int depth) const;

  X11Connection& connection_;
  xcb_window_t root_ = 0;
  Atoms atoms_{};
  bool composite_ = false;
  bool xfixes_ = false;
  bool resources_ = false;
  std::atomic<bool> redirected_{false};
  std::unique_ptr<X11Screens> screens_;
  // The primary screen's root origin and scale, copied on the loop thread whenever the screens
  // change, so that other threads never read X11Screens while it refreshes.
  struct Primary {
    Point origin;
    double scale = 1;
  };
  Primary primary() const;
  void notePrimary();
  mutable std::mutex primaryMutex_;
  Primary primary_;
  // The size last asked for each window, for a move that follows it at once: the window
  // manager may not have applied the size yet, and a move carries a size (see moveResize).
  struct AskedSize {
    std::uint32_t width = 0, height = 0;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex askedSizesMutex_;
  std::unordered_map<xcb_window_t, AskedSize> askedSizes_;
  std::vector<X11Screen> screenCopy_;
  std::thread::id loopThread_;
  mutable std::atomic<bool> drainPosted_{false};
  std::shared_ptr<bool> alive_;
  RunLoop* loop_ = nullptr;
};

}  // namespace platform
