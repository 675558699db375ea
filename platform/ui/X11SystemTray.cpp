#include "platform/ui/X11SystemTray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuWindow.h"
#include "platform/ui/StatusNotifierHost.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Screens.h"

namespace platform {

namespace {

const Logger& trayLog() {
  static const Logger log("platform", "status-items");
  return log;
}

// _XEMBED_INFO's flag: the embedder maps the window as soon as it has it.
constexpr std::uint32_t xembedMapped = 1;

int screenNumber(X11Connection& connection) {
  int number = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.xcb())); it.rem; xcb_screen_next(&it), ++number) {
    if (it.data->root == connection.root()) return number;
  }
  return 0;
}

// The depth of a visual of the screen, 0 when the screen has no such visual.
std::uint8_t depthOf(const xcb_screen_t& screen, xcb_visualid_t visual) {
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == visual) return d.data->depth;
    }
  }
  return 0;
}

// What trays show where they name their icons: the tool tip, else the title or the image's
// description.
std::string nameOf(const StatusBarButton& button) {
  if (auto tip = button.toolTip()) return *tip;
  if (button.title().empty() && button.image()) return button.image()->accessibilityDescription;
  return button.title();
}

void setName(X11Connection& connection, xcb_window_t window, const std::string& name) {
  xcb_connection_t* c = connection.xcb();
  auto length = static_cast<std::uint32_t>(name.size());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, connection.atoms()("_NET_WM_NAME"),
                      connection.atoms()("UTF8_STRING"), 8, length, name.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, name.data());
}

// The size the icon asks for, as its least: trays that embed through a GTK socket size the
// item from these hints alone, and give an item without them a single pixel.
void setSizeHints(X11Connection& connection, xcb_window_t window, int width, int height) {
  constexpr std::uint32_t programSize = 1u << 3;
  constexpr std::uint32_t programMinimumSize = 1u << 4;
  constexpr std::uint32_t programBaseSize = 1u << 8;
  auto w = static_cast<std::uint32_t>(width);
  auto h = static_cast<std::uint32_t>(height);
  // flags, x, y, width, height, minimum, maximum, increments, aspects, base size, gravity
  std::uint32_t hints[18] = {programSize | programMinimumSize | programBaseSize, 0, 0, w, h, w, h, 0, 0, 0, 0,
                             0, 0, 0, 0, w, h, 0};
  xcb_change_property(connection.xcb(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

}  // namespace

struct X11SystemTray::Icon {
  StatusItem* item = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  int width = 0;
  int height = 0;
  bool argb = false;
  std::string name;
  X11Subscription events;
};

X11SystemTray::X11SystemTray(X11Connection& connection) : connection_(connection) {
  selection_ = connection_.atoms()("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber(connection_)));
  // A tray that starts later announces itself to every client with a MANAGER message on the root.
  connection_.selectInput(connection_.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  std::weak_ptr<bool> alive = alive_;
  rootSubscription_ = X11Subscription(connection_, connection_.onWindow(connection_.root(), [this, alive](const xcb_generic_event_t& event) {
    if (alive.expired() || (event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    if (message.format != 32 || message.type != connection_.atoms()("MANAGER") || message.data.data32[1] != selection_) return;
    adoptManager(message.data.data32[2]);
  }));
  findManager();
}

X11SystemTray::~X11SystemTray() {
  *alive_ = false;
  if (pointerHeld_) releasePointer();
  while (!icons_.empty()) undock(*icons_.back());
  if (colormap_) xcb_free_colormap(connection_.xcb(), colormap_);
  connection_.flush();
}

void X11SystemTray::installOnDesktop(X11Connection& connection, bool sessionBus) {
  // Both trays hear of every item; the XEmbed one docks them only while no StatusNotifier
  // tray answers, so that an item never shows twice on a desktop that has both.
  struct Both final : StatusBarHost {
    std::shared_ptr<StatusNotifierHost> notifier;
    std::shared_ptr<X11SystemTray> xembed;
    bool isAvailable() const override { return true; }
    void itemAdded(StatusItem& item) override {
      if (notifier) notifier->itemAdded(item);
      xembed->itemAdded(item);
    }
    void itemChanged(StatusItem& item) override {
      if (notifier) notifier->itemChanged(item);
      xembed->itemChanged(item);
    }
    void itemRemoved(StatusItem& item) override {
      if (notifier) notifier->itemRemoved(item);
      xembed->itemRemoved(item);
    }
  };
  auto both = std::make_shared<Both>();
  both->xembed = std::make_shared<X11SystemTray>(connection);
  if (sessionBus) {
    if (auto notifier = StatusNotifierHost::connect()) both->notifier = *notifier;
  }
  if (both->notifier) {
    std::weak_ptr<X11SystemTray> xembed = both->xembed;
    both->xembed->setEnabled(!both->notifier->watcherPresent());
    both->notifier->onWatcherChange = [xembed](bool present) {
      if (auto tray = xembed.lock()) tray->setEnabled(!present);
    };
  }
  if (!both->notifier || !both->notifier->watcherPresent()) {
    trayLog().log(LogLevel::info, both->xembed->manager() ? "Status items go to the X system tray"
                                                          : "No tray shows status items yet");
  }
  StatusBar::system().setHost(both);
}

std::optional<xcb_window_t> X11SystemTray::manager() const {
  return manager_ ? std::optional<xcb_window_t>(manager_) : std::nullopt;
}

std::optional<xcb_window_t> X11SystemTray::iconWindow(const StatusItem& item) const {
  Icon* icon = find(item);
  return icon ? std::optional<xcb_window_t>(icon->window) : std::nullopt;
}

X11SystemTray::Icon* X11SystemTray::find(const StatusItem& item) const {
  for (auto& icon : icons_) {
    if (icon->item == &item) return icon.get();
  }
  return nullptr;
}

bool X11SystemTray::wanted(const StatusItem& item) const {
  return enabled_ && manager_ && item.button() && item.isVisible();
}


void X11SystemTray::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled_) {
    while (!icons_.empty()) undock(*icons_.back());
    connection_.flush();
    return;
  }
  dockAll();
}

void X11SystemTray::findManager() {
  xcb_connection_t* c = connection_.xcb();
  auto owner = connection_.reply(xcb_get_selection_owner(c, selection_), xcb_get_selection_owner_reply);
  if (owner && (*owner)->owner != XCB_NONE) adoptManager((*owner)->owner);
}

void X11SystemTray::adoptManager(xcb_window_t manager) {
  if (manager == manager_ || manager == XCB_NONE) return;
  if (manager_) managerGone();
  xcb_connection_t* c = connection_.xcb();
  // Its end (DestroyNotify) and its colours (PropertyNotify) are followed from here on; a
  // window that went before we looked is no tray.
  connection_.selectInput(manager, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
  if (!connection_.reply(xcb_get_window_attributes(c, manager), xcb_get_window_attributes_reply)) return;
  manager_ = manager;
  std::weak_ptr<bool> alive = alive_;
  managerSubscription_ = X11Subscription(connection_, connection_.onWindow(manager, [this, alive, manager](const xcb_generic_event_t& event) {
    if (alive.expired() || manager != manager_) return;
    std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY) {
      managerGone();
      findManager();  // another tray may have taken the selection already
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (changed.atom != connection_.atoms()("_NET_SYSTEM_TRAY_COLORS")) return;
      readColours();
      for (auto& icon : icons_) draw(*icon);
      connection_.flush();
    }
  }));

  // The visual the tray asks its icons to use: with one of 32 bits, icons are drawn with their
  // own transparency; else they take the tray's background as theirs (parent-relative) and are
  // drawn over it.
  const xcb_screen_t& screen = connection_.screen();
  visual_ = screen.root_visual;
  depth_ = screen.root_depth;
  if (colormap_) xcb_free_colormap(c, colormap_);
  colormap_ = 0;
  xcb_atom_t visualAtom = connection_.atoms()("_NET_SYSTEM_TRAY_VISUAL");
  if (auto v = connection_.reply(xcb_get_property(c, 0, manager, visualAtom, XCB_ATOM_VISUALID, 0, 1), xcb_get_property_reply);
      v && (*v)->format == 32 && xcb_get_property_value_length(v->get()) >= 4) {
    xcb_visualid_t offered = *static_cast<const std::uint32_t*>(xcb_get_property_value(v->get()));
    if (depthOf(screen, offered) == 32) {
      visual_ = offered;
      depth_ = 32;
      colormap_ = connection_.generateId();
      xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, connection_.root(), visual_);
    }
  }
  readColours();
  dockAll();
}

void X11SystemTray::managerGone() {
  // Our windows were inside the tray: they go with it and come again in the next one.
  while (!icons_.empty()) undock(*icons_.back());
  manager_ = 0;
  managerSubscription_.reset();
  trayColour_.reset();
  connection_.flush();
}

void X11SystemTray::readColours() {
  trayColour_.reset();
  xcb_connection_t* c = connection_.xcb();
  xcb_atom_t atom = connection_.atoms()("_NET_SYSTEM_TRAY_COLORS");
  auto reply = connection_.reply(xcb_get_property(c, 0, manager_, atom, XCB_ATOM_CARDINAL, 0, 12), xcb_get_property_reply);
  // Foreground, error, warning and success, each as 16-bit red, green and blue: only the
  // foreground is ours to use.
  if (!reply || (*reply)->format != 32 || xcb_get_property_value_length(reply->get()) < 12) return;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply->get()));
  auto component = [](std::uint32_t v) { return std::min<std::uint32_t>(v, 65535) / 65535.0; };
  trayColour_ = Color::sRGB(component(values[0]), component(values[1]), component(values[2]), 1);
}

void X11SystemTray::dockAll() {
  for (StatusItem* item : std::vector<StatusItem*>(items_)) {
    if (wanted(*item) && !find(*item)) dock(*item);
  }
  connection_.flush();
}

void X11SystemTray::dock(StatusItem& item) {
  xcb_connection_t* c = connection_.xcb();
  auto icon = std::make_unique<Icon>();
  icon->item = &item;
  icon->argb = depth_ == 32;
  // The size asked for; the tray decides, and says so with a ConfigureNotify.
  double height = StatusBar::thickness;
  double width = item.length() == StatusBar::squareLength ? height
                 : item.length() >= 0                     ? item.length()
                                                          : item.button()->contentWidth(height);
  icon->width = std::max(1, static_cast<int>(std::ceil(width)));
  icon->height = static_cast<int>(height);
  icon->window = connection_.generateId();
  std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
                         XCB_EVENT_MASK_BUTTON_RELEASE;
  if (icon->argb) {
    std::uint32_t values[] = {0, 0, events, colormap_};
    xcb_create_window(c, 32, icon->window, connection_.root(), 0, 0, static_cast<std::uint16_t>(icon->width),
                      static_cast<std::uint16_t>(icon->height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
  } else {
    std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, icon->window, connection_.root(), 0, 0,
                      static_cast<std::uint16_t>(icon->width), static_cast<std::uint16_t>(icon->height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK,
                      values);
  }
  connection_.selectInput(icon->window, events);
  icon->gc = connection_.generateId();
  xcb_create_gc(c, icon->gc, icon->window, 0, nullptr);
  xcb_atom_t info = connection_.atoms()("_XEMBED_INFO");
  std::uint32_t xembed[] = {0, xembedMapped};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, icon->window, info, info, 32, 2, xembed);
  icon->name = nameOf(*item.button());
  setName(connection_, icon->window, icon->name);
  setSizeHints(connection_, icon->window, icon->width, icon->height);

  std::weak_ptr<bool> alive = alive_;
  Icon* raw = icon.get();
  icon->events = X11Subscription(connection_, connection_.onWindow(icon->window, [this, alive, raw](const xcb_generic_event_t& event) {
    if (!alive.expired()) handleIconEvent(*raw, event);
  }));

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = manager_;
  message.type = connection_.atoms()("_NET_SYSTEM_TRAY_OPCODE");
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = requestDock;
  message.data.data32[2] = icon->window;
  xcb_send_event(c, 0, manager_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  icons_.push_back(std::move(icon));
}

void X11SystemTray::undock(Icon& icon) {
  // Destroying the window is how an icon leaves the tray; the tray forgets it on DestroyNotify.
  icon.events.reset();
  xcb_free_gc(connection_.xcb(), icon.gc);
  xcb_destroy_window(connection_.xcb(), icon.window);
  std::erase_if(icons_, [&](const auto& i) { return i.get() == &icon; });
}

void X11SystemTray::handleIconEvent(Icon& icon, const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (configure.window != icon.window) return;
      if (configure.width == icon.width && configure.height == icon.height) return;
      icon.width = configure.width;
      icon.height = configure.height;
      draw(icon);
      connection_.flush();
      return;
    }
    case XCB_EXPOSE: {
      if (reinterpret_cast<const xcb_expose_event_t&>(event).count != 0) return;
      draw(icon);
      connection_.flush();
      return;
    }
    case XCB_BUTTON_RELEASE: {
      const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
      if (release.detail < 1 || release.detail > 3) return;  // the wheel does nothing here
      if (release.event_x < 0 || release.event_y < 0 || release.event_x >= icon.width || release.event_y >= icon.height) {
        return;  // released elsewhere: no click
      }
      // After this event: the item's action may remove the item, and with it this window.
      std::weak_ptr<bool> alive = alive_;
      StatusItem* item = icon.item;
      mainQueue().post([this, alive, item] {
        if (alive.expired()) return;
        if (Icon* still = find(*item)) clicked(*still);
      });
      return;
    }
    default:
      return;
  }
}

void X11SystemTray::draw(Icon& icon) {
  StatusBarButton* button = icon.item->button();
  if (!button || icon.width <= 0 || icon.height <= 0) return;
  xcb_connection_t* c = connection_.xcb();
  // Without transparency of our own, the tray's background, which the window shows after a
  // clear (it takes its parent's), is what the icon is drawn over: read first, as it decides the
  // ink where the tray names no colour.
  std::optional<X11Reply<xcb_get_image_reply_t>> under;
  if (!icon.argb) {
    xcb_clear_area(c, 0, icon.window, 0, 0, 0, 0);
    auto read = connection_.reply(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, icon.window, 0, 0,
                                                static_cast<std::uint16_t>(icon.width),
                                                static_cast<std::uint16_t>(icon.height), ~0u),
                                  xcb_get_image_reply);
    if (read && xcb_get_image_data_length(read->get()) == icon.width * icon.height * 4) under = std::move(*read);
  }
  // The tray's height is the bar's: the content keeps its proportions to it, at whatever
  // pixel size the tray gives its icons.
  double scale = icon.height / StatusBar::thickness;
  // A tray that fixes its items' size (square icons) may give less width than the content
  // needs: the content is then drawn smaller, whole, without the room at its ends, rather than
  // cut at the edge.
  double needed = button->contentWidth(StatusBar::thickness) - 2 * StatusBar::endPadding;
  if (double given = icon.width / scale; needed > given && needed > 0) scale *= given / needed;
  auto bitmap = BitmapContext::make(icon.width, icon.height, scale, Origin::bottomLeft);
  if (!bitmap) return;
  Rect whole{0, 0, icon.width / scale, icon.height / scale};
  if (trayColour_) {
    button->drawContent(bitmap->context(), whole, *trayColour_);
  } else if (under) {
    // The tray says nothing of its colours: the ink contrasts with what really is behind the
    // icon, not with the desktop's look, which many panels do not follow.
    const std::uint8_t* below = xcb_get_image_data(under->get());
    double sums[3] = {};
    std::size_t count = static_cast<std::size_t>(icon.width) * icon.height;
    for (std::size_t i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) sums[k] += below[i * 4 + static_cast<std::size_t>(k)];
    }
    Color background = Color::rgb255(sums[2] / count, sums[1] / count, sums[0] / count);
    button->drawContent(bitmap->context(), whole, StatusBar::inkOver(background, displayOptions().systemIsDark));
  } else {
    // Our own transparency over a tray that names no colour, whose pixels we cannot see under
    // it: a form that reads on any background.
    button->drawContentOutlined(bitmap->context(), whole);
  }
  auto image = bitmap->makeImage();
  if (!image) return;
  int width = std::min(icon.width, image->pixelWidth());
  int height = std::min(icon.height, image->pixelHeight());
  std::span<const std::uint8_t> source = image->bytes();
  int stride = image->bytesPerRow();

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&pixels[static_cast<std::size_t>(y) * width * 4], &source[static_cast<std::size_t>(y) * stride],
                static_cast<std::size_t>(width) * 4);
  }
  if (!icon.argb) {
    // Drawn over the background read above (or over black where it could not be read).
    const std::uint8_t* below = under ? xcb_get_image_data(under->get()) : nullptr;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        std::size_t j = (static_cast<std::size_t>(y) * icon.width + x) * 4;
        unsigned alpha = pixels[i + 3];
        for (std::size_t k = 0; k < 3; ++k) {
          unsigned back = below ? below[j + k] : 0;
          pixels[i + k] = static_cast<std::uint8_t>(pixels[i + k] + (back * (255 - alpha) + 127) / 255);
        }
        pixels[i + 3] = 255;
      }
    }
  }
  // In pieces no longer than the server takes in one request.
  std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::size_t maximum = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
  int rowsPerRequest = std::max<int>(1, static_cast<int>((maximum > 64 ? maximum - 64 : rowBytes) / rowBytes));
  for (int y = 0; y < height; y += rowsPerRequest) {
    int rows = std::min(rowsPerRequest, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, icon.window, icon.gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth_,
                  static_cast<std::uint32_t>(rowBytes * rows), &pixels[rowBytes * y]);
  }
}

void X11SystemTray::clicked(Icon& icon) {
  StatusItem& item = *icon.item;
  auto menu = item.menu();
  if (!menu) {
    item.click();
    return;
  }
  // The menu hangs from the icon's lower left corner (kept on the screen, so a tray at the
  // bottom has it rise above instead).
  xcb_connection_t* c = connection_.xcb();
  auto at = connection_.reply(xcb_translate_coordinates(c, icon.window, connection_.root(), 0,
                                                        static_cast<std::int16_t>(icon.height)),
                              xcb_translate_coordinates_reply);
  if (!at) return;
  Point corner{static_cast<double>((*at)->dst_x), static_cast<double>((*at)->dst_y)};
  Point global{corner.x, connection_.screen().height_in_pixels - corner.y};
  if (auto* x11 = dynamic_cast<X11DisplayServer*>(&Application::shared().displayServer())) {
    global = x11->xScreens().toGlobal(corner);
  }
  if (!menu->popUp(nullptr, global, nullptr)) return;
  holdPointerWhileOpen(*menu);
}

void X11SystemTray::holdPointerWhileOpen(Menu& menu) {
  // Opened from a window that is not one of the program's, the menu would hear of no press
  // outside it and stay open. The pointer is ours while it is open: over our windows it reports
  // as ever; a press anywhere else reaches the root window, and closes the menu as it would
  // close on the platform.
  xcb_connection_t* c = connection_.xcb();
  auto grab = connection_.reply(
      xcb_grab_pointer(c, 1, connection_.root(),
                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
      xcb_grab_pointer_reply);
  if (!grab || (*grab)->status != XCB_GRAB_STATUS_SUCCESS) return;
  pointerHeld_ = true;
  // Nor would it hear the keys, which go to the program the person was in: the keyboard is the
  // menu's while it is open, so that Escape, the arrows and Return act on it as on every other
  // menu of ours.
  holdKeyboard(3);
  std::weak_ptr<bool> alive = alive_;
  pointerSubscription_ = X11Subscription(connection_, connection_.onEvent(XCB_BUTTON_PRESS, [this, alive](const xcb_generic_event_t& event) {
    if (alive.expired()) return;
    const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
    if (press.event != connection_.root()) return;  // a press in one of our windows: the menu's own
    mainQueue().post([alive] {
      if (!alive.expired()) MenuTracker::shared().cancel();
    });
  }));
  // The grab ends with the menu, whatever closed it; the owner's own close handler still runs.
  auto previous = menu.onDidClose;
  menu.onDidClose = [this, alive, previous](Menu& closed) {
    auto before = previous;
    auto still = alive;
    X11SystemTray* self = this;
    closed.onDidClose = before;  // this handler ends here: only the locals above are used on
    if (!still.expired()) self->releasePointer();
    if (before) before(closed);
  };
}

void X11SystemTray::holdKeyboard(int attempts) {
  if (!pointerHeld_ || keyboardHeld_) return;
  auto* x11 = dynamic_cast<X11DisplayServer*>(&Application::shared().displayServer());
  auto windows = MenuTracker::shared().windows();
  std::optional<xcb_window_t> menu = x11 && !windows.empty() ? x11->xWindow(*windows.front()) : std::nullopt;
  if (!menu) return;
  xcb_connection_t* c = connection_.xcb();
  // Reported to the menu's window whichever window had the keyboard; the menu reads them there.
  auto grab = connection_.reply(xcb_grab_keyboard(c, 0, *menu, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                xcb_grab_keyboard_reply);
  if (grab && (*grab)->status == XCB_GRAB_STATUS_SUCCESS) {
    keyboardHeld_ = true;
    return;
  }
  // Not yet viewable, or another program holds the keyboard for a moment (the tray itself, as
  // the click ends): asked again shortly, while the menu is open.
  if (attempts <= 1) return;
  std::weak_ptr<bool> alive = alive_;
  mainQueue().after(std::chrono::milliseconds(50), [this, alive, attempts] {
    if (!alive.expired()) holdKeyboard(attempts - 1);
  });
}

void X11SystemTray::releasePointer() {
  if (!pointerHeld_) return;
  pointerHeld_ = false;
  pointerSubscription_.reset();
  xcb_ungrab_pointer(connection_.xcb(), XCB_CURRENT_TIME);
  if (keyboardHeld_) xcb_ungrab_keyboard(connection_.xcb(), XCB_CURRENT_TIME);
  keyboardHeld_ = false;
  connection_.flush();
}

void X11SystemTray::itemAdded(StatusItem& item) {
  items_.push_back(&item);
  if (wanted(item)) {
    dock(item);
    connection_.flush();
  }
}

void X11SystemTray::itemChanged(StatusItem& item) {
  Icon* icon = find(item);
  if (!wanted(item)) {
    if (icon) undock(*icon);
    connection_.flush();
    return;
  }
  if (!icon) {
    dock(item);
    connection_.flush();
    return;
  }
  if (std::string name = nameOf(*item.button()); name != icon->name) {
    icon->name = name;
    setName(connection_, icon->window, name);
  }
  draw(*icon);
  connection_.flush();
}

void X11SystemTray::itemRemoved(StatusItem& item) {
  std::erase(items_, &item);
  if (Icon* icon = find(item)) undock(*icon);
  connection_.flush();
}

}  // namespace platform
