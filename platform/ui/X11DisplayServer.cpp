#include "platform/ui/X11DisplayServer.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <cairo.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Appearance.h"
#include "platform/ui/X11TextInputContext.h"
#include "platform/foundation/Log.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Compose.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11Screens.h"

namespace platform {

namespace {

constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
                                     XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                     XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE |
                                     XCB_EVENT_MASK_VISIBILITY_CHANGE;

// Two presses of one button this close in time (ms) and place (px) make a double click.
constexpr xcb_timestamp_t kDoubleClickTime = 500;
constexpr int kDoubleClickDistance = 4;

// How far a touchpad's scroll of one increment (what the driver counts as one wheel notch)
// moves content, in points: about a line of text, as the finger's travel the driver counts for it.
constexpr double kPointsPerScrollIncrement = 15;

double fixed(xcb_input_fp3232_t value) { return value.integral + value.frac / 4294967296.0; }

// _NET_WM_STATE client messages.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;

struct PixelRect {
  int x = 0, y = 0, width = 1, height = 1;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

PixelRect pixels(const Rect& xRect) {
  PixelRect r;
  r.x = static_cast<int>(std::lround(xRect.minX()));
  r.y = static_cast<int>(std::lround(xRect.minY()));
  r.width = std::max(1, static_cast<int>(std::lround(xRect.width())));
  r.height = std::max(1, static_cast<int>(std::lround(xRect.height())));
  return r;
}

// The program's icon file: its bundle's, or that of the bundle it is a helper of
// ("<outer>.app/Contents/Helpers/<helper>.app").
std::filesystem::path programIcon() {
  std::filesystem::path bundle = Bundle::main().bundlePath();
  for (int level = 0; level < 2 && !bundle.empty(); ++level) {
    std::error_code error;
    std::filesystem::path icon = bundle / "Contents/Resources/AppIcon.png";
    if (std::filesystem::is_regular_file(icon, error)) return icon;
    bundle = bundle.parent_path().parent_path().parent_path();
    if (bundle.extension() != ".app") break;
  }
  return {};
}

// _NET_WM_ICON: for each size, width, height, then rows of non-premultiplied ARGB.
std::vector<std::uint32_t> iconProperty(const std::filesystem::path& file) {
  std::vector<std::uint32_t> result;
  if (file.empty()) return result;
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = Image::fromBytes(bytes);
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return result;
  for (int side : {16, 24, 32, 48, 64, 128}) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    double fit = std::min(static_cast<double>(side) / image->pixelWidth(), static_cast<double>(side) / image->pixelHeight());
    cairo_translate(cr, (side - image->pixelWidth() * fit) / 2, (side - image->pixelHeight() * fit) / 2);
    cairo_scale(cr, fit, fit);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    result.push_back(static_cast<std::uint32_t>(side));
    result.push_back(static_cast<std::uint32_t>(side));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
        std::uint32_t a = pixel >> 24;
        auto channel = [&](int shift) -> std::uint32_t {
          std::uint32_t c = (pixel >> shift) & 0xFF;
          return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
        };
        result.push_back(a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0));
      }
    }
    cairo_surface_destroy(surface);
  }
  return result;
}

}  // namespace

struct X11DisplayServer::Record {
  Window* window = nullptr;
  xcb_window_t id = 0;
  xcb_gcontext_t gc = 0;
  std::uint8_t depth = 24;
  bool overrideRedirect = false;
  bool shown = false;     // asked to be on screen
  bool mapped = false;    // the server says so
  bool viewable = false;  // mapped with every ancestor: it may take the focus
  bool wantsFocus = false;
  // When the program asked for the keyboard while the window was not yet on screen, in server
  // time (XCB_CURRENT_TIME until the server has said).
  xcb_timestamp_t focusAskedAt = XCB_CURRENT_TIME;
  // Askings whose time the server has not told yet: a window manager may map the window before
  // the server reads the asking, so the window can show before its time is known.
  unsigned asksUntold = 0;
  // Where the keyboard was before the window took it, to be handed back there when the window
  // lets it go while it stays on screen: asked of the server with the taking, read when needed.
  std::optional<xcb_get_input_focus_cookie_t> focusBeforeAsked;
  xcb_window_t focusBefore = XCB_NONE;
  PixelRect geometry;     // in root coordinates
  std::uint32_t lastConfigureSequence = 0;
  bool configured = false;
  std::optional<Image> lastFrame;
  // Without a compositor, a window that is not opaque is cut to its drawn pixels: its clear
  // margin would show black otherwise. The runs of each pixel row and the shape last set.
  bool cutsToPixels = false;
  std::vector<std::vector<std::pair<std::int16_t, std::int16_t>>> rowRuns;
  int runsWidth = 0;
  std::vector<xcb_rectangle_t> boundingShape;
  bool shaped = false;
  // The _GTK_FRAME_EXTENTS last said (left, right, top, bottom, in pixels).
  std::optional<std::array<std::uint32_t, 4>> frameExtents;
  std::vector<std::string> states;  // the EWMH states last asked for
  // The window manager marks the window as one asking for attention (it kept it from the front).
  bool demandsAttention = false;
  // Asked the window manager once, this showing, to bring it to the front.
  bool activationAsked = false;
  // Whether a person can see the window: the desktop has not minimised it (_NET_WM_STATE_HIDDEN)
  // and no other window covers it whole. What the window was told last.
  bool hidden = false;
  bool obscured = false;
  bool toldVisible = true;
  X11Subscription subscription;
};

X11DisplayServer::Presentation X11DisplayServer::presentationFor(const Window& window, bool framed) {
  Presentation p;
  unsigned style = window.styleMask();
  unsigned collection = window.collectionBehavior();
  int level = window.level();
  bool titled = (style & WindowStyle::titled) != 0;
  bool canKey = window.canBecomeKeyWindow();
  p.takesFocus = canKey;
  p.onAllDesktops = (collection & WindowCollection::canJoinAllSpaces) != 0;
  if (!titled && !canKey) {
    // Overlays, the cursor, tool tips and menus: the window manager has nothing to decide
    // about them, and they must never take the focus from the window the person types in.
    p.overrideRedirect = true;
    if (window.ignoresMouseEvents()) {
      p.type = "_NET_WM_WINDOW_TYPE_NOTIFICATION";
    } else if (level >= WindowLevel::popUpMenu) {
      p.type = "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    } else {
      p.type = "_NET_WM_WINDOW_TYPE_UTILITY";
    }
    return p;
  }
  if (window.sheetParent()) {
    // A sheet belongs to its window (WM_TRANSIENT_FOR) and is modal for it: a dialog that no
    // task bar or pager lists apart from the window.
    p.type = "_NET_WM_WINDOW_TYPE_DIALOG";
    p.states.push_back("_NET_WM_STATE_MODAL");
    if (level > WindowLevel::normal) p.states.push_back("_NET_WM_STATE_ABOVE");
    p.states.push_back("_NET_WM_STATE_SKIP_TASKBAR");
    p.states.push_back("_NET_WM_STATE_SKIP_PAGER");
    return p;
  }
  p.type = window.isPanel() || (style & WindowStyle::nonactivatingPanel) ? "_NET_WM_WINDOW_TYPE_UTILITY"
                                                                         : "_NET_WM_WINDOW_TYPE_NORMAL";
  // A window with a title bar and a close button takes the desktop's frame, as every other
  // program's window there does.
  p.decorated = framed && window.hasDesktopTitleBar();
  if (level > WindowLevel::normal) p.states.push_back("_NET_WM_STATE_ABOVE");
  if (p.onAllDesktops) p.states.push_back("_NET_WM_STATE_STICKY");
  if (window.isPanel() || level > WindowLevel::normal || (collection & WindowCollection::ignoresCycle) ||
      (style & WindowStyle::nonactivatingPanel)) {
    p.states.push_back("_NET_WM_STATE_SKIP_TASKBAR");
    p.states.push_back("_NET_WM_STATE_SKIP_PAGER");
  }
  return p;
}

std::expected<std::shared_ptr<X11DisplayServer>, X11Error> X11DisplayServer::create(X11Connection& connection, Options options) {
  std::shared_ptr<X11DisplayServer> server(new X11DisplayServer(connection, std::move(options)));
  auto keyboard = X11Keyboard::create(connection);
  if (!keyboard) return std::unexpected(keyboard.error());
  server->keyboard_ = std::move(*keyboard);
  // Text other programs type through key codes they lend for a stroke reaches our windows even
  // while the main thread is busy past the loan.
  (void)server->keyboard_->watchKeyLoans();
  server->compose_ = std::make_unique<X11Compose>(server->keyboard_->context());
  server->screens_ = std::make_unique<X11Screens>(connection);
  // Started by a program at the person's request: the identifier is this program's alone (its
  // own programs are not started by that request), and its time is when the person asked.
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id != nullptr && *id != '\0') {
    server->startupId_ = id;
    ::unsetenv("DESKTOP_STARTUP_ID");
    if (auto at = server->startupId_.rfind("_TIME"); at != std::string::npos) {
      const char* digits = server->startupId_.c_str() + at + 5;
      char* end = nullptr;
      unsigned long time = std::strtoul(digits, &end, 10);
      if (end != digits && *end == '\0' && time != 0 && time <= 0xFFFFFFFFul) {
        server->lastUserTime_ = static_cast<xcb_timestamp_t>(time);
      }
    }
  }
  server->icon_ = iconProperty(server->options_.iconFile.empty() ? programIcon()
                                                                 : std::filesystem::path(server->options_.iconFile));
  X11DisplayServer* self = server.get();
  server->textInput_ = std::make_shared<X11TextInputContext>(*server->compose_, [self](const Event& event) -> xkb_keysym_t {
    return self->dispatchingKey_ && event.keyCode == self->dispatchKeyCode_ ? self->dispatchKeysym_ : 0;
  });
  server->keyboard_->setModifiersHandler([self](std::uint64_t flags) { self->modifiersChanged(flags); });
  server->screensHandler_ = server->screens_->onChange([self] { self->screensChanged(); });
  // Light unless the desktop asks for dark.
  server->appearance_ = std::make_unique<X11Appearance>(
      connection,
      [](bool dark) {
        displayOptions().systemIsDark = dark;
        Application::shared().systemAppearanceDidChange();
      },
      server->options_.busAddress);
  displayOptions().systemIsDark = server->appearance_->isDark();
  displayOptions().mainScreenScale = server->screens_->primary().backingScale;
  displayOptions().hasMainScreen = true;

  // A 32-bit visual lets windows that are not opaque keep their alpha for a compositor.
  for (auto depths = xcb_screen_allowed_depths_iterator(&connection.screen()); depths.rem > 0; xcb_depth_next(&depths)) {
    if (depths.data->depth != 32) continue;
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        server->argbVisual_ = visuals.data->visual_id;
        break;
      }
    }
  }
  if (server->argbVisual_ != 0) {
    server->argbColormap_ = connection.generateId();
    xcb_create_colormap(connection.xcb(), XCB_COLORMAP_ALLOC_NONE, server->argbColormap_, connection.root(),
                        server->argbVisual_);
  }
  // A window manager owns the screen's WM_S selection while it runs.
  {
    int number = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.xcb())); it.rem; xcb_screen_next(&it), ++number) {
      if (it.data->root == connection.root()) break;
    }
    xcb_atom_t selection = connection.atoms()("WM_S" + std::to_string(number));
    auto owner = connection.reply(xcb_get_selection_owner(connection.xcb(), selection), xcb_get_selection_owner_reply);
    server->windowManagerFrames_ = owner && (*owner)->owner != XCB_NONE;
  }
  connection.atoms().prefetch({"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_NAME",
                               "UTF8_STRING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_DESKTOP",
                               "_MOTIF_WM_HINTS", "_NET_ACTIVE_WINDOW", "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                               "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_USER_TIME",
                               "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_MODAL",
                               "_NET_WM_CM_S0", "_KIVO_FOCUS_ASKED", "TOUCHPAD", "_NET_WM_STATE_DEMANDS_ATTENTION",
                               "_NET_STARTUP_ID"});
  server->startPointerInput();
  connection.flush();
  return server;
}

X11DisplayServer::X11DisplayServer(X11Connection& connection, Options options)
    : connection_(connection), options_(std::move(options)) {}

X11DisplayServer::~X11DisplayServer() {
  xcb_connection_t* c = connection_.xcb();
  for (auto& record : records_) {
    if (record->gc) xcb_free_gc(c, record->gc);
    xcb_destroy_window(c, record->id);
  }
  records_.clear();
  keeperSubscription_.reset();
  if (pointerKeeper_ != 0) xcb_destroy_window(c, pointerKeeper_);
  releaseSharedMemory();
  for (auto& [shape, id] : cursors_) xcb_free_cursor(c, id);
  if (cursorFont_) xcb_close_font(c, cursorFont_);
  if (argbColormap_) xcb_free_colormap(c, argbColormap_);
  if (screens_) screens_->removeHandler(screensHandler_);
  connection_.flush();
}

X11DisplayServer::Record* X11DisplayServer::find(const Window& window) const {
  for (auto& r : records_) {
    if (r->window == &window) return r.get();
  }
  return nullptr;
}

X11DisplayServer::Record* X11DisplayServer::find(xcb_window_t id) const {
  for (auto& r : records_) {
    if (r->id == id) return r.get();
  }
  return nullptr;
}

std::optional<xcb_window_t> X11DisplayServer::xWindow(const Window& window) const {
  if (auto* r = find(window)) return r->id;
  return std::nullopt;
}

void X11DisplayServer::attach(Window& window) {
  if (find(window)) return;
  auto record = std::make_unique<Record>();
  record->window = &window;
  Record& r = *record;
  records_.push_back(std::move(record));
  window.setBackingScaleFactor(screens_->primary().backingScale);
  createXWindow(r);
}

void X11DisplayServer::createXWindow(Record& r) {
  xcb_connection_t* c = connection_.xcb();
  Window& window = *r.window;
  Presentation presentation = presentationFor(window, windowManagerFrames_);
  r.overrideRedirect = presentation.overrideRedirect;
  r.geometry = pixels(screens_->toX(window.frame()));
  r.id = connection_.generateId();

  bool argb = !window.isOpaque() && argbVisual_ != 0;
  r.depth = argb ? 32 : connection_.screen().root_depth;
  xcb_create_window_value_list_t values{};
  std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_OVERRIDE_REDIRECT;
  values.background_pixmap = XCB_BACK_PIXMAP_NONE;
  values.border_pixel = 0;
  values.bit_gravity = XCB_GRAVITY_NORTH_WEST;
  values.override_redirect = presentation.overrideRedirect ? 1 : 0;
  if (argb) {
    mask |= XCB_CW_COLORMAP;
    values.colormap = argbColormap_;
  }
  xcb_create_window_aux(c, r.depth, r.id, connection_.root(), static_cast<std::int16_t>(r.geometry.x),
                        static_cast<std::int16_t>(r.geometry.y), static_cast<std::uint16_t>(r.geometry.width),
                        static_cast<std::uint16_t>(r.geometry.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        argb ? argbVisual_ : connection_.screen().root_visual, mask, &values);
  connection_.selectInput(r.id, kEventMask);
  selectPointerInput(r.id);
  r.gc = connection_.generateId();
  xcb_create_gc(c, r.gc, r.id, 0, nullptr);

  auto& atoms = connection_.atoms();
  // Who the window belongs to, as pagers, docks and session tools read it.
  std::string wmClass = options_.programName + '\0' + options_.programName + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
  auto pid = static_cast<std::uint32_t>(::getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(host)), host);
  }
  if (!icon_.empty() && !presentation.overrideRedirect) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(icon_.size()), icon_.data());
  }
  xcb_atom_t protocols[] = {atoms("WM_DELETE_WINDOW"), atoms("_NET_WM_PING")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 2, protocols);
  setTitle(window, window.title());
  applyStyle(r);
  applyInputShape(r);
  applyFrameExtents(r);

  X11DisplayServer* self = this;
  xcb_window_t id = r.id;
  r.subscription = X11Subscription(connection_, connection_.onWindow(id, [self, id](const xcb_generic_event_t& event) {
                                     if (Record* found = self->find(id)) self->handleEvent(*found, event);
                                   }));
  connection_.flush();
}

void X11DisplayServer::detach(Window& window) {
  cancelFrameRequest(window);
  auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r->window == &window; });
  if (it == records_.end()) return;
  Record& r = **it;
  bool hadKeyboard = focused_ == &r;
  if (hadKeyboard) focused_ = nullptr;
  if (hadKeyboard) releasePointerKeeper();
  xcb_connection_t* c = connection_.xcb();
  showBeneath(r);
  if (r.focusBeforeAsked) xcb_discard_reply(c, r.focusBeforeAsked->sequence);
  xcb_free_gc(c, r.gc);
  xcb_destroy_window(c, r.id);
  records_.erase(it);
  if (hadKeyboard) {
    // The keyboard leaves with the window, but a destroyed window hears nothing of it: where the
    // server has the focus now (asked after the destruction) decides whether the program is
    // still active, as a focus-out would have.
    keyboard_->forgetKeysDown();
    compose_->reset();
    noteActivation();
  }
  connection_.flush();
}

void X11DisplayServer::setFrame(Window& window, Rect frame) {
  Record* r = find(window);
  if (!r) return;
  (void)frame;  // the window holds the same frame; applyGeometry reads it
  applyGeometry(*r);
  connection_.flush();
}

void X11DisplayServer::applyGeometry(Record& r) {
  xcb_connection_t* c = connection_.xcb();
  Window& window = *r.window;
  PixelRect wanted = pixels(screens_->toX(window.frame()));
  // A window cut to its pixels that only gets shorter keeps its height: the cut hides the rows
  // below, and a later frame that grows back into them needs no resize. A resize costs the
  // window manager and the server milliseconds (a new backing for the window, its frame laid
  // out anew) before the window takes pixels again, which a person sees on every key that
  // changes the card's height.
  if (r.cutsToPixels && r.configured && wanted.x == r.geometry.x && wanted.y == r.geometry.y &&
      wanted.width == r.geometry.width && wanted.height <= r.geometry.height) {
    wanted.height = r.geometry.height;
  }
  // The window manager places windows where the program asks and keeps them at least as large
  // as the window's minimum.
  xcb_size_hints_t hints{};
  xcb_icccm_size_hints_set_position(&hints, 1, wanted.x, wanted.y);
  xcb_icccm_size_hints_set_size(&hints, 1, wanted.width, wanted.height);
  double scale = screens_->primary().backingScale;
  Size minimum = window.minSize();
  if (minimum.width > 0 || minimum.height > 0) {
    xcb_icccm_size_hints_set_min_size(&hints, static_cast<std::int32_t>(std::lround(minimum.width * scale)),
                                      static_cast<std::int32_t>(std::lround(minimum.height * scale)));
  }
  if (!(window.styleMask() & WindowStyle::resizable)) {
    xcb_icccm_size_hints_set_min_size(&hints, wanted.width, wanted.height);
    xcb_icccm_size_hints_set_max_size(&hints, wanted.width, wanted.height);
  }
  xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
  xcb_icccm_set_wm_normal_hints(c, r.id, &hints);
  if (wanted == r.geometry && r.configured) return;
  if (r.configured) keepPointer(r, wanted.x, wanted.y, wanted.width, wanted.height, r.boundingShape);
  r.geometry = wanted;
  r.configured = true;
  std::uint32_t values[] = {static_cast<std::uint32_t>(wanted.x), static_cast<std::uint32_t>(wanted.y),
                            static_cast<std::uint32_t>(wanted.width), static_cast<std::uint32_t>(wanted.height)};
  auto cookie = xcb_configure_window(c, r.id,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                         XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
  r.lastConfigureSequence = cookie.sequence;
}

std::string X11DisplayServer::desktopTitle(std::string_view title) const {
  const std::string& shown = options_.shownName.empty() ? options_.programName : options_.shownName;
  std::string_view product = std::string_view(shown).substr(0, shown.find(' '));
  if (title.empty()) return shown;
  if (title.find(product) != std::string_view::npos) return std::string(title);
  return std::string(title) + " \u2014 " + shown;
}

void X11DisplayServer::setTitle(Window& window, std::string_view given) {
  Record* r = find(window);
  if (!r) return;
  xcb_connection_t* c = connection_.xcb();
  auto& atoms = connection_.atoms();
  // Task bars, pagers and window lists show the title of a managed window: it names the
  // program. Windows the window manager never sees keep theirs.
  std::string title = r->overrideRedirect ? std::string(given) : desktopTitle(given);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->id, atoms("_NET_WM_NAME"), atoms("UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  // WM_NAME of type STRING is Latin-1: a title beyond ASCII is said there in UTF-8, with its type.
  bool ascii = std::ranges::all_of(title, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->id, XCB_ATOM_WM_NAME, ascii ? xcb_atom_t{XCB_ATOM_STRING} : atoms("UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  connection_.flush();
}

void X11DisplayServer::updateStyle(Window& window) {
  Record* r = find(window);
  if (!r) return;
  Presentation presentation = presentationFor(window, windowManagerFrames_);
  bool argb = !window.isOpaque() && argbVisual_ != 0;
  if (presentation.overrideRedirect != r->overrideRedirect || argb != (r->depth == 32)) {
    // Managed and unmanaged windows, or opaque and translucent ones, are different X windows:
    // make it anew and show it again where it was shown.
    bool shown = r->shown;
    bool wantsFocus = focused_ == r || r->wantsFocus;
    if (focused_ == r) focused_ = nullptr;
    xcb_free_gc(connection_.xcb(), r->gc);
    xcb_destroy_window(connection_.xcb(), r->id);
    *r = Record();
    r->window = &window;
    createXWindow(*r);
    if (shown) orderFront(window);
    if (wantsFocus) focus(*r);
    return;
  }
  applyStyle(*r);
  connection_.flush();
}

void X11DisplayServer::applyStyle(Record& r) {
  xcb_connection_t* c = connection_.xcb();
  auto& atoms = connection_.atoms();
  Window& window = *r.window;
  Presentation presentation = presentationFor(window, windowManagerFrames_);
  xcb_atom_t type = atoms(presentation.type);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  // A window with the desktop's frame has no title bar of its own; every other window draws
  // what it shows, as the headless rendering does.
  struct {
    std::uint32_t flags, functions, decorations;
    std::int32_t inputMode;
    std::uint32_t status;
  } motif{2, 0, presentation.decorated ? 1u : 0u, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_MOTIF_WM_HINTS"), atoms("_MOTIF_WM_HINTS"), 32, 5, &motif);
  xcb_icccm_wm_hints_t hints{};
  xcb_icccm_wm_hints_set_input(&hints, presentation.takesFocus ? 1 : 0);
  xcb_icccm_wm_hints_set_normal(&hints);
  xcb_icccm_set_wm_hints(c, r.id, &hints);
  // A sheet stays with its window: the window manager keeps it above that window, on its
  // desktop, and out of the task bar.
  Record* parent = window.sheetParent() ? find(*window.sheetParent()) : nullptr;
  if (parent) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &parent->id);
  } else {
    xcb_delete_property(c, r.id, XCB_ATOM_WM_TRANSIENT_FOR);
  }
  if (presentation.onAllDesktops) {
    std::uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &all);
  }
  applyStates(r, presentation);
  applyGeometry(r);
}

void X11DisplayServer::writeStates(Record& r, const Presentation& presentation) {
  // A window manager erases a window's states and desktop when the window is withdrawn
  // (unmapped): a window shown again says them again before it maps.
  xcb_connection_t* c = connection_.xcb();
  auto& atoms = connection_.atoms();
  std::vector<xcb_atom_t> list;
  for (const auto& name : presentation.states) list.push_back(atoms(name));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(list.size()), list.data());
  if (presentation.onAllDesktops) {
    std::uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &all);
  }
  r.states = presentation.states;
}

void X11DisplayServer::applyStates(Record& r, const Presentation& presentation) {
  xcb_connection_t* c = connection_.xcb();
  auto& atoms = connection_.atoms();
  if (!r.mapped) {
    // Before the window manager knows the window, the property itself says it.
    std::vector<xcb_atom_t> list;
    for (const auto& name : presentation.states) list.push_back(atoms(name));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.id, atoms("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(list.size()), list.data());
  } else {
    // Afterwards it is asked, one state at a time.
    auto send = [&](const std::string& name, std::uint32_t action) {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = r.id;
      message.type = atoms("_NET_WM_STATE");
      message.data.data32[0] = action;
      message.data.data32[1] = atoms(name);
      message.data.data32[3] = 1;  // from an application
      xcb_send_event(c, 0, connection_.root(),
                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                     reinterpret_cast<const char*>(&message));
    };
    for (const auto& name : r.states) {
      if (std::find(presentation.states.begin(), presentation.states.end(), name) == presentation.states.end()) {
        send(name, kStateRemove);
      }
    }
    for (const auto& name : presentation.states) {
      if (std::find(r.states.begin(), r.states.end(), name) == r.states.end()) send(name, kStateAdd);
    }
  }
  r.states = presentation.states;
}

void X11DisplayServer::setLevel(Window& window, int) {
  Record* r = find(window);
  if (!r) return;
  applyStates(*r, presentationFor(window, windowManagerFrames_));
  if (r->shown) restack(*r);
  connection_.flush();
}

void X11DisplayServer::orderFront(Window& window) {
  Record* r = find(window);
  if (!r) return;
  bool wasShown = r->shown;
  r->shown = true;
  // Whether a compositor blends our alpha is asked at each showing: one may have come or gone.
  // A server without a visual that keeps alpha shows the clear parts as black, with or without
  // one: there too the window is cut to what it draws.
  bool cuts = !window.isOpaque() && (r->depth != 32 || !compositorRuns());
  if (cuts != r->cutsToPixels) {
    r->cutsToPixels = cuts;
    r->rowRuns.clear();
    if (!cuts && r->shaped) {
      xcb_shape_mask(connection_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, r->id, 0, 0, XCB_NONE);
      r->shaped = false;
      r->boundingShape.clear();
      // Rows kept below a shorter card would show now that nothing cuts them away.
      applyGeometry(*r);
    }
  }
  r->activationAsked = false;
  if (!r->overrideRedirect) {
    if (window.showsToBecomeKey()) {
      // Shown at the person's asking to take the keyboard: the time of their last key or click
      // here (or the one this program was started with) tells a window manager that keeps new
      // windows from taking the keyboard that the person asked for it after using the window
      // they are in, so it comes up in front with the keyboard instead of behind that window.
      if (lastUserTime_ != XCB_CURRENT_TIME) {
        setUserTime(*r, lastUserTime_);
      } else {
        xcb_delete_property(connection_.xcb(), r->id, connection_.atoms()("_NET_WM_USER_TIME"));
      }
      if (!startupId_.empty()) {
        xcb_change_property(connection_.xcb(), XCB_PROP_MODE_REPLACE, r->id, connection_.atoms()("_NET_STARTUP_ID"),
                            connection_.atoms()("UTF8_STRING"), 8, static_cast<std::uint32_t>(startupId_.size()),
                            startupId_.data());
        startupId_.clear();
      }
    } else {
      // Mapped without a time of use, the window manager leaves the keyboard where it is (a
      // closing panel shown again to finish its card must not take the keyboard back from the
      // app it was handed to).
      setUserTime(*r, 0);
    }
    if (!wasShown) {
      // Its type, owner and states as they are now (a window may have become a sheet since it
      // was made), said again, since the window manager forgot them when it was last hidden.
      applyStyle(*r);
      writeStates(*r, presentationFor(window, windowManagerFrames_));
    }
  }
  xcb_map_window(connection_.xcb(), r->id);
  restack(*r);
  connection_.flush();
}

void X11DisplayServer::restack(Record& r) {
  // In front of every window of ours at its level or below, behind those above it.
  Record* above = nullptr;
  for (auto& other : records_) {
    if (other.get() == &r || !other->shown || !other->overrideRedirect || !r.overrideRedirect) continue;
    if (other->window->level() > r.window->level()) above = other.get();
  }
  if (above != nullptr) {
    std::uint32_t values[] = {above->id, XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection_.xcb(), r.id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  } else {
    std::uint32_t values[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection_.xcb(), r.id, XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
}

void X11DisplayServer::orderOut(Window& window) {
  Record* r = find(window);
  if (!r) return;
  showBeneath(*r);
  r->shown = false;
  r->wantsFocus = false;
  r->focusAskedAt = XCB_CURRENT_TIME;
  if (focused_ == r) releasePointerKeeper();
  xcb_unmap_window(connection_.xcb(), r->id);
  if (!r->overrideRedirect) {
    // A window shown and hidden at once (the panel's off-screen warm-up) may still wait for the
    // window manager to map it: the unmap then finds nothing to unmap, and the window manager
    // maps it afterwards. The withdrawal the window manager is told of as well ends that.
    // An event sent is always 32 bytes; an UnmapNotify fills the first 16.
    union {
      xcb_unmap_notify_event_t event;
      char bytes[32];
    } withdrawn{};
    withdrawn.event.response_type = XCB_UNMAP_NOTIFY;
    withdrawn.event.event = connection_.root();
    withdrawn.event.window = r->id;
    withdrawn.event.from_configure = 0;
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, withdrawn.bytes);
  }
  // Its last frame is the window's own pixels, which it lets go while hidden.
  r->lastFrame.reset();
  // Nothing of ours on screen: the shared pixels are given back until the next frame.
  if (std::ranges::none_of(records_, [](const auto& o) { return o->shown; })) releaseSharedMemory();
  connection_.flush();
}

void X11DisplayServer::showBeneath(Record& leaving) {
  // Our windows have no background for the server to paint, so the area a window leaves keeps
  // its last pixels until the windows below answer their expose, which waits for the main
  // loop; that loop may be busy with what the closing meant (a sheet's answer reloading its
  // page), and a window manager takes its frame down only after it has seen the window go. So
  // the leaving window shows, in its last moment, what our windows below it last drew: what it
  // leaves behind is theirs already. The expose still comes and they draw anew.
  // Whether the server has told us yet that a window is on screen does not matter: drawing
  // into one that is not is clipped away.
  if (!leaving.shown && !leaving.viewable) return;
  const PixelRect& area = leaving.geometry;
  // Back to front. A window of ours above the leaving one covers the very part it would paint,
  // and the server clips that away, so only those below show; the nearest of them last.
  const auto& frontFirst = Application::shared().orderedWindows();
  for (auto it = frontFirst.rbegin(); it != frontFirst.rend(); ++it) {
    Record* o = find(**it);
    if (!o || o == &leaving || !(o->shown || o->viewable) || !o->lastFrame) continue;
    int width = std::min(o->lastFrame->pixelWidth(), o->geometry.width);
    int height = std::min(o->lastFrame->pixelHeight(), o->geometry.height);
    // The overlap in the lower window's pixels, then where that lies in the leaving one.
    int x0 = std::clamp(area.x - o->geometry.x, 0, width);
    int y0 = std::clamp(area.y - o->geometry.y, 0, height);
    int x1 = std::clamp(area.x + area.width - o->geometry.x, 0, width);
    int y1 = std::clamp(area.y + area.height - o->geometry.y, 0, height);
    if (x1 <= x0 || y1 <= y0) continue;
    putPixels(leaving, *o->lastFrame, x0, y0, x1 - x0, y1 - y0, o->geometry.x + x0 - area.x, o->geometry.y + y0 - area.y);
  }
}

void X11DisplayServer::makeKey(Window& window) {
  Record* r = find(window);
  if (!r) return;
  focus(*r);
  connection_.flush();
}

void X11DisplayServer::handBackKeyboard(Window& window) {
  Record* r = find(window);
  if (!r) return;
  xcb_connection_t* c = connection_.xcb();
  // A keyboard still waited for is no longer wanted.
  r->wantsFocus = false;
  r->focusAskedAt = XCB_CURRENT_TIME;
  if (r->focusBeforeAsked) {
    auto before = connection_.reply(*r->focusBeforeAsked, xcb_get_input_focus_reply);
    r->focusBeforeAsked.reset();
    // Taken again while it had it, the window keeps the holder from before.
    if (before && (*before)->focus != r->id) r->focusBefore = (*before)->focus;
  }
  auto now = connection_.reply(xcb_get_input_focus(c), xcb_get_input_focus_reply);
  if (!now || (*now)->focus != r->id) return;
  // Back to that window, unless it went meanwhile; then to the desktop, whose window manager
  // gives it to the window it finds next.
  xcb_window_t target = r->focusBefore;
  Record* ours = find(target);
  if (target == XCB_NONE || target == r->id || (ours != nullptr && !ours->viewable)) target = XCB_INPUT_FOCUS_POINTER_ROOT;
  auto given = connection_.check(xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME));
  if (!given && target != XCB_INPUT_FOCUS_POINTER_ROOT) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
  }
  connection_.flush();
}

void X11DisplayServer::setUserTime(Record& r, xcb_timestamp_t time) {
  xcb_change_property(connection_.xcb(), XCB_PROP_MODE_REPLACE, r.id, connection_.atoms()("_NET_WM_USER_TIME"),
                      XCB_ATOM_CARDINAL, 32, 1, &time);
}

void X11DisplayServer::settleAttention(Record& r) {
  // A window manager that refused a window the front at its mapping marks it as asking for
  // attention, and it stays marked once the window has taken the keyboard. The person is typing
  // in it: it is asked to the front once this showing, as of the person's last key or click, and
  // the mark is taken off, so that nothing holds the keyboard behind another window or blinks
  // in a task list for a window already in use.
  if (!r.demandsAttention || focused_ != &r || r.overrideRedirect) return;
  xcb_connection_t* c = connection_.xcb();
  auto& atoms = connection_.atoms();
  auto send = [&](xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = r.id;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = d3;
    xcb_send_event(c, 0, connection_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
  };
  if (!r.activationAsked) {
    r.activationAsked = true;
    send(atoms("_NET_ACTIVE_WINDOW"), 1, lastUserTime_, 0, 0);  // from an application
  }
  send(atoms("_NET_WM_STATE"), 0, atoms("_NET_WM_STATE_DEMANDS_ATTENTION"), 0, 1);  // remove, from an application
  r.demandsAttention = false;
  connection_.flush();
}

void X11DisplayServer::keepPointer(Record& r, int left, int top, int width, int height,
                                   const std::vector<xcb_rectangle_t>& shape) {
  // Where the focus follows the mouse, a window that shrinks or is cut away from under a pointer
  // that stays put leaves it over the window below, and the window manager gives that window the
  // keyboard: the person typing on would type there. They did not move; a one-pixel window of
  // ours, shown under the pointer before the change, keeps the pointer with us until they move
  // or press it, which chooses what lies below.
  if (focused_ != &r || keeperShown_ || r.overrideRedirect || !r.viewable) return;
  xcb_connection_t* c = connection_.xcb();
  // Asked now: the crossings the server has sent may not have been read yet.
  auto pointer = connection_.reply(xcb_query_pointer(c, r.id), xcb_query_pointer_reply);
  if (!pointer || !(*pointer)->same_screen) return;
  // A window resized by a drag follows a pointer whose presses hold it already.
  constexpr std::uint16_t buttons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
  if (((*pointer)->mask & buttons) != 0) return;
  auto within = [](int x, int y, int w, int h, const std::vector<xcb_rectangle_t>& parts) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return parts.empty() || std::ranges::any_of(parts, [&](const xcb_rectangle_t& part) {
             return x >= part.x && y >= part.y && x < part.x + part.width && y < part.y + part.height;
           });
  };
  int x = (*pointer)->win_x;
  int y = (*pointer)->win_y;
  static const std::vector<xcb_rectangle_t> whole;
  if (!within(x, y, r.geometry.width, r.geometry.height, r.shaped ? r.boundingShape : whole)) return;
  if (within(x - (left - r.geometry.x), y - (top - r.geometry.y), width, height, shape)) return;
  if (pointerKeeper_ == 0) {
    pointerKeeper_ = connection_.generateId();
    std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_LEAVE_WINDOW};
    xcb_create_window(c, 0, pointerKeeper_, connection_.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    X11DisplayServer* self = this;
    auto moved = [self](const xcb_generic_event_t& event) {
      std::uint8_t type = event.response_type & 0x7f;
      if (type == XCB_MOTION_NOTIFY || type == XCB_LEAVE_NOTIFY || type == XCB_BUTTON_PRESS) {
        self->releasePointerKeeper();
      }
    };
    keeperSubscription_.emplace(connection_, connection_.onWindow(pointerKeeper_, moved));
  }
  std::uint32_t place[] = {static_cast<std::uint32_t>((*pointer)->root_x),
                           static_cast<std::uint32_t>((*pointer)->root_y), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, pointerKeeper_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE,
                       place);
  xcb_map_window(c, pointerKeeper_);
  keeperShown_ = true;
}

void X11DisplayServer::releasePointerKeeper() {
  if (!keeperShown_) return;
  keeperShown_ = false;
  xcb_unmap_window(connection_.xcb(), pointerKeeper_);
  connection_.flush();
}

void X11DisplayServer::focus(Record& r) {
  xcb_connection_t* c = connection_.xcb();
  if (!r.viewable) {
    // X gives the focus only to a window on screen: wait for it. A busy program may hear that
    // it is on screen long after the fact, when the person has gone on to another window; the
    // focus is then given as of the moment it was asked for, which the server refuses if the
    // keyboard has moved since. Touching a property of our own tells that moment in server time.
    if (!r.wantsFocus) {
      r.wantsFocus = true;
      r.focusAskedAt = XCB_CURRENT_TIME;
      ++r.asksUntold;
      xcb_change_property(c, XCB_PROP_MODE_APPEND, r.id, connection_.atoms()("_KIVO_FOCUS_ASKED"), XCB_ATOM_CARDINAL,
                          32, 0, nullptr);
    }
    return;
  }
  // On screen before the server told when the keyboard was asked for: given once it tells, as
  // of that moment, not now (the person may have gone to another window meanwhile).
  if (r.wantsFocus && r.asksUntold > 0) return;
  r.wantsFocus = false;
  // Asked before the taking, so the server answers where the keyboard was until then.
  if (r.focusBeforeAsked) xcb_discard_reply(c, r.focusBeforeAsked->sequence);
  r.focusBeforeAsked = xcb_get_input_focus(c);
  xcb_timestamp_t asked = std::exchange(r.focusAskedAt, XCB_CURRENT_TIME);
  bool given = false;
  if (asked != XCB_CURRENT_TIME) {
    // Given as of the moment it was asked for: if the keyboard has moved since, the server
    // refuses. When it went to another program's window, the person is there now: the window
    // shows without it, and the window manager is not asked to move it back either. Moved
    // between our own windows (one closing as this one opens) or back to the desktop, it is
    // still ours to take.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, r.id, asked);
    auto focus = connection_.reply(xcb_get_input_focus(c), xcb_get_input_focus_reply);
    xcb_window_t now = focus ? (*focus)->focus : XCB_NONE;
    given = now == r.id;
    bool elsewhere = now != r.id && now != XCB_NONE && now != XCB_INPUT_FOCUS_POINTER_ROOT &&
                     now != connection_.root() && find(now) == nullptr;
    if (elsewhere) {
      r.window->displayDidChangeKeyStatus(false);
      return;
    }
  }
  // The window's time of use is the later of the person's last key or click in our windows and
  // the asking (a hot key, which reaches another connection of ours, shows the panel): a window
  // of another program asking for the keyboard with an older time then does not take it.
  xcb_timestamp_t userTime = lastUserTime_;
  if (asked != XCB_CURRENT_TIME && (userTime == XCB_CURRENT_TIME || asked > userTime)) userTime = asked;
  if (!r.overrideRedirect) {
    if (userTime != XCB_CURRENT_TIME) {
      setUserTime(r, userTime);
    } else {
      // No key or click of ours yet (a hot key shows it): no time says more than a made-up one.
      xcb_delete_property(c, r.id, connection_.atoms()("_NET_WM_USER_TIME"));
    }
  }
  // Given already, the window manager learns of it from the server as it happens. Asking it as
  // well would be a request it may act on late, on a busy desktop after the keyboard has moved
  // on, taking it back.
  if (!r.overrideRedirect && !given) {
    // The window manager is told too, so that its own idea of the active window (and where
    // the focus goes when a window closes) agrees; a non-activating panel is no different on X,
    // where no application is active as a whole.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = r.id;
    message.type = connection_.atoms()("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 1;  // from an application
    message.data.data32[1] = userTime;
    xcb_send_event(c, 0, connection_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
  }
  // A non-activating panel still takes the keyboard: it is given the focus directly. Given as
  // of its asking already, it is not given again as of now, which would refuse the keyboard to
  // a window asked for since whose program has yet to hear that it shows.
  if (!given) xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, r.id, XCB_CURRENT_TIME);
}

void X11DisplayServer::noteActivation() {
  // The program is active while one of its windows has the keyboard. When one loses it, the
  // server says where it went: to another of ours (a focus-in follows) or elsewhere.
  bool active = focused_ != nullptr;
  if (!active) {
    auto focus = connection_.reply(xcb_get_input_focus(connection_.xcb()), xcb_get_input_focus_reply);
    active = focus && find((*focus)->focus) != nullptr;
  }
  Application::shared().displayDidChangeActivation(active);
}

void X11DisplayServer::setIgnoresMouseEvents(Window& window, bool) {
  Record* r = find(window);
  if (!r) return;
  applyInputShape(*r);
  connection_.flush();
}

void X11DisplayServer::setShadowMargins(Window& window) {
  Record* r = find(window);
  if (!r) return;
  applyFrameExtents(*r);
  connection_.flush();
}

void X11DisplayServer::applyFrameExtents(Record& r) {
  // A compositor draws its shadow around a window's whole rectangle: around a rounded card or
  // menu in a window with clear room that is a second, square shadow. Told the room that holds
  // only the window's own shadow (none, for a menu), compositors leave such a window to draw its
  // own look, as they do for the desktop's programs that draw their frames and shadows
  // themselves. A cut to a bounding shape would not do: the compositor still shadows the whole
  // rectangle, and darkens what the cut lets through.
  if (r.depth != 32) return;
  double scale = screens_->primary().backingScale;
  const EdgeInsets& margins = r.window->shadowMargins();
  auto pixels = [scale](double points) { return static_cast<std::uint32_t>(std::max(0L, std::lround(points * scale))); };
  std::array<std::uint32_t, 4> extents{pixels(margins.left), pixels(margins.right), pixels(margins.top), pixels(margins.bottom)};
  if (r.frameExtents == extents) return;
  xcb_change_property(connection_.xcb(), XCB_PROP_MODE_REPLACE, r.id, connection_.atoms()("_GTK_FRAME_EXTENTS"),
                      XCB_ATOM_CARDINAL, 32, 4, extents.data());
  r.frameExtents = extents;
}

void X11DisplayServer::applyInputShape(Record& r) {
  // An empty input shape lets every click fall through to the window below; none restores the
  // window's whole area.
  if (r.window->ignoresMouseEvents()) {
    xcb_shape_rectangles(connection_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, r.id, 0, 0,
                         0, nullptr);
  } else {
    xcb_shape_mask(connection_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, r.id, 0, 0, XCB_NONE);
  }
}

xcb_cursor_t X11DisplayServer::cursor(CursorShape shape) {
  for (auto& [s, id] : cursors_) {
    if (s == shape) return id;
  }
  xcb_connection_t* c = connection_.xcb();
  if (cursorFont_ == 0) {
    cursorFont_ = connection_.generateId();
    xcb_open_font(c, cursorFont_, 6, "cursor");
  }
  // Glyphs of the core cursor font.
  std::uint16_t glyph = 68;  // left_ptr
  switch (shape) {
    case CursorShape::arrow: glyph = 68; break;
    case CursorShape::iBeam: glyph = 152; break;              // xterm
    case CursorShape::pointingHand: glyph = 60; break;        // hand2
    case CursorShape::openHand: glyph = 58; break;            // hand1
    case CursorShape::closedHand: glyph = 52; break;          // fleur
    case CursorShape::crosshair: glyph = 34; break;
    case CursorShape::resizeLeftRight: glyph = 108; break;    // sb_h_double_arrow
    case CursorShape::resizeUpDown: glyph = 116; break;       // sb_v_double_arrow
    case CursorShape::operationNotAllowed: glyph = 0; break;  // X_cursor
  }
  xcb_cursor_t id = connection_.generateId();
  xcb_create_glyph_cursor(c, id, cursorFont_, cursorFont_, glyph, static_cast<std::uint16_t>(glyph + 1), 0, 0, 0, 0xFFFF,
                          0xFFFF, 0xFFFF);
  cursors_.emplace_back(shape, id);
  return id;
}

void X11DisplayServer::setCursor(Window& window, CursorShape shape) {
  Record* r = find(window);
  if (!r) return;
  xcb_cursor_t id = cursor(shape);
  xcb_change_window_attributes(connection_.xcb(), r->id, XCB_CW_CURSOR, &id);
  connection_.flush();
}

void X11DisplayServer::present(Window& window, const Image& image, std::span<const Rect> damage) {
  Record* r = find(window);
  if (!r) return;
  r->lastFrame = image;
  ++framesPresented_;
  double scale = image.scale();
  int width = std::min(image.pixelWidth(), r->geometry.width);
  int height = std::min(image.pixelHeight(), r->geometry.height);
  // Window points with the origin bottom-left, to pixels from the top-left, within `rows`.
  auto put = [&](std::pair<int, int> rows) {
    for (const Rect& area : damage) {
      int x0 = std::clamp(static_cast<int>(std::floor(area.minX() * scale)), 0, width);
      int x1 = std::clamp(static_cast<int>(std::ceil(area.maxX() * scale)), 0, width);
      int y0 = std::clamp(static_cast<int>(std::floor(image.pixelHeight() - area.maxY() * scale)), rows.first, rows.second);
      int y1 = std::clamp(static_cast<int>(std::ceil(image.pixelHeight() - area.minY() * scale)), rows.first, rows.second);
      if (x1 > x0 && y1 > y0) putPixels(*r, image, x0, y0, x1 - x0, y1 - y0);
    }
  };
  put({0, height});
  // The pixels leave before the outline is read from them: a keystroke's frame seldom changes
  // the outline, and the server can put the pixels meanwhile. Those that fell outside the old
  // outline (a taller card's) were lost, and go again once the new one is there.
  if (r->cutsToPixels) {
    connection_.flush();
    if (auto changed = cutToPixels(*r, image, damage)) put(*changed);
  }
  connection_.flush();
}

bool X11DisplayServer::compositorRuns() const {
  auto owner = connection_.reply(xcb_get_selection_owner(connection_.xcb(), connection_.atoms()("_NET_WM_CM_S0")),
                                 xcb_get_selection_owner_reply);
  return owner && (*owner)->owner != XCB_NONE;
}

std::optional<std::pair<int, int>> X11DisplayServer::cutToPixels(Record& r, const Image& image, std::span<const Rect> damage) {
  // A pixel counts when it is at least half covered: the faint outer shadow would only show as
  // a dark fringe on a server that cannot blend it.
  constexpr std::uint8_t covered = 128;
  int width = std::min(image.pixelWidth(), r.geometry.width);
  int height = std::min(image.pixelHeight(), r.geometry.height);
  double scale = image.scale();
  std::span<const std::uint8_t> bytes = image.bytes();
  auto stride = static_cast<std::size_t>(image.bytesPerRow());
  // A window that only changed height keeps its rows from the top, as the server keeps its
  // pixels: the rows the frame did not draw read as they did, and new rows are read below.
  bool fresh = r.runsWidth != width;
  auto keptRows = static_cast<int>(r.rowRuns.size());
  bool moved = fresh || keptRows != height;
  int changedFrom = fresh ? 0 : height, changedTo = fresh ? height : 0;
  if (fresh) {
    r.rowRuns.assign(static_cast<std::size_t>(height), {});
  } else if (keptRows != height) {
    r.rowRuns.resize(static_cast<std::size_t>(height));
  }
  r.runsWidth = width;
  // Four pixels at a time where they agree: "covered" is the top bit of each alpha byte, so a
  // panel's row is mostly long stretches of one kind.
  auto fourAlphaBits = [](const std::uint8_t* row, int at, bool& all, bool& any) {
    constexpr std::uint64_t alphaTops = 0x8000000080000000ULL;
    std::uint64_t a, b;
    std::memcpy(&a, row + static_cast<std::size_t>(at) * 4, 8);
    std::memcpy(&b, row + static_cast<std::size_t>(at) * 4 + 8, 8);
    all = (a & b & alphaTops) == alphaTops;
    any = ((a | b) & alphaTops) != 0;
  };
  static_assert(covered == 128);
  auto scan = [&](int y) {
    auto& runs = r.rowRuns[static_cast<std::size_t>(y)];
    std::size_t kept = runs.size(), at = 0;
    bool same = true;
    const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * stride;
    int x = 0;
    while (x < width) {
      for (bool all = false, any = false; x + 4 <= width; x += 4) {
        fourAlphaBits(row, x, all, any);
        if (any) break;
      }
      while (x < width && row[static_cast<std::size_t>(x) * 4 + 3] < covered) ++x;
      int start = x;
      for (bool all = false, any = false; x + 4 <= width; x += 4) {
        fourAlphaBits(row, x, all, any);
        if (!all) break;
      }
      while (x < width && row[static_cast<std::size_t>(x) * 4 + 3] >= covered) ++x;
      if (x <= start) continue;
      std::pair<std::int16_t, std::int16_t> run{static_cast<std::int16_t>(start), static_cast<std::int16_t>(x - start)};
      if (same && at < kept && runs[at] == run) {
        ++at;
        continue;
      }
      if (same) {
        same = false;
        runs.resize(at);
      }
      runs.push_back(run);
    }
    if (same && at != kept) {
      same = false;
      runs.resize(at);
    }
    if (!same) {
      moved = true;
      changedFrom = std::min(changedFrom, y);
      changedTo = std::max(changedTo, y + 1);
    }
  };
  // Whether the damaged stretch of a row says "covered" exactly where the row's kept runs do:
  // the pixels outside the damage are as they were, so the row's outline then stands, and a
  // frame that draws a few points (a caret's step) reads those points, not the window's width.
  auto agrees = [&](int y, int x0, int x1) {
    const auto& runs = r.rowRuns[static_cast<std::size_t>(y)];
    const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * stride;
    std::size_t k = 0;
    for (int x = x0; x < x1;) {
      while (k < runs.size() && runs[k].first + runs[k].second <= x) ++k;
      bool inside = k < runs.size() && runs[k].first <= x;
      // The stretch that should read all covered (inside a run) or none (before the next one).
      int end = inside ? runs[k].first + runs[k].second : (k < runs.size() ? runs[k].first : x1);
      end = std::min(end, x1);
      for (bool all = false, any = false; x + 4 <= end; x += 4) {
        fourAlphaBits(row, x, all, any);
        if (inside ? !all : any) return false;
      }
      for (; x < end; ++x) {
        if ((row[static_cast<std::size_t>(x) * 4 + 3] >= covered) != inside) return false;
      }
    }
    return true;
  };
  if (fresh) {
    for (int y = 0; y < height; ++y) scan(y);
  } else {
    for (int y = keptRows; y < height; ++y) scan(y);
    for (const Rect& area : damage) {
      int x0 = std::clamp(static_cast<int>(std::floor(area.minX() * scale)), 0, width);
      int x1 = std::clamp(static_cast<int>(std::ceil(area.maxX() * scale)), 0, width);
      int y0 = std::clamp(static_cast<int>(std::floor(image.pixelHeight() - area.maxY() * scale)), 0, height);
      int y1 = std::clamp(static_cast<int>(std::ceil(image.pixelHeight() - area.minY() * scale)), 0, height);
      for (int y = y0; y < y1; ++y) {
        if (!agrees(y, x0, x1)) scan(y);
      }
    }
  }
  // A frame that left every outline row as it was (a caret's blink, a row's new text) keeps
  // the shape it has: nothing to build or send.
  if (!moved && r.shaped) return std::nullopt;
  // Rows with the same runs become one band of rectangles.
  std::vector<xcb_rectangle_t> shape;
  for (int y = 0; y < height;) {
    int end = y + 1;
    while (end < height && r.rowRuns[static_cast<std::size_t>(end)] == r.rowRuns[static_cast<std::size_t>(y)]) ++end;
    for (const auto& [x, w] : r.rowRuns[static_cast<std::size_t>(y)]) {
      shape.push_back({x, static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(end - y)});
    }
    y = end;
  }
  auto same = [](const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  if (r.shaped && std::ranges::equal(shape, r.boundingShape, same)) return std::nullopt;
  keepPointer(r, r.geometry.x, r.geometry.y, r.geometry.width, r.geometry.height, shape);
  xcb_shape_rectangles(connection_.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, r.id, 0,
                       0, static_cast<std::uint32_t>(shape.size()), shape.data());
  r.boundingShape = std::move(shape);
  // A window not cut before lost none of its pixels.
  bool wasShaped = std::exchange(r.shaped, true);
  if (!wasShaped || changedTo <= changedFrom) return std::nullopt;
  return std::pair{changedFrom, changedTo};
}

std::uint8_t* X11DisplayServer::sharedRoom(std::size_t bytes) {
  xcb_connection_t* c = connection_.xcb();
  if (sharing_ == Sharing::unavailable) return nullptr;
  if (sharing_ == Sharing::unknown) {
    sharing_ = Sharing::unavailable;
    // The segment travels to the server as a file descriptor, which only a local socket carries.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.ss_family != AF_UNIX) {
      return nullptr;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (extension == nullptr || !extension->present) return nullptr;
    auto version = connection_.reply(xcb_shm_query_version(c), xcb_shm_query_version_reply);
    if (!version || (*version)->major_version < 1 || ((*version)->major_version == 1 && (*version)->minor_version < 2)) {
      return nullptr;
    }
    sharing_ = Sharing::works;
  }
  if (bytes > sharedSize_) {
    releaseSharedMemory();
    // Room for a few frames of this size, so that a frame seldom waits for the one before.
    std::size_t size = (bytes * 2 + 65535) & ~std::size_t{65535};
    int fd = ::memfd_create("kivo-pixels", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* data = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
      ::close(fd);
      return nullptr;
    }
    std::uint32_t segment = xcb_generate_id(c);
    // The connection closes the descriptor once it is sent; a refusal ends sharing for good.
    // Through the connection: a wait reads what events came meanwhile into xcb's queue, and only
    // the connection knows to hand them on (else a click's release could lie there unseen).
    if (!connection_.check(xcb_shm_attach_fd_checked(c, segment, fd, 1))) {
      ::munmap(data, size);
      sharing_ = Sharing::unavailable;
      return nullptr;
    }
    sharedSegment_ = segment;
    sharedData_ = static_cast<std::uint8_t*>(data);
    sharedSize_ = size;
    sharedUsed_ = 0;
  }
  if (sharedUsed_ + bytes > sharedSize_) {
    // Back to the start: what lies there must have been read first.
    if (sharedFence_) {
      (void)connection_.reply(xcb_get_input_focus_cookie_t{*sharedFence_}, xcb_get_input_focus_reply);
      sharedFence_.reset();
    }
    sharedUsed_ = 0;
  }
  std::uint8_t* room = sharedData_ + sharedUsed_;
  sharedUsed_ += (bytes + 63) & ~std::size_t{63};
  return room;
}

void X11DisplayServer::releaseSharedMemory() {
  xcb_connection_t* c = connection_.xcb();
  if (sharedFence_) {
    xcb_discard_reply(c, *sharedFence_);
    sharedFence_.reset();
  }
  if (!sharedData_) return;
  // The server keeps its own mapping until it has carried out the detach, after every put.
  xcb_shm_detach(c, sharedSegment_);
  ::munmap(sharedData_, sharedSize_);
  sharedData_ = nullptr;
  sharedSize_ = 0;
  sharedUsed_ = 0;
  sharedSegment_ = 0;
}

bool X11DisplayServer::putSharedPixels(Record& r, const Image& image, int x, int y, int width, int height, int toX,
                                       int toY) {
  auto rowBytes = static_cast<std::size_t>(width) * 4;
  std::uint8_t* room = sharedRoom(rowBytes * static_cast<std::size_t>(height));
  if (room == nullptr) return false;
  std::span<const std::uint8_t> bytes = image.bytes();
  auto stride = static_cast<std::size_t>(image.bytesPerRow());
  for (int i = 0; i < height; ++i) {
    std::memcpy(room + static_cast<std::size_t>(i) * rowBytes,
                bytes.data() + static_cast<std::size_t>(y + i) * stride + static_cast<std::size_t>(x) * 4, rowBytes);
  }
  xcb_connection_t* c = connection_.xcb();
  xcb_shm_put_image(c, r.id, r.gc, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0, 0,
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), static_cast<std::int16_t>(toX),
                    static_cast<std::int16_t>(toY), r.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, sharedSegment_,
                    static_cast<std::uint32_t>(room - sharedData_));
  if (sharedFence_) xcb_discard_reply(c, *sharedFence_);
  sharedFence_ = xcb_get_input_focus(c).sequence;
  return true;
}

void X11DisplayServer::putPixels(Record& r, const Image& image, int x, int y, int width, int height, int toX, int toY) {
  if (toX < 0) toX = x;
  if (toY < 0) toY = y;
  if (width <= 0 || height <= 0) return;
  // Shared memory pays off for a frame's worth of pixels; a small part (a caret's blink) goes
  // through the socket, which costs no reply and so no wake-up to read one.
  constexpr std::size_t sharedFrom = 64 * 1024;
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 >= sharedFrom &&
      putSharedPixels(r, image, x, y, width, height, toX, toY)) {
    return;
  }
  xcb_connection_t* c = connection_.xcb();
  std::span<const std::uint8_t> bytes = image.bytes();
  auto stride = static_cast<std::size_t>(image.bytesPerRow());
  auto rowBytes = static_cast<std::size_t>(width) * 4;
  // Requests are split by rows so that each stays under the server's request limit.
  std::size_t limit = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
  int rowsPerRequest = std::max(1, static_cast<int>(limit / rowBytes));
  bool contiguous = x == 0 && stride == rowBytes;
  for (int row = y; row < y + height; row += rowsPerRequest) {
    int rows = std::min(rowsPerRequest, y + height - row);
    const std::uint8_t* data = nullptr;
    if (contiguous) {
      data = bytes.data() + static_cast<std::size_t>(row) * stride;
    } else {
      scratch_.resize(rowBytes * static_cast<std::size_t>(rows));
      for (int i = 0; i < rows; ++i) {
        std::memcpy(scratch_.data() + static_cast<std::size_t>(i) * rowBytes,
                    bytes.data() + static_cast<std::size_t>(row + i) * stride + static_cast<std::size_t>(x) * 4, rowBytes);
      }
      data = scratch_.data();
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, r.id, r.gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(toX),
                  static_cast<std::int16_t>(toY + row - y), 0,
                  r.depth, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)), data);
  }
}

std::vector<Screen> X11DisplayServer::screens() const {
  std::vector<Screen> result;
  for (const X11Screen& s : screens_->screens()) {
    Screen screen;
    screen.id = s.id;
    screen.localizedName = s.name;
    screen.frame = s.frame;
    screen.visibleFrame = s.visibleFrame;
    screen.backingScaleFactor = s.backingScale;
    screen.maximumFramesPerSecond = s.refreshRate > 0 ? s.refreshRate : 60;
    result.push_back(std::move(screen));
  }
  return result;
}

Point X11DisplayServer::mouseLocation() const {
  auto pointer = connection_.reply(xcb_query_pointer(connection_.xcb(), connection_.root()), xcb_query_pointer_reply);
  if (!pointer) return {};
  return screens_->toGlobal(Point{static_cast<double>((*pointer)->root_x), static_cast<double>((*pointer)->root_y)});
}

void X11DisplayServer::screensChanged() {
  double scale = screens_->primary().backingScale;
  displayOptions().mainScreenScale = scale;
  for (auto& r : records_) {
    r->window->setBackingScaleFactor(scale);
    applyFrameExtents(*r);  // the same room in points is another count of pixels
  }
  Application::shared().screenParametersDidChange();
}

Point X11DisplayServer::locationInWindow(const Record& r, int x, int y) const {
  double scale = screens_->primary().backingScale;
  return {x / scale, r.window->frame().height() - y / scale};
}

void X11DisplayServer::modifiersChanged(std::uint64_t flags) {
  if (focused_ == nullptr) return;
  Event event = Event::flagsChanged(flags);
  event.keyCode = lastModifierKey_;
  event.window = focused_->window;
  Application::shared().sendEvent(event);
}

void X11DisplayServer::handleEvent(Record& r, const xcb_generic_event_t& event) {
  // Whatever reaches the window may close it: nothing of the record is touched after handing
  // an event over.
  switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS:
      handleKey(r, reinterpret_cast<const xcb_key_press_event_t&>(event), true);
      return;
    case XCB_KEY_RELEASE:
      handleKey(r, reinterpret_cast<const xcb_key_press_event_t&>(event), false);
      return;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      // Core button events come only where XInput 2 does not serve: under a core grab, or on
      // a server without it.
      const auto& button = reinterpret_cast<const xcb_button_press_event_t&>(event);
      handleButton(r,
                   ButtonEvent{button.detail, button.time, button.root_x, button.root_y, button.event_x, button.event_y,
                               button.state},
                   (event.response_type & 0x7f) == XCB_BUTTON_PRESS);
      return;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      handleMotion(r, motion.event_x, motion.event_y, motion.state, motion.time);
      return;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
      const auto& crossing = reinterpret_cast<const xcb_enter_notify_event_t&>(event);
      // Another program's window may have taken scrolls since we last saw the valuators.
      if (scrollSource_) {
        for (auto& axis : scrollSource_->axes) axis.last.reset();
      }
      if (crossing.mode != XCB_NOTIFY_MODE_NORMAL || crossing.detail == XCB_NOTIFY_DETAIL_INFERIOR) return;
      bool entered = (event.response_type & 0x7f) == XCB_ENTER_NOTIFY;
      Event e = Event::mouse(entered ? Event::Type::mouseEntered : Event::Type::mouseExited,
                             locationInWindow(r, crossing.event_x, crossing.event_y),
                             X11KeyCodes::modifierFlags(crossing.state));
      e.timestamp = crossing.time / 1000.0;
      e.window = r.window;
      Application::shared().sendEvent(e);
      return;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      const auto& change = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      // A keyboard grab (a hot key being pressed) moves no focus; neither does the pointer.
      if (change.mode == XCB_NOTIFY_MODE_GRAB || change.mode == XCB_NOTIFY_MODE_UNGRAB) return;
      if (change.detail == XCB_NOTIFY_DETAIL_INFERIOR || change.detail == XCB_NOTIFY_DETAIL_POINTER ||
          change.detail == XCB_NOTIFY_DETAIL_POINTER_ROOT || change.detail == XCB_NOTIFY_DETAIL_NONE) {
        return;
      }
      bool in = (event.response_type & 0x7f) == XCB_FOCUS_IN;
      if (in) {
        focused_ = &r;
      } else if (focused_ == &r) {
        focused_ = nullptr;
        releasePointerKeeper();
        keyboard_->forgetKeysDown();
        compose_->reset();
      }
      // The program is left before its window hears that it lost the keyboard, so the window
      // can tell a person going to another program from one going to another of our windows.
      if (!in && !focused_) noteActivation();
      r.window->displayDidChangeKeyStatus(in);
      if (in) noteActivation();
      if (in) settleAttention(r);
      return;
    }
    case XCB_EXPOSE: {
      const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
      if (!r.viewable) {
        r.viewable = true;
        if (r.wantsFocus) focus(r);
      }
      // Put back what was lost from the last frame at once: it is the window's latest drawing.
      // Only what it does not reach is drawn anew.
      bool putBack = false;
      if (r.lastFrame) {
        int width = std::min(r.lastFrame->pixelWidth(), r.geometry.width);
        int height = std::min(r.lastFrame->pixelHeight(), r.geometry.height);
        int x0 = std::min<int>(expose.x, width);
        int y0 = std::min<int>(expose.y, height);
        int x1 = std::min<int>(expose.x + expose.width, width);
        int y1 = std::min<int>(expose.y + expose.height, height);
        if (x1 > x0 && y1 > y0) putPixels(r, *r.lastFrame, x0, y0, x1 - x0, y1 - y0);
        connection_.flush();
        putBack = x0 == expose.x && y0 == expose.y && x1 == expose.x + expose.width && y1 == expose.y + expose.height;
      }
      if (!putBack) {
        double scale = r.window->backingScaleFactor();
        Rect frame = r.window->frame();
        r.window->displayDidExpose(Rect{expose.x / scale, frame.height() - (expose.y + expose.height) / scale,
                                        expose.width / scale, expose.height / scale});
      }
      return;
    }
    case XCB_MAP_NOTIFY: {
      r.mapped = true;
      tellOcclusion(r);
      if (!r.overrideRedirect) {
        // Said again now that the window manager has the window: a withdrawal it handled after
        // the states were written before the map may have erased them. Adding a state the
        // window has changes nothing.
        r.states.clear();
        applyStates(r, presentationFor(*r.window, windowManagerFrames_));
        connection_.flush();
      }
      auto attributes = connection_.reply(xcb_get_window_attributes(connection_.xcb(), r.id), xcb_get_window_attributes_reply);
      if (attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE) {
        r.viewable = true;
        if (r.wantsFocus) focus(r);
        connection_.flush();
      }
      return;
    }
    case XCB_UNMAP_NOTIFY:
      r.mapped = false;
      r.viewable = false;
      tellOcclusion(r);
      return;
    case XCB_VISIBILITY_NOTIFY:
      r.obscured = reinterpret_cast<const xcb_visibility_notify_event_t&>(event).state ==
                   XCB_VISIBILITY_FULLY_OBSCURED;
      tellOcclusion(r);
      return;
    case XCB_CONFIGURE_NOTIFY:
      handleConfigure(r, reinterpret_cast<const xcb_configure_notify_event_t&>(event));
      return;
    case XCB_CLIENT_MESSAGE:
      handleClientMessage(r, reinterpret_cast<const xcb_client_message_event_t&>(event));
      return;
    case XCB_PROPERTY_NOTIFY: {
      const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (change.atom == connection_.atoms()("_KIVO_FOCUS_ASKED")) {
        if (r.asksUntold > 0) --r.asksUntold;
        if (r.wantsFocus) {
          r.focusAskedAt = change.time;
          if (r.viewable && r.asksUntold == 0) {
            focus(r);
            connection_.flush();
          }
        }
      }
      if (change.atom == connection_.atoms()("_NET_WM_STATE")) {
        r.hidden = false;
        auto reply = connection_.reply(
            xcb_get_property(connection_.xcb(), 0, r.id, change.atom, XCB_ATOM_ATOM, 0, 64), xcb_get_property_reply);
        if (reply && (*reply)->format == 32) {
          auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply->get()));
          int count = xcb_get_property_value_length(reply->get()) / 4;
          xcb_atom_t hiddenState = connection_.atoms()("_NET_WM_STATE_HIDDEN");
          r.hidden = std::find(atoms, atoms + count, hiddenState) != atoms + count;
          xcb_atom_t attention = connection_.atoms()("_NET_WM_STATE_DEMANDS_ATTENTION");
          r.demandsAttention = std::find(atoms, atoms + count, attention) != atoms + count;
        }
        tellOcclusion(r);
        settleAttention(r);
      }
      return;
    }
    default:
      return;
  }
}

void X11DisplayServer::tellOcclusion(Record& r) {
  bool visible = r.mapped && !r.hidden && !r.obscured;
  if (visible == r.toldVisible) return;
  r.toldVisible = visible;
  r.window->displayDidChangeOcclusion(visible);
}

void X11DisplayServer::handleKey(Record& r, const xcb_key_press_event_t& event, bool press) {
  lastUserTime_ = event.time;
  auto key = press ? keyboard_->press(event.detail, event.state, event.time)
                   : keyboard_->release(event.detail, event.state, event.time);
  // A key the table does not know types nothing.
  if (!key) return;
  if (key->isModifier) {
    lastModifierKey_ = key->keyCode;
    return;  // the flags change arrives with the server's new state
  }
  std::string characters = key->characters;
  std::string ignoring = key->charactersIgnoringModifiers;
  // A text view with the keyboard runs sequences through the input method, which shows them
  // as marked text; other views get the composed characters in the key event itself.
  auto& app = Application::shared();
  bool textInput = app.textInputContext() == textInput_.get() && TextInputContext::currentClient() != nullptr;
  if (textInput) {
    // The input method decides.
  } else if (press && !key->isARepeat) {
    X11Compose::Step step = compose_->feed(key->keysym);
    switch (step.outcome) {
      case X11Compose::Outcome::composing:
      case X11Compose::Outcome::cancelled:
        return;
      case X11Compose::Outcome::composed:
        characters = step.text;
        ignoring = step.text;
        break;
      case X11Compose::Outcome::passThrough:
        break;
    }
  } else if (press && compose_->isComposing()) {
    return;
  }
  Event e = Event::key(press ? Event::Type::keyDown : Event::Type::keyUp, key->keyCode, characters, key->modifierFlags);
  e.charactersIgnoringModifiers = ignoring;
  e.isARepeat = key->isARepeat;
  e.timestamp = event.time / 1000.0;
  e.locationInWindow = locationInWindow(r, event.event_x, event.event_y);
  e.window = r.window;
  dispatchingKey_ = true;
  dispatchKeyCode_ = key->keyCode;
  dispatchKeysym_ = key->keysym;
  std::weak_ptr<bool> alive = token_;
  app.sendEvent(e);
  if (alive.expired()) return;
  dispatchingKey_ = false;
}

void X11DisplayServer::handleMotion(Record& r, int x, int y, std::uint16_t state, xcb_timestamp_t time) {
  bool dragging = (state & XCB_BUTTON_MASK_1) != 0;
  Event e = Event::mouse(dragging ? Event::Type::leftMouseDragged : Event::Type::mouseMoved, locationInWindow(r, x, y),
                         X11KeyCodes::modifierFlags(state));
  e.timestamp = time / 1000.0;
  e.window = r.window;
  Application::shared().sendEvent(e);
}

void X11DisplayServer::handleButton(Record& r, const ButtonEvent& event, bool press) {
  lastUserTime_ = event.time;
  Point location = locationInWindow(r, event.x, event.y);
  std::uint64_t flags = X11KeyCodes::modifierFlags(event.state);
  if (event.button >= 4 && event.button <= 7) {
    // Wheel notches arrive as presses of buttons 4–7: one line each, up and left positive.
    if (!press) return;
    double dx = event.button == 6 ? 1 : event.button == 7 ? -1 : 0;
    double dy = event.button == 4 ? 1 : event.button == 5 ? -1 : 0;
    Event e = Event::scroll(location, dx, dy, false);
    e.modifierFlags = flags;
    e.timestamp = event.time / 1000.0;
    e.window = r.window;
    Application::shared().sendEvent(e);
    return;
  }
  Event::Type type;
  switch (event.button) {
    case 1: type = press ? Event::Type::leftMouseDown : Event::Type::leftMouseUp; break;
    case 3: type = press ? Event::Type::rightMouseDown : Event::Type::rightMouseUp; break;
    default: type = press ? Event::Type::otherMouseDown : Event::Type::otherMouseUp; break;
  }
  if (press) {
    bool again = event.button == lastButton_ && event.time - lastPressTime_ <= kDoubleClickTime &&
                 std::abs(event.rootX - lastPressX_) <= kDoubleClickDistance &&
                 std::abs(event.rootY - lastPressY_) <= kDoubleClickDistance;
    clickCount_ = again ? clickCount_ + 1 : 1;
    lastButton_ = event.button;
    lastPressTime_ = event.time;
    lastPressX_ = event.rootX;
    lastPressY_ = event.rootY;
  }
  Event e = Event::mouse(type, location, flags, std::max(1, clickCount_));
  e.timestamp = event.time / 1000.0;
  e.window = r.window;
  Application::shared().sendEvent(e);
}

void X11DisplayServer::startPointerInput() {
  auto input = connection_.extension(xcb_input_id);
  if (!input) return;
  // The version every part of the program asks for: the server refuses a client a lower one
  // than it asked before.
  auto version = connection_.reply(xcb_input_xi_query_version(connection_.xcb(), 2, 4), xcb_input_xi_query_version_reply);
  if (!version || (*version)->major_version < 2 || ((*version)->major_version == 2 && (*version)->minor_version < 1)) {
    return;
  }
  inputOpcode_ = input->majorOpcode;
  X11DisplayServer* self = this;
  for (std::uint16_t type : {XCB_INPUT_MOTION, XCB_INPUT_BUTTON_PRESS, XCB_INPUT_BUTTON_RELEASE}) {
    inputSubscriptions_.emplace_back(connection_, connection_.onGenericEvent(inputOpcode_, type, [self](const xcb_generic_event_t& e) {
      self->handlePointerInput(e);
    }));
  }
  inputSubscriptions_.emplace_back(connection_, connection_.onGenericEvent(inputOpcode_, XCB_INPUT_DEVICE_CHANGED,
                                                                           [self](const xcb_generic_event_t& e) {
                                                                             self->handleDeviceChanged(e);
                                                                           }));
}

void X11DisplayServer::selectPointerInput(xcb_window_t window) {
  if (inputOpcode_ == 0) return;
  // Taking the pointer's events through XInput 2 on our windows stops their core events there:
  // the buttons and the motion come in one form only.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_MOTION | XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS |
                  XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED};
  xcb_input_xi_select_events(connection_.xcb(), window, 1, &selection.head);
}

void X11DisplayServer::learnScrollSource(std::uint16_t device) {
  ScrollSource source;
  source.device = device;
  auto devices = connection_.reply(xcb_input_xi_query_device(connection_.xcb(), device), xcb_input_xi_query_device_reply);
  if (devices) {
    for (auto info = xcb_input_xi_query_device_infos_iterator(devices->get()); info.rem > 0;
         xcb_input_xi_device_info_next(&info)) {
      if (info.data->deviceid != device) continue;
      for (auto c = xcb_input_xi_device_info_classes_iterator(info.data); c.rem > 0; xcb_input_device_class_next(&c)) {
        if (c.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) continue;
        const auto& scroll = *reinterpret_cast<const xcb_input_scroll_class_t*>(c.data);
        double increment = fixed(scroll.increment);
        if (increment == 0) continue;
        source.axes.push_back({scroll.number, scroll.scroll_type == XCB_INPUT_SCROLL_TYPE_VERTICAL, increment, {}});
      }
    }
  }
  // XInput 2 does not say what kind of device it is; the driver's type does.
  auto list = connection_.reply(xcb_input_list_input_devices(connection_.xcb()), xcb_input_list_input_devices_reply);
  if (list) {
    const xcb_input_device_info_t* infos = xcb_input_list_input_devices_devices(list->get());
    int count = xcb_input_list_input_devices_devices_length(list->get());
    for (int i = 0; i < count; ++i) {
      if (infos[i].device_id == device) source.touchpad = infos[i].device_type == connection_.atoms()("TOUCHPAD");
    }
  }
  scrollSource_ = std::move(source);
}

void X11DisplayServer::handleDeviceChanged(const xcb_generic_event_t& event) {
  const auto& change = reinterpret_cast<const xcb_input_device_changed_event_t&>(event);
  // Another device now moves the pointer, or the one that does changed its axes: the event
  // carries the axes' values as they stand, from which its next scrolls count.
  learnScrollSource(change.sourceid);
  for (auto c = xcb_input_device_changed_classes_iterator(&change); c.rem > 0; xcb_input_device_class_next(&c)) {
    if (c.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR) continue;
    const auto& valuator = *reinterpret_cast<const xcb_input_valuator_class_t*>(c.data);
    for (auto& axis : scrollSource_->axes) {
      if (axis.number == valuator.number) axis.last = fixed(valuator.value);
    }
  }
}

void X11DisplayServer::handlePointerInput(const xcb_generic_event_t& event) {
  const auto& e = reinterpret_cast<const xcb_input_button_press_event_t&>(event);
  Record* r = find(e.event);
  if (r == nullptr) return;
  // The core state: modifiers in the low byte, the held buttons from bit 8 on.
  auto state = static_cast<std::uint16_t>(e.mods.effective & 0xff);
  const std::uint32_t* buttons = xcb_input_button_press_button_mask(&e);
  int buttonWords = xcb_input_button_press_button_mask_length(&e);
  for (int b = 1; b <= 5; ++b) {
    if (b / 32 < buttonWords && (buttons[b / 32] >> (b % 32) & 1) != 0) state |= static_cast<std::uint16_t>(1u << (7 + b));
  }
  auto pixel = [](xcb_input_fp1616_t v) { return static_cast<int>(std::lround(v / 65536.0)); };
  int x = pixel(e.event_x), y = pixel(e.event_y);
  bool emulated = (e.flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) != 0;

  if (e.event_type != XCB_INPUT_MOTION) {
    // A touchpad's scroll also comes as wheel presses made up from its valuators, for programs
    // that know only those: the valuators have told it already.
    if (e.detail >= 4 && e.detail <= 7 && emulated) return;
    handleButton(*r, ButtonEvent{static_cast<std::uint8_t>(e.detail), e.time, pixel(e.root_x), pixel(e.root_y), x, y, state},
                 e.event_type == XCB_INPUT_BUTTON_PRESS);
    return;
  }

  bool known = scrollSource_ && scrollSource_->device == e.sourceid;
  if (!known) learnScrollSource(e.sourceid);
  double lines[2] = {0, 0};  // horizontal, vertical: in increments, down and right positive
  bool scrolled = false;
  const std::uint32_t* mask = xcb_input_button_press_valuator_mask(&e);
  int maskWords = xcb_input_button_press_valuator_mask_length(&e);
  const xcb_input_fp3232_t* values = xcb_input_button_press_axisvalues(&e);
  int next = 0;
  for (int i = 0; i < maskWords * 32; ++i) {
    if ((mask[i / 32] >> (i % 32) & 1) == 0) continue;
    double value = fixed(values[next++]);
    for (auto& axis : scrollSource_->axes) {
      if (axis.number != i) continue;
      scrolled = true;
      // Valuator moves made up from a wheel's presses are left to the presses.
      if (axis.last && !emulated) lines[axis.vertical ? 1 : 0] += (value - *axis.last) / axis.increment;
      axis.last = value;
    }
  }
  // A scroll alone leaves the pointer where it was: no move to tell then.
  bool moved = e.root_x != lastMotionRootX_ || e.root_y != lastMotionRootY_;
  lastMotionRootX_ = e.root_x;
  lastMotionRootY_ = e.root_y;
  std::weak_ptr<bool> alive = token_;
  if (moved || !scrolled) {
    handleMotion(*r, x, y, state, e.time);
    if (alive.expired()) return;
    r = find(e.event);
    if (r == nullptr) return;
  }
  if (lines[0] == 0 && lines[1] == 0) return;
  bool precise = scrollSource_ && scrollSource_->touchpad;
  // A touchpad moves content by its own amounts, in points; a wheel's valuators count notches,
  // one line each. Up and left are positive.
  double unit = precise ? kPointsPerScrollIncrement : 1;
  Event scroll = Event::scroll(locationInWindow(*r, x, y), -lines[0] * unit, -lines[1] * unit, precise);
  scroll.modifierFlags = X11KeyCodes::modifierFlags(state);
  scroll.timestamp = e.time / 1000.0;
  scroll.window = r->window;
  Application::shared().sendEvent(scroll);
}

void X11DisplayServer::handleConfigure(Record& r, const xcb_configure_notify_event_t& event) {
  // A notification the server made before it saw our last request tells of a frame we have
  // since replaced: following it would pull the window back.
  bool synthetic = (event.response_type & 0x80) != 0;
  if (!synthetic && r.configured &&
      static_cast<std::int16_t>(static_cast<std::uint16_t>(event.sequence - static_cast<std::uint16_t>(r.lastConfigureSequence))) < 0) {
    return;
  }
  PixelRect now{event.x, event.y, event.width, event.height};
  if (!synthetic && !r.overrideRedirect) {
    // A reparenting window manager reports the position inside its frame: ask where that is.
    auto translated = connection_.reply(xcb_translate_coordinates(connection_.xcb(), r.id, connection_.root(), 0, 0),
                                        xcb_translate_coordinates_reply);
    if (translated) {
      now.x = (*translated)->dst_x;
      now.y = (*translated)->dst_y;
    }
  }
  now.width = std::max(1, now.width);
  now.height = std::max(1, now.height);
  if (now == r.geometry) return;
  // Where the window was kept taller than its card (see applyGeometry), the card's height is the
  // window's; a height the window manager chose is followed.
  int height = now.height;
  if (r.cutsToPixels && r.configured && now.height == r.geometry.height) {
    height = std::min(height, pixels(screens_->toX(r.window->frame())).height);
  }
  r.geometry = now;
  Rect frame = screens_->toGlobal(Rect(now.x, now.y, now.width, height));
  Rect current = r.window->frame();
  double tolerance = 1.0 / screens_->primary().backingScale;
  if (std::abs(frame.minX() - current.minX()) <= tolerance && std::abs(frame.minY() - current.minY()) <= tolerance &&
      std::abs(frame.width() - current.width()) <= tolerance && std::abs(frame.height() - current.height()) <= tolerance) {
    return;
  }
  r.window->displayDidMoveWindow(frame);
}

void X11DisplayServer::handleClientMessage(Record& r, const xcb_client_message_event_t& event) {
  auto& atoms = connection_.atoms();
  if (event.type != atoms("WM_PROTOCOLS")) return;
  xcb_atom_t protocol = event.data.data32[0];
  if (protocol == atoms("_NET_WM_PING")) {
    // The window manager checks that we still answer.
    xcb_client_message_event_t reply = event;
    reply.window = connection_.root();
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&reply));
    connection_.flush();
  } else if (protocol == atoms("WM_DELETE_WINDOW")) {
    r.window->displayDidRequestClose();
  }
}

}  // namespace platform

namespace platform {

StartedDisplay startDisplay(const std::string& programName) {
  X11DisplayServer::Options options;
  options.programName = programName;
  return startDisplay(options);
}

StartedDisplay startDisplay(const X11DisplayServer::Options& options) {
  const char* display = std::getenv("DISPLAY");
  return startDisplay(options, display != nullptr ? display : "");
}

StartedDisplay startDisplay(const std::string& programName, const std::string& displayName) {
  X11DisplayServer::Options options;
  options.programName = programName;
  return startDisplay(options, displayName);
}

StartedDisplay startDisplay(const X11DisplayServer::Options& options, const std::string& displayName) {
  static const Logger log("platform", "display");
  StartedDisplay started;
  if (!displayName.empty()) {
    auto connection = X11Connection::open(displayName);
    if (connection) {
      (*connection)->attach(mainQueue());
      auto server = X11DisplayServer::create(**connection, options);
      if (server) {
        Application::shared().setDisplayServer(*server);
        Application::shared().setTextInputContext((*server)->textInputContext());
        started.connection = std::move(*connection);
        started.server = *server;
        return started;
      }
      log.error("The X display " + displayName + " cannot show windows: " + server.error().message);
    } else {
      log.error(connection.error().message);
    }
  }
  auto headless = std::make_shared<HeadlessDisplayServer>();
  Application::shared().setDisplayServer(headless);
  started.server = headless;
  return started;
}

std::string X11DisplayServer::launchIdentifier(std::string_view program) {
  // As desktops write them: who started it, which start, and the time of the asking, which the
  // started program reads back.
  char host[256] = {};
  (void)::gethostname(host, sizeof host - 1);
  std::string id = options_.programName + "-" + std::to_string(::getpid()) + "-" + host + "-" + std::string(program) +
                   "-" + std::to_string(++launches_);
  std::ranges::replace_if(id, [](char ch) { return ch == ' ' || ch == '"' || ch == '\\' || ch == '_'; }, '-');
  if (lastUserTime_ != XCB_CURRENT_TIME) id += "_TIME" + std::to_string(lastUserTime_);
  return id;
}

std::optional<std::string> X11DisplayServer::layoutCharacters(std::uint16_t virtualKey) const {
  auto keycode = keyboard_->xKeyCode(virtualKey);
  if (!keycode) return std::nullopt;
  std::string text = keyboard_->characters(*keycode, 0);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace platform
