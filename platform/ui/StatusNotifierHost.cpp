/*
 * Shows status items in a Linux desktop's tray by exporting objects over D-Bus: one for the item,
 * one for its menu. A private GLib context receives the GDBus traffic and is run from the main run
 * loop, so calls from the tray arrive on the main thread. An item is first exported, then
 * announced to the tray's watcher; after that, change signals prompt the tray to read properties
 * and menu layouts again, which are built on request from the live item. If the tray restarts, the
 * items are announced again, and if the bus goes, they are exported on a new connection.
 */
#include "platform/ui/StatusNotifierHost.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"

namespace platform {

namespace {

const Logger& trayLog() {
  static const Logger log("platform", "status-items");
  return log;
}

// GDBus checks an incoming call against this description before it reaches itemMethod, so names
// and argument types here are a contract with the code below. A property added here needs a branch
// in itemProperty that returns a variant of the declared type.
constexpr const char* itemInterface = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// menuMethod unpacks its arguments without testing their types, and can do so because GDBus
// rejects calls that do not match these signatures. Change an argument here and the matching
// g_variant_get call has to change with it.
constexpr const char* menuInterface = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interfaceInfo(const char* xml) {
  // Parsed once; GDBus keeps references for every registration.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  // The interface is borrowed from the node, which is kept for the life of the process. Releasing
  // the node here would leave the static pointers in exportObjects dangling. XML that does not
  // parse gives null.
  return node ? node->interfaces[0] : nullptr;
}

// The key names the platform's key equivalents use, as dbusmenu's shortcut names them.
std::string shortcutKey(const std::string& key) {
  // Keys not named here pass through as they are, so "s" stays "s" while "," becomes "comma".
  if (key == ",") return "comma";
  if (key == ".") return "period";
  if (key == "\r") return "Return";
  return key;
}

// An image as a tray's icon pixmap: rows of ARGB in network byte order, straight alpha.
GVariant* pixmapOf(const Image& image) {
  int w = image.pixelWidth(), h = image.pixelHeight();
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgba8 p = image.pixel(x, y);
      // Four bytes per pixel, rows from the top index down with no padding: in an image 24 wide,
      // the pixel at x 2, y 1 starts at (24 + 2) * 4 = 104. Widening to size_t before multiplying
      // keeps the sum out of int range trouble.
      std::uint8_t* out = &argb[(static_cast<std::size_t>(y) * w + x) * 4];
      out[0] = p.alpha;
      out[1] = p.red;
      out[2] = p.green;
      out[3] = p.blue;
    }
  }
  // The bytes are copied into the variant, so the vector may go when the function returns. The
  // "@ay" below takes over the floating reference, so nothing is left to release.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", w, h, bytes);
}

}  // namespace

// What the host keeps for one status item on the bus. It is shared with the bindings that GDBus
// holds, so it can outlive both the item and its place in exported_.
struct StatusNotifierHost::Exported {
  // Not owned. Null once the item is removed, which is the mark Binding::live() tests before a
  // call is let through.
  StatusItem* item = nullptr;
  int number = 0;
  std::string path;
  std::string menuPath;
  // The ids belong to the current connection; 0 means not exported there. busLost zeroes them
  // because a new connection hands out its own.
  unsigned itemRegistration = 0;
  unsigned menuRegistration = 0;
  // Goes up by one with each itemChanged and is sent with both LayoutUpdated and GetLayout, so the
  // tray can tell whether the layout it holds is the latest.
  unsigned revision = 1;
  // Menu entries by the ids the tray knows them by (0 is the root), made as the layout is read.
  std::map<int, std::weak_ptr<MenuItem>> entries;
  // The reverse of entries. The pointer serves as a key and is not dereferenced, since the entry
  // may be gone and its address taken by a new one; menuLayout checks the weak pointer in entries
  // before it trusts an id found here.
  std::map<const MenuItem*, int> ids;
  int nextId = 1;
  // What the tray was last told, so that itemChanged can signal just the differences. Both texts
  // start empty, so the first change of an item that has a title also sends NewTitle.
  std::string shownTitle, shownToolTip;
  bool shownVisible = true;
};

// Succeeds when the bus answers, even with no tray on it: whether a tray is there is tracked
// apart, in watcherPresent_. An empty address stands for the user's session bus. The resolved
// address is kept, as reconnecting uses it again.
std::expected<std::shared_ptr<StatusNotifierHost>, StatusNotifierHost::Failure> StatusNotifierHost::connect(
    std::string address) {
  if (address.empty()) {
    gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return std::unexpected(Failure::noBus);
    address = session;
    g_free(session);
  }
  std::shared_ptr<StatusNotifierHost> host(new StatusNotifierHost());
  host->context_ = g_main_context_new();
  host->address_ = address;
  std::string failure;
  if (!host->attachBus(&failure)) {
    trayLog().log(LogLevel::error, "No session bus for status items: " + failure);
    return std::unexpected(Failure::noBus);
  }
  // Callbacks hold the raw host pointer beside a weak reference to this flag and test the flag
  // first. The destructor clears it, so a callback that was already queued does not touch a
  // destroyed host.
  std::weak_ptr<bool> alive = host->alive_;
  auto* raw = host.get();

  // Our GLib context is served from the main run loop: its descriptors (GDBus wakes it through
  // one) become sources that dispatch whatever is ready.
  // The main thread holds the context for the host's life: GLib wakes a context through its
  // descriptor only when another thread owns it, which is how GDBus's worker reaches us.
  host->loop_ = &mainQueue();
  g_main_context_acquire(host->context_);
  gint priority = 0;
  // Query needs the priority that prepare works out, so the order matters. Query returns how many
  // descriptors it wanted to report, which can be more than the array holds; the min below keeps
  // the loop inside the array, so a count of 10 would read 8.
  g_main_context_prepare(host->context_, &priority);
  GPollFD fds[8];
  gint timeout = 0;
  int count = g_main_context_query(host->context_, priority, &timeout, fds, 8);
  for (int i = 0; i < std::min(count, 8); ++i) {
    host->sources_.push_back(host->loop_->watch(fds[i].fd, [raw, alive](unsigned) {
      if (auto a = alive.lock(); a && *a) raw->serveContext();
    }));
  }
  // Connecting may already have queued work in the context, such as the first report of the name
  // watch. It is run now instead of waiting for the next wake of a descriptor.
  raw->serveContext();
  return host;
}

// Connects, finds out whether a tray is present, and sets up the name watch and the closed
// handler. Used for the first connection and for each retry; it blocks while connecting. The
// failure text is optional, and a retry passes null. On failure bus_ is null and no watch has been
// made.
bool StatusNotifierHost::attachBus(std::string* failure) {
  // GDBus delivers signals, replies and watch reports to the context that is the thread's default
  // when they are set up. Without this push they would go to GLib's global context, which
  // serveContext does not run. Both ways out of the function must pop it.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  // A connection of our own, not the process-wide shared one, so the destructor may close it
  // without cutting off other users of the bus.
  bus_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus_) {
    g_main_context_pop_thread_default(context_);
    if (failure) *failure = error ? error->message : "?";
    if (error) g_error_free(error);
    return false;
  }
  // With exit-on-close set, GLib would end the process when the bus goes, and busLost would have
  // no chance to reconnect.
  g_dbus_connection_set_exit_on_close(bus_, FALSE);
  // Whether a tray is there now decides whether new items register at once; the watch follows it.
  if (GVariant* owner = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner",
                                                    g_variant_new("(s)", watcherName), G_VARIANT_TYPE("(b)"),
                                                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr)) {
    // When the call fails or takes longer than two seconds there is no reply and this block is
    // skipped. The flag then keeps its value until the watch below reports.
    gboolean has = FALSE;
    g_variant_get(owner, "(b)", &has);
    watcherPresent_ = has;
    g_variant_unref(owner);
  }
  // Owned by the watch, which deletes it through the destroy function once the watch is removed
  // and no callback needs it. ClosedData below follows the same pattern for the signal handler.
  struct WatchData {
    StatusNotifierHost* host;
    std::weak_ptr<bool> alive;
  };
  watch_ = g_bus_watch_name_on_connection(
      bus_, watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* d = static_cast<WatchData*>(data);
        if (auto a = d->alive.lock(); a && *a) d->host->watcherAppeared();
      },
      [](GDBusConnection* connection, const gchar*, gpointer data) {
        auto* d = static_cast<WatchData*>(data);
        // GLib passes a null connection when the bus itself has closed. The comparison filters
        // that out, because busLost handles that case and calls watcherVanished on its own.
        if (auto a = d->alive.lock(); a && *a && connection == d->host->bus_) d->host->watcherVanished();
      },
      new WatchData{this, alive_}, [](gpointer data) { delete static_cast<WatchData*>(data); });
  // A bus that goes (the session's bus restarted) is connected to again once one answers at its
  // address, and every item is exported there anew.
  struct ClosedData {
    StatusNotifierHost* host;
    std::weak_ptr<bool> alive;
  };
  closedHandler_ = g_signal_connect_data(
      bus_, "closed", G_CALLBACK(+[](GDBusConnection* connection, gboolean, GError*, gpointer data) {
        auto* d = static_cast<ClosedData*>(data);
        if (auto a = d->alive.lock(); a && *a && connection == d->host->bus_) d->host->busLost();
      }),
      new ClosedData{this, alive_}, [](gpointer data, GClosure*) { delete static_cast<ClosedData*>(data); },
      static_cast<GConnectFlags>(0));
  g_main_context_pop_thread_default(context_);
  return true;
}

// Lets go of everything tied to the dead connection and starts the retries. The records in
// exported_ stay, with their paths and menu ids, so the items can be exported again unchanged.
void StatusNotifierHost::busLost() {
  trayLog().log(LogLevel::error, "The session bus went; status items are exported again once it is back");
  if (watch_) g_bus_unwatch_name(watch_);
  watch_ = 0;
  // Clearing bus_ before anything else is told makes emit, exportObjects and registerWithWatcher
  // return early, so items can be added, changed or removed while there is no bus.
  GDBusConnection* gone = bus_;
  bus_ = nullptr;
  if (closedHandler_) g_signal_handler_disconnect(gone, closedHandler_);
  closedHandler_ = 0;
  for (auto& e : exported_) {
    e->itemRegistration = 0;
    e->menuRegistration = 0;
  }
  g_object_unref(gone);
  // Called after bus_ is cleared, so an onWatcherChange listener already finds the host without a
  // bus.
  watcherVanished();
  retrySeconds_ = 1;
  scheduleReconnect();
}

// Arms a one-shot timer that tries to connect and arms itself again on failure. The wait doubles
// up to a ceiling: 1, 2, 4, 8, 16, then 30 seconds from there on. retry_ keeps the handle so that
// the destructor can cancel a pending try.
void StatusNotifierHost::scheduleReconnect() {
  std::weak_ptr<bool> alive = alive_;
  retry_ = loop_->after(std::chrono::seconds(retrySeconds_), [this, alive] {
    if (auto a = alive.lock(); !a || !*a) return;
    retry_.reset();
    if (!attachBus(nullptr)) {
      retrySeconds_ = std::min(retrySeconds_ * 2, 30u);
      scheduleReconnect();
      return;
    }
    trayLog().log(LogLevel::notice, "The session bus is back; status items are exported there");
    // The objects are exported before the tray hears of them, since it may read their properties
    // as soon as it knows the path. itemAdded keeps the same order.
    for (auto& e : exported_) exportObjects(e);
    // attachBus has already set the flag when a tray is present, so the watch's first report
    // counts as no news and would not register the items; it has to happen here. If the tray comes
    // later, watcherAppeared does it.
    if (watcherPresent_) {
      for (auto& e : exported_) registerWithWatcher(*e);
      if (onWatcherChange) onWatcherChange(true);
    }
    serveContext();
  });
}

StatusNotifierHost::~StatusNotifierHost() {
  *alive_ = false;
  // The loop's sources go first: they watch descriptors that belong to the context released at the
  // end.
  for (auto id : sources_) loop_->unwatch(id);
  if (retry_) loop_->cancel(*retry_);
  for (auto& e : exported_) {
    if (bus_ && e->itemRegistration) g_dbus_connection_unregister_object(bus_, e->itemRegistration);
    if (bus_ && e->menuRegistration) g_dbus_connection_unregister_object(bus_, e->menuRegistration);
  }
  if (watch_) g_bus_unwatch_name(watch_);
  if (bus_ && closedHandler_) g_signal_handler_disconnect(bus_, closedHandler_);
  if (bus_) {
    // Sends what is still queued before the connection closes; closing first could lose the last
    // signals.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  if (context_) {
    // Let the context run the destroy notifications of what was removed from it.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_release(context_);
    g_main_context_unref(context_);
  }
}

// Dispatches until nothing is ready and does not block, so it can be called from the run loop at
// any wake. The context is the thread's default meanwhile, so asynchronous GDBus work begun inside
// a callback reports back to it too.
void StatusNotifierHost::serveContext() {
  g_main_context_push_thread_default(context_);
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
}

std::string StatusNotifierHost::uniqueName() const {
  const gchar* name = bus_ ? g_dbus_connection_get_unique_name(bus_) : nullptr;
  return name ? name : "";
}

StatusNotifierHost::Exported* StatusNotifierHost::find(const StatusItem& item) {
  for (auto& e : exported_) {
    if (e->item == &item) return e.get();
  }
  return nullptr;
}

std::string StatusNotifierHost::objectPath(const StatusItem& item) const {
  return const_cast<StatusNotifierHost*>(this)->find(item) ? const_cast<StatusNotifierHost*>(this)->find(item)->path
                                                           : std::string();
}

void StatusNotifierHost::itemAdded(StatusItem& item) {
  if (!item.button()) return;  // made under another host, with no button: nothing to show
  auto exported = std::make_shared<Exported>();
  exported->item = &item;
  // The number sets both paths and the Id property: item 3 lives at /StatusNotifierItem/3 and its
  // menu at /StatusNotifierItem/3/Menu. It is not given back when an item goes, so a new item does
  // not appear under the path of an old one.
  exported->number = nextNumber_++;
  exported->path = "/StatusNotifierItem/" + std::to_string(exported->number);
  exported->menuPath = exported->path + "/Menu";
  // With no bus this does nothing; the record still joins exported_ below, and the reconnect
  // exports it.
  exportObjects(exported);
  auto& e = *exported;
  exported_.push_back(std::move(exported));
  e.shownVisible = item.isVisible();
  if (watcherPresent_) registerWithWatcher(e);
}

// Registers the item object and the menu object on the current connection and stores their ids.
// Called when an item is added and again for each record after a reconnect.
void StatusNotifierHost::exportObjects(const std::shared_ptr<Exported>& exported) {
  if (!bus_) return;  // exported once a bus is back
  static GDBusInterfaceInfo* itemInfo = interfaceInfo(itemInterface);
  static GDBusInterfaceInfo* menuInfo = interfaceInfo(menuInterface);
  // What GDBus holds for each object: calls already queued when the item goes (or the host)
  // find it marked gone rather than freed.
  struct Binding {
    // Valid only while the flag in alive is true, so live() must be asked before this pointer is
    // used.
    StatusNotifierHost* host;
    std::weak_ptr<bool> alive;
    std::shared_ptr<Exported> exported;
    bool live() const {
      auto a = alive.lock();
      return a && *a && exported->item;
    }
  };
  // One table serves every item, as these callbacks capture nothing; which item a call is for
  // comes from the Binding passed as user data.
  static const GDBusInterfaceVTable itemTable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        if (!b->live()) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject", "gone");
          return;
        }
        b->host->itemMethod(*b->exported, method, parameters, invocation);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
         gpointer data) -> GVariant* {
        auto* b = static_cast<Binding*>(data);
        return b->live() ? b->host->itemProperty(*b->exported, property) : nullptr;
      },
      nullptr,
      {}};
  static const GDBusInterfaceVTable menuTable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer data) {
        auto* b = static_cast<Binding*>(data);
        if (!b->live()) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject", "gone");
          return;
        }
        b->host->menuMethod(*b->exported, method, parameters, invocation);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
         gpointer data) -> GVariant* {
        auto* b = static_cast<Binding*>(data);
        return b->live() ? b->host->menuProperty(property) : nullptr;
      },
      nullptr,
      {}};
  g_main_context_push_thread_default(context_);
  auto freeBinding = [](gpointer data) { delete static_cast<Binding*>(data); };
  // Each registration gets a Binding of its own, because GDBus frees the user data once per
  // registered object.
  exported->itemRegistration = g_dbus_connection_register_object(
      bus_, exported->path.c_str(), itemInfo, &itemTable, new Binding{this, alive_, exported}, freeBinding, nullptr);
  exported->menuRegistration = g_dbus_connection_register_object(
      bus_, exported->menuPath.c_str(), menuInfo, &menuTable, new Binding{this, alive_, exported}, freeBinding, nullptr);
  g_main_context_pop_thread_default(context_);
}

// Asks without waiting, for up to five seconds. The answer only matters for the log: a refusal
// leaves the item exported and the record unchanged.
void StatusNotifierHost::registerWithWatcher(Exported& exported) {
  if (!bus_) return;
  // By object path: the tray takes our connection's name as the service, as it does for
  // items that do not own a name of their own.
  g_main_context_push_thread_default(context_);
  // The callback gets its own copy of the path, since the record may be gone by the time the reply
  // comes.
  std::string path = exported.path;
  g_dbus_connection_call(
      bus_, watcherName, "/StatusNotifierWatcher", watcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", path.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> path(static_cast<std::string*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        if (error) {
          trayLog().log(LogLevel::error, "The tray refused the status item " + *path + ": " + error->message);
          g_error_free(error);
        }
      },
      new std::string(path));
  g_main_context_pop_thread_default(context_);
}

void StatusNotifierHost::watcherAppeared() {
  bool was = watcherPresent_;
  watcherPresent_ = true;
  // A tray that starts (or restarts) after the items learns of each one; the first report of
  // a tray that was there at the start is no news.
  if (was) return;
  for (auto& e : exported_) registerWithWatcher(*e);
  if (onWatcherChange) onWatcherChange(true);
}

// The objects stay exported, so a tray that appears later just needs the registration. Listeners
// hear of a real change only, not of a second report that the tray is absent.
void StatusNotifierHost::watcherVanished() {
  bool was = watcherPresent_;
  watcherPresent_ = false;
  if (was && onWatcherChange) onWatcherChange(false);
}

void StatusNotifierHost::emit(const Exported& exported, const char* signal) {
  if (!bus_) return;
  GVariant* args = nullptr;
  // NewStatus carries the new value; the other signals sent through here have no arguments and
  // make the tray read the property again. Reading the visibility needs a live item, so records of
  // removed items must not come here.
  if (std::string(signal) == "NewStatus") {
    args = g_variant_new("(s)", exported.item->isVisible() ? "Active" : "Passive");
  }
  g_dbus_connection_emit_signal(bus_, nullptr, exported.path.c_str(), "org.kde.StatusNotifierItem", signal, args,
                                nullptr);
}

void StatusNotifierHost::itemChanged(StatusItem& item) {
  Exported* e = find(item);
  if (!e) return;
  // Every change redraws the icon; the title, tool tip and status are told only when they moved.
  emit(*e, "NewIcon");
  std::string title = item.button() ? item.button()->title() : "";
  if (title != e->shownTitle) {
    e->shownTitle = title;
    emit(*e, "NewTitle");
  }
  std::string tip = item.button() ? item.button()->toolTip().value_or("") : "";
  if (tip != e->shownToolTip) {
    e->shownToolTip = tip;
    emit(*e, "NewToolTip");
  }
  if (item.isVisible() != e->shownVisible) {
    e->shownVisible = item.isVisible();
    emit(*e, "NewStatus");
  }
  // The menu may have been replaced or edited: the tray reads it again.
  ++e->revision;
  // Parent 0 is the root, which tells the tray to read the entire menu again. The revision goes up
  // even with no bus, so a later GetLayout reports the current number.
  if (bus_) g_dbus_connection_emit_signal(bus_, nullptr, e->menuPath.c_str(), "com.canonical.dbusmenu", "LayoutUpdated",
                                g_variant_new("(ui)", e->revision, 0), nullptr);
}

void StatusNotifierHost::itemRemoved(StatusItem& item) {
  // An item that was added without a button has no record, and its removal ends here.
  auto it = std::find_if(exported_.begin(), exported_.end(), [&](const auto& e) { return e->item == &item; });
  if (it == exported_.end()) return;
  // Unregistering the object tells the tray it is gone (the watcher follows the objects and the
  // connection); the bindings are freed by GDBus once no call is using them.
  if (bus_) {
    g_dbus_connection_unregister_object(bus_, (*it)->itemRegistration);
    g_dbus_connection_unregister_object(bus_, (*it)->menuRegistration);
    // Sent directly and not through emit, which would report a still visible item as "Active".
    g_dbus_connection_emit_signal(bus_, nullptr, (*it)->path.c_str(), "org.kde.StatusNotifierItem", "NewStatus",
                                  g_variant_new("(s)", "Passive"), nullptr);
  }
  (*it)->item = nullptr;
  // Drops only the host's share of the record. A binding with a call still queued keeps the rest
  // alive and finds the null item.
  exported_.erase(it);
}

// Works out the value anew at each read, so the tray sees the item's current state, and nothing
// drawn is cached here.
GVariant* StatusNotifierHost::itemProperty(const Exported& e, const std::string& name) const {
  StatusItem& item = *e.item;
  StatusBarButton* button = item.button();
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") {
    const gchar* program = g_get_prgname();
    return g_variant_new_string(((program ? std::string(program) : std::string("kivo")) + "-" + std::to_string(e.number)).c_str());
  }
  if (name == "Title") {
    std::string title = button ? button->title() : "";
    // An item that shows just an image has no title, so the image's description stands in to give
    // the tray some text.
    if (title.empty() && button && button->image()) title = button->image()->accessibilityDescription;
    return g_variant_new_string(title.c_str());
  }
  if (name == "Status") return g_variant_new_string(item.isVisible() ? "Active" : "Passive");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName") return g_variant_new_string("");
  // Tells the tray that a click should open the menu; without a menu the click comes back as
  // Activate. itemMethod makes the same split.
  if (name == "ItemIsMenu") return g_variant_new_boolean(item.menu() != nullptr);
  if (name == "Menu") return g_variant_new_object_path(item.menu() ? e.menuPath.c_str() : "/NO_DBUSMENU");
  auto pixmaps = [&]() {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (button) {
      // The host says nothing of its panel's colour, and many panels do not follow the
      // desktop's look: light ink in a dark outline reads on a dark panel and a light one.
      double height = StatusBar::thickness;
      // A square item is as wide as the bar is tall, 24 points. A length of 0 or more is taken as
      // given, so 40 gives 40. Another negative length, such as variableLength (-1), falls through
      // to the width of the content.
      double width = item.length() == StatusBar::squareLength ? height
                     : item.length() >= 0                     ? item.length()
                                                              : button->contentWidth(height);
      // The same picture at single and double scale, for the tray to choose the one that suits its
      // screen. A scale whose bitmap cannot be made is left out, so the list may be shorter or
      // empty.
      for (double scale : {1.0, 2.0}) {
        auto bitmap = BitmapContext::make(Size{width, height}, scale, Origin::bottomLeft);
        if (!bitmap) continue;
        button->drawContentOutlined(bitmap->context(), {0, 0, width, height});
        if (auto image = bitmap->makeImage()) g_variant_builder_add_value(&list, pixmapOf(*image));
      }
    }
    return g_variant_builder_end(&list);
  };
  if (name == "IconPixmap") return pixmaps();
  if (name == "ToolTip") {
    std::string tip = button ? button->toolTip().value_or("") : "";
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
    // The fields are icon name, icon pixmaps, title and text. The tip goes in as the title, with
    // the others empty. Passing the builder's address hands its contents over, so it needs no
    // separate end call.
    return g_variant_new("(sa(iiay)ss)", "", &none, tip.c_str(), "");
  }
  return nullptr;
}

void StatusNotifierHost::itemMethod(Exported& e, const std::string& method, GVariant*,
                                    GDBusMethodInvocation* invocation) {
  // The tray's click: with a menu the tray opens it itself; without one the button acts.
  if (method == "Activate" || method == "SecondaryActivate") {
    // The reply goes out before the action runs, so an action that takes long, or removes the
    // item, does not keep the tray's call waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!e.item->menu() && e.item->button()) e.item->button()->performClick();
    return;
  }
  // ContextMenu and Scroll are acknowledged and have no effect here.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierHost::menuProperty(const std::string& name) const {
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

GVariant* StatusNotifierHost::menuItemProperties(Exported& e, int id) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // The root has no MenuItem behind it; it only says that it has children.
  if (id == 0) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  auto found = e.entries.find(id);
  auto entry = found == e.entries.end() ? nullptr : found->second.lock();
  // An id that was not handed out, or whose entry has since been destroyed, gets an empty
  // dictionary and not an error, so one stale id does not spoil a reply about several.
  if (!entry) return g_variant_builder_end(&props);
  if (entry->isSeparatorItem()) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(entry->title().c_str()));
  // Only departures from dbusmenu's defaults are sent: an entry with no "enabled" or "visible"
  // counts as enabled and visible.
  if (!entry->isEnabled()) g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(FALSE));
  if (entry->isHidden()) g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(FALSE));
  // On becomes 1 and the remaining state, neither on nor off, becomes -1, which dbusmenu shows as
  // indeterminate. An entry that is off gets no toggle properties.
  if (entry->state() != MenuItem::State::off) {
    g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    g_variant_builder_add(&props, "{sv}", "toggle-state",
                          g_variant_new_int32(entry->state() == MenuItem::State::on ? 1 : -1));
  }
  if (!entry->keyEquivalent().empty()) {
    // Inside our own windows Command answers as Control too; the tray shows the Linux chord.
    GVariantBuilder chord;
    g_variant_builder_init(&chord, G_VARIANT_TYPE("as"));
    std::uint64_t mods = entry->keyEquivalentModifierMask();
    // Command and Control fold into a single "Control", even when both are set. Command, Shift and
    // "," give Control, Shift, comma, with the key last.
    if (mods & (ModifierFlag::command | ModifierFlag::control)) g_variant_builder_add(&chord, "s", "Control");
    if (mods & ModifierFlag::option) g_variant_builder_add(&chord, "s", "Alt");
    if (mods & ModifierFlag::shift) g_variant_builder_add(&chord, "s", "Shift");
    g_variant_builder_add(&chord, "s", shortcutKey(entry->keyEquivalent()).c_str());
    // The property is a list of chords, each a list of keys, so the one chord is wrapped in an
    // outer array.
    GVariantBuilder chords;
    g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&chords, g_variant_builder_end(&chord));
    g_variant_builder_add(&props, "{sv}", "shortcut", g_variant_builder_end(&chords));
  }
  if (entry->submenu()) g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&props);
}

// Builds the node for a parent and, below it, its children down to the given depth. Handing out
// ids happens on the way, so an entry the tray has not yet been shown has no id and cannot be
// clicked.
GVariant* StatusNotifierHost::menuLayout(Exported& e, int parent, int depth) {
  std::shared_ptr<Menu> menu;
  if (parent == 0) {
    menu = e.item->menu();
  } else if (auto found = e.entries.find(parent); found != e.entries.end()) {
    if (auto entry = found->second.lock()) menu = entry->submenu();
  }
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Depth 0 gives the node without children, 1 adds its direct children, and a negative depth goes
  // all the way down. A parent that is unknown or has no submenu also gives an empty list.
  if (menu && depth != 0) {
    for (const auto& entry : menu->items()) {
      int id;
      // An entry keeps its id from one layout to the next, so a click based on an older layout
      // still finds it. The expired check covers a new entry placed at the address of a destroyed
      // one: it gets a fresh id, and the old id leads nowhere.
      if (auto known = e.ids.find(entry.get()); known != e.ids.end() && !e.entries[known->second].expired()) {
        id = known->second;
      } else {
        // The id is taken before the recursion, so parents are numbered ahead of their children.
        // Reading A, B with a child C, then D in full gives 1, 2, 3, 4 in that order; reading one
        // level first gives A, B, D the ids 1, 2, 3, and C gets 4 later.
        id = e.nextId++;
        e.ids[entry.get()] = id;
        e.entries[id] = entry;
      }
      g_variant_builder_add(&children, "v", menuLayout(e, id, depth < 0 ? -1 : depth - 1));
    }
  }
  return g_variant_new("(i@a{sv}av)", parent, menuItemProperties(e, parent), &children);
}

// Each branch answers the invocation exactly once, as the tray waits for a reply. Where entries
// are performed, the reply is sent first.
void StatusNotifierHost::menuMethod(Exported& e, const std::string& method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation) {
  if (method == "GetLayout") {
    gint parent = 0, depth = -1;
    g_variant_get_child(parameters, 0, "i", &parent);
    g_variant_get_child(parameters, 1, "i", &depth);
    GVariant* layout = menuLayout(e, parent, depth);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", e.revision, layout));
    return;
  }
  if (method == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get_child(parameters, 0, "ai", &ids);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint id;
    while (ids && g_variant_iter_next(ids, "i", &id)) {
      g_variant_builder_add(&out, "(i@a{sv})", id, menuItemProperties(e, id));
    }
    if (ids) g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
    return;
  }
  if (method == "GetProperty") {
    gint id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    GVariant* props = menuItemProperties(e, id);
    GVariant* value = g_variant_lookup_value(props, name, nullptr);
    // The lookup returned a reference of its own, so the value survives the dictionary. The
    // dictionary is still floating, so it is sunk and then released to free it.
    g_variant_unref(g_variant_ref_sink(props));
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error.NoSuchProperty", name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
    return;
  }
  if (method == "Event" || method == "EventGroup") {
    // Both methods are brought to one list of id and kind, so a single event and a batch share the
    // click handling below. The kinds are copied out because the strings read with "&s" belong to
    // the message.
    std::vector<std::pair<int, std::string>> events;
    if (method == "Event") {
      gint id = 0;
      const gchar* kind = nullptr;
      g_variant_get_child(parameters, 0, "i", &id);
      g_variant_get_child(parameters, 1, "&s", &kind);
      events.emplace_back(id, kind ? kind : "");
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      GVariantIter* list = nullptr;
      g_variant_get_child(parameters, 0, "a(isvu)", &list);
      gint id;
      const gchar* kind;
      GVariant* data;
      guint32 time;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      // Each pass returns a new reference to the event's data, which is released below though its
      // content is not used; the kind is borrowed and must not be freed.
      while (list && g_variant_iter_next(list, "(i&svu)", &id, &kind, &data, &time)) {
        events.emplace_back(id, kind);
        // An id that was not handed out is reported back, while the other events of the batch
        // still take effect.
        if (!e.entries.count(id)) g_variant_builder_add(&errors, "i", id);
        g_variant_unref(data);
      }
      if (list) g_variant_iter_free(list);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    }
    // A click on an entry chooses it, as a person's choice from the menu would; the entry is
    // held for the length of its action, which may rebuild the menu.
    for (auto& [id, kind] : events) {
      // Other kinds of event, such as a menu being opened, are acknowledged and otherwise ignored.
      if (kind != "clicked") continue;
      auto found = e.entries.find(id);
      if (found == e.entries.end()) continue;
      if (auto entry = found->second.lock()) entry->perform();
    }
    return;
  }
  if (method == "AboutToShow") {
    // No update is needed before showing, because itemChanged announces changes through
    // LayoutUpdated as they happen.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  if (method == "AboutToShowGroup") {
    GVariantBuilder none, errors;
    g_variant_builder_init(&none, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &none, &errors));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method.c_str());
}

}  // namespace platform
