#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/x11/X11Connection.h"

namespace platform {

// One screen of the X display, in the platform's global coordinates: points with the origin at
// the primary screen's bottom-left corner and y pointing up.
struct X11Screen {
  std::uint32_t id = 0;       // the RandR monitor's name atom; 0 for the whole root window
  std::string name;
  Rect frame;                 // global, bottom-left
  Rect visibleFrame;          // the frame less what the window manager reserves (_NET_WORKAREA)
  Rect xFrame;                // the same frame in X's root coordinates (top-left, y down)
  double refreshRate = 60;    // Hz; 60 when the server reports none
  double backingScale = 1;    // from the desktop's scale (XSETTINGS) or Xft.dpi (96 dpi is 1)
  bool primary = false;
  friend bool operator==(const X11Screen&, const X11Screen&) = default;
};

// The screens of the X display from RandR's monitors (the root window when RandR names none),
// primary first, kept current as outputs, the screen size, the work area or the display scale
// change. The scale is the one the desktop's settings manager publishes (XSETTINGS Xft/DPI and
// Gdk/WindowScalingFactor), as GTK programs follow it, else the Xft.dpi resource.
class X11Screens final {
 public:
  using ChangeHandler = std::function<void()>;
  using HandlerId = std::uint64_t;

  explicit X11Screens(X11Connection& connection);
  X11Screens(const X11Screens&) = delete;
  X11Screens& operator=(const X11Screens&) = delete;

  const std::vector<X11Screen>& screens() const { return screens_; }
  const X11Screen& primary() const { return screens_.front(); }
  // The screen holding a global point, if any.
  std::optional<X11Screen> screenAt(Point global) const;
  double dpi() const { return dpi_; }

  // Called after the screens were read anew and differ from before.
  HandlerId onChange(ChangeHandler handler);
  void removeHandler(HandlerId id);
  // Reads the screens again; answers whether they changed.
  bool refresh();

  // Between global bottom-left rectangles and points and X's top-left root coordinates.
  Rect toX(const Rect& global) const;
  Rect toGlobal(const Rect& x) const;
  Point toX(Point global) const;
  Point toGlobal(Point x) const;

  // The scale an Xft.dpi value asks for: 96 dpi is 1, rounded to quarters.
  static double scaleForDpi(double dpi);
  // The dpi an XSETTINGS list asks for: its Xft/DPI (in 1024ths), raised to its window scaling
  // factor's 96 dpi per step where that is larger (a desktop that scales windows and keeps text
  // at 96 dpi); none when the list says neither.
  static std::optional<double> dpiOfSettings(std::span<const std::uint8_t> settings);

 private:
  std::vector<X11Screen> read();
  std::optional<Rect> workArea();
  double readDpi();
  std::optional<double> settingsDpi();
  // The XSETTINGS manager's window, watched for its settings, found anew when one starts or ends.
  void findSettingsManager();
  void handleEvent(const xcb_generic_event_t& event);

  X11Connection& connection_;
  std::uint8_t randrFirstEvent_ = 0;
  bool randrMonitors_ = false;
  std::vector<X11Screen> screens_;
  double dpi_ = 96;
  double primaryBottom_ = 0;  // the primary screen's bottom edge in X coordinates
  double primaryLeft_ = 0;
  std::vector<std::pair<HandlerId, ChangeHandler>> handlers_;
  HandlerId nextHandler_ = 1;
  X11Subscription randrSubscription_;
  X11Subscription randrNotifySubscription_;
  X11Subscription rootSubscription_;
  xcb_atom_t settingsSelection_ = XCB_ATOM_NONE;
  xcb_window_t settingsManager_ = XCB_NONE;
  X11Subscription settingsSubscription_;
};

}  // namespace platform
