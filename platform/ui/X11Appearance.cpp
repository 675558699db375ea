/*
 * Decides whether the desktop wants a dark look by combining two sources and reports only changes
 * of the result. Theme events from the X connection pass through handleEvent to findManager or
 * readSettings, which refill the theme's verdict. The portal thread reads and watches the colour
 * scheme and posts each answer to the main queue, where portalAnswered stores it. Both paths end
 * in update, which compares isDark with the last known look before calling the handler. The
 * members outside Portal are thus touched only from the main side.
 */
#include "platform/ui/X11Appearance.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Settings.h"

namespace platform {

std::optional<std::string> X11Appearance::themeName(std::span<const std::uint8_t> bytes) {
  auto list = X11Settings::parse(bytes);
  return list ? X11Settings::string(*list, "Net/ThemeName") : std::nullopt;
}

bool X11Appearance::themeIsDark(std::string_view theme) {
  std::string lower(theme);
  // The unsigned char parameter matters: a theme name with bytes beyond ASCII would otherwise hand
  // tolower negative values, which is undefined. "Adwaita-Dark" becomes "adwaita-dark" and
  // matches.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("dark") != std::string::npos;
}

// The settings portal, read and watched on a thread of its own (GDBus delivers its signals to
// a GLib main loop); answers come back on the main queue. The connection is our own: GLib's
// shared one ends the whole process when the bus goes. When the bus goes, the portal is asked
// again once a bus answers at the address, tried with a growing wait.
struct X11Appearance::Portal {
  static constexpr guint firstRetrySeconds = 1;
  static constexpr guint longestRetrySeconds = 30;

  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  gulong closedHandler = 0;
  // Holds a reference of our own while a retry waits, and is null otherwise; the thread's cleanup
  // relies on that.
  GSource* retry = nullptr;
  guint retrySeconds = firstRetrySeconds;
  std::string address;
  std::thread thread;
  // Called on the portal's thread, so it must be set before start and must hand its work on.
  std::function<void(std::optional<std::uint32_t>)> answer;
  Logger log{"platform", "appearance"};

  static std::optional<std::uint32_t> scheme(GVariant* value) {
    // The value may come wrapped in one or two variants.
    GVariant* inner = g_variant_ref(value);
    // Each pass takes the inner reference before dropping the outer one, so exactly one is held at
    // the end. A value that is not a uint32 once unwrapped gives none.
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
      GVariant* next = g_variant_get_variant(inner);
      g_variant_unref(inner);
      inner = next;
    }
    std::optional<std::uint32_t> result;
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) result = g_variant_get_uint32(inner);
    g_variant_unref(inner);
    return result;
  }

  // On the portal's thread: connects, watches and reads; false when no bus answers.
  bool connect() {
    GError* error = nullptr;
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    if (bus == nullptr) return false;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // GDBus emits this in the context that was the thread's default when the connection was made,
    // so lost runs on the portal's thread.
    closedHandler = g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                                       static_cast<Portal*>(self)->lost();
                                     }),
                                     this);
    // Subscribed before the first read, so a change made between the two is not missed: its signal
    // waits for the loop and arrives after the read's answer.
    subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer self) {
          const gchar* ns = nullptr;
          const gchar* key = nullptr;
          GVariant* value = nullptr;
          // "&s" borrows the strings from the parameters, while "v" returns a reference that must
          // be released.
          g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
          if (std::strcmp(key, "color-scheme") == 0) static_cast<Portal*>(self)->answer(scheme(value));
          g_variant_unref(value);
        },
        this, nullptr);
    // Waits at most 1000 ms and does not start a portal that is not running. Without a reply no
    // answer is given, yet connect still succeeds and later signals are heard.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
    if (reply != nullptr) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      answer(scheme(value));
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    return true;
  }

  // Does nothing without a connection, so it can follow lost at thread end. Handlers go before the
  // reference, as they carry this object's pointer.
  void disconnect() {
    if (bus == nullptr) return;
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (closedHandler) g_signal_handler_disconnect(bus, closedHandler);
    subscription = 0;
    closedHandler = 0;
    g_object_unref(bus);
    bus = nullptr;
  }

  // The bus went: the scheme last read stands, and changes are not heard until it is back.
  void lost() {
    log.error("Sessionsbussen er tabt; skrivebordets lyse eller mørke udseende følges ikke, før den er tilbage");
    disconnect();
    retrySeconds = firstRetrySeconds;
    scheduleRetry();
  }

  void scheduleRetry() {
    retry = g_timeout_source_new_seconds(retrySeconds);
    g_source_set_callback(
        retry,
        [](gpointer self) -> gboolean {
          auto* portal = static_cast<Portal*>(self);
          // Released and cleared before connecting, since scheduleRetry overwrites the field. The
          // context keeps its own reference while the callback runs.
          g_source_unref(portal->retry);
          portal->retry = nullptr;
          if (portal->connect()) {
            portal->log.notice("Sessionsbussen er tilbage; skrivebordets udseende følges igen");
          } else {
            // The waits run 1, 2, 4, 8, 16, then 30 seconds (32 is capped) and stay there; lost
            // sets them back to 1.
            portal->retrySeconds = std::min(portal->retrySeconds * 2, longestRetrySeconds);
            portal->scheduleRetry();
          }
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    // Attached to the portal's own context, because this thread does not run GLib's default one.
    g_source_attach(retry, context);
  }

  void start(std::string busAddress) {
    address = std::move(busAddress);
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    thread = std::thread([this] {
      // Must precede connect: GDBus picks the context for its signals from the thread's default at
      // that time.
      g_main_context_push_thread_default(context);
      (void)connect();
      g_main_loop_run(loop);
      // The loop may end while a retry still waits; its callback points to this object, so it is
      // destroyed here.
      if (retry != nullptr) {
        g_source_destroy(retry);
        g_source_unref(retry);
        retry = nullptr;
      }
      disconnect();
      g_main_context_pop_thread_default(context);
    });
  }

  ~Portal() {
    if (thread.joinable()) {
      g_main_context_invoke(
          context,
          [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
          },
          loop);
      thread.join();
    }
    // Released only after the join, because the thread uses both until it ends.
    if (loop) g_main_loop_unref(loop);
    if (context) g_main_context_unref(context);
  }
};

X11Appearance::X11Appearance(X11Connection& connection, ChangeHandler changed, std::string busAddress)
    : connection_(connection), changed_(std::move(changed)) {
  auto& atoms = connection.atoms();
  int screen = 0;
  // Only a dot after the last colon starts a screen number: ":0.1" gives 1, while ":0" and
  // "host.lan:0" give 0.
  if (auto dot = connection.displayName().rfind('.'); dot != std::string::npos && dot > connection.displayName().rfind(':')) {
    screen = std::atoi(connection.displayName().c_str() + dot + 1);
  }
  selection_ = atoms("_XSETTINGS_S" + std::to_string(screen));
  settingsAtom_ = atoms("_XSETTINGS_SETTINGS");
  // A settings manager that starts later announces itself to the root window.
  connection.selectInput(connection.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  rootSubscription_ = X11Subscription(connection, connection.onWindow(connection.root(), [this](const xcb_generic_event_t& e) {
                                        handleEvent(e);
                                      }));
  // Runs after the root window is watched, so a manager appearing meanwhile is still noticed. The
  // look found here is stored without calling the handler; the owner reads it through isDark.
  findManager();
  dark_ = isDark();

  // Without a session bus there is no portal to ask (and nothing should start one).
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!busAddress.empty() || (session != nullptr && *session != '\0')) {
    portal_ = std::make_unique<Portal>();
    std::weak_ptr<bool> alive = token_;
    // The posted task may outlive this object, so it checks the token before touching any member.
    // That check holds only if the object is destroyed on the main queue's thread.
    portal_->answer = [this, alive](std::optional<std::uint32_t> scheme) {
      mainQueue().post([this, alive, scheme] {
        if (!alive.expired()) portalAnswered(scheme);
      });
    };
    portal_->start(!busAddress.empty() ? busAddress : std::string(session));
  }
}

X11Appearance::~X11Appearance() {
  // Expires first, so answers already queued or posted while the portal's thread is being joined
  // do nothing.
  token_.reset();
  portal_.reset();
}

bool X11Appearance::isDark() const {
  // An explicit scheme beats the theme either way: 2 gives light even under a dark theme. No
  // answer, 0 or another number leaves it to the theme, and no known theme means light.
  if (portalScheme_ == 1u) return true;
  if (portalScheme_ == 2u) return false;
  return themeDark_.value_or(false);
}

void X11Appearance::findManager() {
  managerSubscription_.reset();
  manager_ = 0;
  auto owner = connection_.reply(xcb_get_selection_owner(connection_.xcb(), selection_), xcb_get_selection_owner_reply);
  if (owner && (*owner)->owner != XCB_NONE) {
    manager_ = (*owner)->owner;
    // Events are selected before the settings are read below, so a change in between still brings
    // a notification.
    connection_.selectInput(manager_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    managerSubscription_ = X11Subscription(connection_, connection_.onWindow(manager_, [this](const xcb_generic_event_t& e) {
                                             handleEvent(e);
                                           }));
  }
  readSettings();
}

void X11Appearance::readSettings() {
  // Cleared first, so a missing manager, a failed reply or unreadable settings leave the theme
  // unknown rather than stale.
  themeDark_.reset();
  if (manager_ == 0) return;
  // The length counts four-byte units: 65536 of them allow 262144 bytes.
  auto reply = connection_.reply(xcb_get_property(connection_.xcb(), 0, manager_, settingsAtom_, settingsAtom_, 0, 1u << 16),
                                 xcb_get_property_reply);
  if (!reply || (*reply)->format != 8) return;
  std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(xcb_get_property_value(reply->get())),
                                      static_cast<std::size_t>(xcb_get_property_value_length(reply->get())));
  if (auto theme = themeName(bytes)) themeDark_ = themeIsDark(*theme);
}

void X11Appearance::handleEvent(const xcb_generic_event_t& event) {
  // Masks off the bit that marks events sent by a client, which MANAGER announcements carry.
  switch (event.response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
      const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
      if (message.window != connection_.root() || message.type != connection_.atoms()("MANAGER") ||
          message.data.data32[1] != selection_) {
        return;
      }
      findManager();
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (notify.window != manager_ || notify.atom != settingsAtom_) return;
      readSettings();
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
      if (destroyed.window != manager_ || manager_ == 0) return;
      // Another manager may own the selection by now; if none does, the old theme is forgotten.
      findManager();
      break;
    }
    default:
      return;
  }
  update();
}

void X11Appearance::portalAnswered(std::optional<std::uint32_t> scheme) {
  // An empty scheme replaces an earlier one too, which hands the decision back to the theme.
  portalScheme_ = scheme;
  update();
}

void X11Appearance::update() {
  bool dark = isDark();
  // A new source with the same verdict stays silent: a portal answering 1 under a dark theme calls
  // nobody.
  if (dark == dark_) return;
  dark_ = dark;
  if (changed_) changed_(dark);
}

}  // namespace platform
