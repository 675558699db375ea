/*
 * Keeps the list of monitors with their scale, refresh rate and usable area, and converts between
 * X pixels and global coordinates, whose y axis points up from the primary screen's bottom left
 * corner. The constructor subscribes to RandR, the root window and the settings manager, then
 * read() builds the first list. Later handleEvent() picks the events that matter and calls
 * refresh(), which reads everything again and runs the handlers when the list differs. read() also
 * sets dpi_, primaryLeft_ and primaryBottom_, on which each conversion by toX() and toGlobal()
 * rests.
 */
#include "platform/x11/X11Screens.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Settings.h"

namespace platform {

namespace {

// Walks the resource text line by line and returns the first usable value of the key. A line whose
// value is no number, not finite or not positive is passed over and the search goes on.
std::optional<double> parseDpi(std::string_view resources) {
  while (!resources.empty()) {
    std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // The rest is cut off before the line is examined, so the `continue` below still moves
    // forward; a last line without a newline leaves it empty and ends the loop.
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    constexpr std::string_view key = "Xft.dpi:";
    if (!line.starts_with(key)) continue;
    // strtod needs a terminated string, which a view into the text is not. It skips leading blanks
    // itself, so "Xft.dpi:\t144" gives 144.
    std::string value(line.substr(key.size()));
    char* parsed = nullptr;
    double dpi = std::strtod(value.c_str(), &parsed);
    if (parsed != value.c_str() && std::isfinite(dpi) && dpi > 0) return dpi;
  }
  return std::nullopt;
}

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  double minX = std::max(a.minX(), b.minX());
  double minY = std::max(a.minY(), b.minY());
  double maxX = std::min(a.maxX(), b.maxX());
  double maxY = std::min(a.maxY(), b.maxY());
  // Rectangles that merely touch along an edge share no area and give none, so the result has a
  // positive size.
  if (maxX <= minX || maxY <= minY) return std::nullopt;
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace

// Rounds to quarter steps with 96 dpi as 1: 144 gives 1.5, and 110 gives 1.146, which becomes
// 1.25. The clamp lifts 72 dpi from 0.75 to 1, so the conversions do not divide by zero.
double X11Screens::scaleForDpi(double dpi) {
  double scale = std::round(dpi / 96.0 * 4.0) / 4.0;
  return std::clamp(scale, 1.0, 4.0);
}

X11Screens::X11Screens(X11Connection& connection) : connection_(connection) {
  xcb_window_t root = connection.root();
  if (auto randr = connection.extension(xcb_randr_id)) {
    auto version = connection.reply(xcb_randr_query_version(connection.xcb(), 1, 5), xcb_randr_query_version_reply);
    // Output and CRTC notifications came with RandR 1.2 and monitors with 1.5. A server between
    // the two still reports changes, but read() then uses the root window as one screen.
    if (version && ((*version)->major_version > 1 || (*version)->minor_version >= 2)) {
      randrFirstEvent_ = randr->firstEvent;
      randrMonitors_ = (*version)->major_version > 1 || (*version)->minor_version >= 5;
      xcb_randr_select_input(connection.xcb(), root,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
      randrSubscription_ = X11Subscription(
          connection, connection.onEvent(static_cast<std::uint8_t>(randrFirstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY),
                                         [this](const xcb_generic_event_t& event) { handleEvent(event); }));
      // Output and CRTC changes come as the second event type.
      randrNotifySubscription_ = X11Subscription(
          connection, connection.onEvent(static_cast<std::uint8_t>(randrFirstEvent_ + XCB_RANDR_NOTIFY),
                                         [this](const xcb_generic_event_t& event) { handleEvent(event); }));
    }
  }
  connection.selectInput(root, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  rootSubscription_ = X11Subscription(connection, connection.onWindow(root, [this](const xcb_generic_event_t& event) {
                                        handleEvent(event);
                                      }));
  connection.atoms().prefetch({"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "RESOURCE_MANAGER", "_XSETTINGS_SETTINGS", "MANAGER"});
  int number = 0;
  const std::string& display = connection.displayName();
  // Only a dot after the last colon starts a screen number: ":0.1" gives 1, while in "a.b:0" the
  // dot belongs to the host and the number stays 0.
  if (auto dot = display.rfind('.'); dot != std::string::npos && dot > display.rfind(':')) {
    number = std::atoi(display.c_str() + dot + 1);
  }
  settingsSelection_ = connection.atoms()("_XSETTINGS_S" + std::to_string(number));
  // The manager has to be known before the first read(), because readDpi() asks it before the
  // resource.
  findSettingsManager();
  screens_ = read();
}

// Reduces the two settings to one dpi, none when neither is usable, so that readDpi() can go on to
// the resource.
std::optional<double> X11Screens::dpiOfSettings(std::span<const std::uint8_t> bytes) {
  auto list = X11Settings::parse(bytes);
  if (!list) return std::nullopt;
  std::optional<double> dpi;
  // The setting counts in 1024ths of a dpi: 147456 gives 144.
  if (auto value = X11Settings::integer(*list, "Xft/DPI"); value && *value > 0) dpi = *value / 1024.0;
  if (auto factor = X11Settings::integer(*list, "Gdk/WindowScalingFactor"); factor && *factor >= 1 && *factor <= 4) {
    // The window factor sets a floor and is not multiplied in: factor 2 with 96 dpi gives 192, and
    // so a scale of 2, while 240 dpi with factor 2 stays 240.
    dpi = std::max(dpi.value_or(96), 96.0 * *factor);
  }
  return dpi;
}

// Starts from no manager, so each early return leaves settingsManager_ at XCB_NONE and the dpi
// comes from the resource until a manager announces itself.
void X11Screens::findSettingsManager() {
  settingsSubscription_ = X11Subscription();
  settingsManager_ = XCB_NONE;
  if (settingsSelection_ == XCB_ATOM_NONE) return;
  auto owner = connection_.reply(xcb_get_selection_owner(connection_.xcb(), settingsSelection_), xcb_get_selection_owner_reply);
  if (!owner || (*owner)->owner == XCB_NONE) return;
  settingsManager_ = (*owner)->owner;
  // Property changes tell of new settings, and structure events tell when the window is destroyed
  // and another owner must be looked for.
  connection_.selectInput(settingsManager_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  settingsSubscription_ = X11Subscription(connection_, connection_.onWindow(settingsManager_, [this](const xcb_generic_event_t& event) {
                                            handleEvent(event);
                                          }));
}

std::optional<double> X11Screens::settingsDpi() {
  if (settingsManager_ == XCB_NONE) return std::nullopt;
  xcb_atom_t property = connection_.atoms()("_XSETTINGS_SETTINGS");
  // The property's type is an atom of the same name as the property. The length counts units of
  // four bytes, so up to 256 KiB are read.
  auto reply = connection_.reply(xcb_get_property(connection_.xcb(), 0, settingsManager_, property, property, 0, 1u << 16),
                                 xcb_get_property_reply);
  if (!reply || (*reply)->format != 8) return std::nullopt;
  return dpiOfSettings({static_cast<const std::uint8_t*>(xcb_get_property_value(reply->get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply->get()))});
}

// Reads everything from the server anew. The order matters: the dpi gives the scale, the primary
// screen gives the origin, and toGlobal() needs both before the frames can be filled in at the
// end.
std::vector<X11Screen> X11Screens::read() {
  xcb_connection_t* c = connection_.xcb();
  xcb_window_t root = connection_.root();
  dpi_ = readDpi();
  double scale = scaleForDpi(dpi_);
  std::vector<X11Screen> result;

  if (randrMonitors_) {
    auto resources = connection_.reply(xcb_randr_get_screen_resources_current(c, root),
                                       xcb_randr_get_screen_resources_current_reply);
    auto monitors = connection_.reply(xcb_randr_get_monitors(c, root, 1), xcb_randr_get_monitors_reply);
    if (monitors) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors->get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& monitor = *it.data;
        // A monitor without area could hold no window and would only disturb the choice of the
        // primary screen.
        if (monitor.width == 0 || monitor.height == 0) continue;
        X11Screen screen;
        screen.id = monitor.name;
        screen.name = connection_.atoms().name(monitor.name);
        screen.primary = monitor.primary != 0;
        screen.xFrame = Rect(monitor.x, monitor.y, monitor.width, monitor.height);
        screen.backingScale = scale;
        // The refresh rate is that of the mode the monitor's first output shows.
        if (resources && xcb_randr_monitor_info_outputs_length(&monitor) > 0) {
          xcb_randr_output_t output = xcb_randr_monitor_info_outputs(&monitor)[0];
          auto info = connection_.reply(xcb_randr_get_output_info(c, output, (*resources)->config_timestamp),
                                        xcb_randr_get_output_info_reply);
          if (info && (*info)->crtc != XCB_NONE) {
            auto crtc = connection_.reply(xcb_randr_get_crtc_info(c, (*info)->crtc, (*resources)->config_timestamp),
                                          xcb_randr_get_crtc_info_reply);
            if (crtc) {
              const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources->get());
              int count = xcb_randr_get_screen_resources_current_modes_length(resources->get());
              for (int i = 0; i < count; ++i) {
                if (modes[i].id != (*crtc)->mode) continue;
                // Rate is the pixel clock over the pixels of a whole frame, blanking included:
                // 148500000 / (2200 * 1125) is 60 Hz. A zero total or clock leaves the rate at its
                // default.
                double total = static_cast<double>(modes[i].htotal) * modes[i].vtotal;
                if (total > 0 && modes[i].dot_clock > 0) screen.refreshRate = modes[i].dot_clock / total;
              }
            }
          }
        }
        result.push_back(std::move(screen));
      }
    }
  }
  // Also reached when the monitor request failed or each monitor was empty, so the list has at
  // least one entry and front() below is valid.
  if (result.empty()) {
    // No RandR monitors: the root window is the one screen.
    X11Screen screen;
    screen.primary = true;
    screen.backingScale = scale;
    screen.name = "root";
    auto geometry = connection_.reply(xcb_get_geometry(c, root), xcb_get_geometry_reply);
    if (geometry) {
      screen.xFrame = Rect(0, 0, (*geometry)->width, (*geometry)->height);
    } else {
      screen.xFrame = Rect(0, 0, connection_.screen().width_in_pixels, connection_.screen().height_in_pixels);
    }
    result.push_back(std::move(screen));
  }
  // The primary screen leads; without one the monitor at the root's origin (else the first) is it.
  auto primary = std::find_if(result.begin(), result.end(), [](const X11Screen& s) { return s.primary; });
  if (primary == result.end()) {
    primary = std::find_if(result.begin(), result.end(),
                           [](const X11Screen& s) { return s.xFrame.origin.x == 0 && s.xFrame.origin.y == 0; });
    if (primary == result.end()) primary = result.begin();
    // Marks the chosen screen, so callers find a primary one even when the server named none.
    primary->primary = true;
  }
  // Moves the primary screen to the front and keeps the order of the others: A, B, P, C becomes P,
  // A, B, C.
  std::rotate(result.begin(), primary, primary + 1);

  primaryLeft_ = result.front().xFrame.origin.x;
  primaryBottom_ = result.front().xFrame.maxY();
  std::optional<Rect> area = workArea();
  for (X11Screen& screen : result) {
    screen.frame = toGlobal(screen.xFrame);
    // The work area is one rectangle for the whole desktop, so each screen gets its own part of
    // it. A screen outside the area, or no area at all, counts as wholly visible.
    std::optional<Rect> visible = area ? intersection(*area, screen.xFrame) : std::nullopt;
    screen.visibleFrame = toGlobal(visible.value_or(screen.xFrame));
  }
  return result;
}

std::optional<Rect> X11Screens::workArea() {
  auto atom = connection_.atoms().existing("_NET_WORKAREA");
  if (!atom) return std::nullopt;
  xcb_connection_t* c = connection_.xcb();
  std::uint32_t desktop = 0;
  if (auto current = connection_.atoms().existing("_NET_CURRENT_DESKTOP")) {
    auto reply = connection_.reply(xcb_get_property(c, 0, connection_.root(), *current, XCB_ATOM_CARDINAL, 0, 1),
                                   xcb_get_property_reply);
    if (reply && (*reply)->format == 32 && xcb_get_property_value_length(reply->get()) >= 4) {
      desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply->get()));
    }
  }
  // The property lists four numbers for each desktop and the offset counts 32-bit units, so
  // desktop 2 starts at unit 8.
  auto reply = connection_.reply(xcb_get_property(c, 0, connection_.root(), *atom, XCB_ATOM_CARDINAL, desktop * 4, 4),
                                 xcb_get_property_reply);
  // Four values of four bytes make 16; a shorter reply does not hold a whole rectangle and must
  // not be read as one.
  if (!reply || (*reply)->format != 32 || xcb_get_property_value_length(reply->get()) < 16) {
    // A desktop past the list's end: the first desktop's area serves.
    if (desktop == 0) return std::nullopt;
    reply = connection_.reply(xcb_get_property(c, 0, connection_.root(), *atom, XCB_ATOM_CARDINAL, 0, 4), xcb_get_property_reply);
    if (!reply || (*reply)->format != 32 || xcb_get_property_value_length(reply->get()) < 16) return std::nullopt;
  }
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply->get()));
  // An area without width or height is treated as none, which leaves the screens' full frames
  // visible.
  if (values[2] == 0 || values[3] == 0) return std::nullopt;
  return Rect(values[0], values[1], values[2], values[3]);
}

// Tries the settings manager, then the Xft.dpi resource, and ends at 96, which scaleForDpi() turns
// into a scale of 1.
double X11Screens::readDpi() {
  // The settings manager speaks for the desktop, over the resource, as it does for GTK.
  if (auto dpi = settingsDpi()) return *dpi;
  xcb_atom_t atom = connection_.atoms()("RESOURCE_MANAGER");
  if (atom == XCB_ATOM_NONE) return 96;
  auto reply = connection_.reply(xcb_get_property(connection_.xcb(), 0, connection_.root(), atom, XCB_ATOM_STRING, 0, 1u << 16),
                                 xcb_get_property_reply);
  if (!reply || (*reply)->format != 8) return 96;
  std::string_view resources(static_cast<const char*>(xcb_get_property_value(reply->get())),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply->get())));
  return parseDpi(resources).value_or(96);
}

// One handler serves all the subscriptions. Events that cannot change the screens return early;
// the rest fall through to refresh().
void X11Screens::handleEvent(const xcb_generic_event_t& event) {
  // The top bit marks events sent by another client, as a manager's announcement is; left in, the
  // type would match none of the cases.
  std::uint8_t type = event.response_type & 0x7f;
  if (type == XCB_CLIENT_MESSAGE) {
    // A settings manager that starts announces itself to the root window.
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    // The message names the selection taken in its second value, so managers of other selections
    // or other screens are ignored.
    if (message.type != connection_.atoms()("MANAGER") || message.data.data32[1] != settingsSelection_) return;
    findSettingsManager();
  } else if (type == XCB_DESTROY_NOTIFY) {
    const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
    if (settingsManager_ == XCB_NONE || destroyed.window != settingsManager_) return;
    // Another manager may already own the selection; if not, the refresh below takes the dpi from
    // the resource.
    findSettingsManager();
  } else if (type == XCB_PROPERTY_NOTIFY) {
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    auto& atoms = connection_.atoms();
    // On the manager's window just the settings property counts; on the root window, the work
    // area, the current desktop and the resources do.
    if (notify.window == settingsManager_ && settingsManager_ != XCB_NONE) {
      if (notify.atom != atoms("_XSETTINGS_SETTINGS")) return;
    } else if (notify.atom != atoms("_NET_WORKAREA") && notify.atom != atoms("_NET_CURRENT_DESKTOP") &&
        notify.atom != atoms("RESOURCE_MANAGER")) {
      return;
    }
  } else if (type != XCB_CONFIGURE_NOTIFY && (randrFirstEvent_ == 0 || (type != randrFirstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY &&
                                                                       type != randrFirstEvent_ + XCB_RANDR_NOTIFY))) {
    return;
  }
  refresh();
}

// One change of the monitors can bring several events; comparing the lists keeps the handlers from
// running for those that bring nothing new. The new list is stored before they run, so they see
// it. Returns whether it changed.
bool X11Screens::refresh() {
  std::vector<X11Screen> fresh = read();
  if (fresh == screens_) return false;
  screens_ = std::move(fresh);
  // Handlers may add or remove handlers: call a copy.
  auto handlers = handlers_;
  for (auto& [id, handler] : handlers) {
    // A handler removed by an earlier one in this round is skipped, as what it refers to may be
    // gone. One added during the round waits for the next change.
    if (std::any_of(handlers_.begin(), handlers_.end(), [id](const auto& h) { return h.first == id; })) handler();
  }
  return true;
}

// Ids count up and are not reused after a removal, so an old id cannot remove a later handler.
X11Screens::HandlerId X11Screens::onChange(ChangeHandler handler) {
  HandlerId id = nextHandler_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void X11Screens::removeHandler(HandlerId id) {
  std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

std::optional<X11Screen> X11Screens::screenAt(Point global) const {
  for (const X11Screen& screen : screens_) {
    const Rect& f = screen.frame;
    // Left and lower edges belong to the screen, right and upper ones do not, so a point on the
    // border of two adjoining screens is found in one of them.
    if (global.x >= f.minX() && global.x < f.maxX() && global.y >= f.minY() && global.y < f.maxY()) return screen;
  }
  return std::nullopt;
}

// X measures down to a rectangle's top edge, so the global upper edge, y plus height, gives the X
// origin. With scale 2, left 1920 and bottom 1080, global (0, 490, 100, 50) becomes (1920, 0, 200,
// 100).
Rect X11Screens::toX(const Rect& global) const {
  double scale = scaleForDpi(dpi_);
  Rect g = global.standardized();
  return Rect(g.origin.x * scale + primaryLeft_, primaryBottom_ - (g.origin.y + g.size.height) * scale,
              g.size.width * scale, g.size.height * scale);
}

// The inverse of toX(): the X bottom edge becomes the global origin. The same numbers turn (1920,
// 0, 200, 100) back into (0, 490, 100, 50).
Rect X11Screens::toGlobal(const Rect& x) const {
  double scale = scaleForDpi(dpi_);
  Rect r = x.standardized();
  return Rect((r.origin.x - primaryLeft_) / scale, (primaryBottom_ - (r.origin.y + r.size.height)) / scale,
              r.size.width / scale, r.size.height / scale);
}

// A point has no height to allow for, so flipping y is enough: global (0, 0) is the primary
// screen's bottom left corner in X.
Point X11Screens::toX(Point global) const {
  double scale = scaleForDpi(dpi_);
  return {global.x * scale + primaryLeft_, primaryBottom_ - global.y * scale};
}

Point X11Screens::toGlobal(Point x) const {
  double scale = scaleForDpi(dpi_);
  return {(x.x - primaryLeft_) / scale, (primaryBottom_ - x.y) / scale};
}

}  // namespace platform
