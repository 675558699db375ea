/*
 * Answers D-Bus calls at /org/a11y/bus from a thread that runs its own GLib main loop. That thread
 * connects, registers both interfaces and asks for the name before it releases the waiting
 * constructor, then serves until the destructor quits the loop. A client's write and setEnabled
 * both pass through store and then announce, so a new value is in place before its signal goes
 * out. The flags that the test reads from its own thread are atomic.
 */
#include "platform/ipc/testing/StandInAccessibilityBus.h"

#include <gio/gio.h>

#include <future>
#include <string_view>

namespace platform::testing {

namespace {

// The order of the interfaces matters: the constructor picks them by index, 0 for org.a11y.Bus and
// 1 for org.a11y.Status, and pairs each with its own table.
constexpr const char* introspection = R"(<node>
  <interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method></interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>)";

void announce(GDBusConnection* connection, bool enabled) {
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "IsEnabled", g_variant_new_boolean(enabled));
  // A null destination broadcasts the signal. The message carries the new value itself, and the
  // null last argument makes an empty list of invalidated properties.
  g_dbus_connection_emit_signal(connection, nullptr, "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", "org.a11y.Status", &changed, nullptr), nullptr);
  // Emitting only queues the message; the flush blocks until it has been written to the bus.
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

}  // namespace

StandInAccessibilityBus::StandInAccessibilityBus(const std::string& address, bool enabled) : enabled_(enabled) {
  std::promise<void> started;
  auto done = started.get_future();
  thread_ = std::thread([this, address, &started] {
    context_ = g_main_context_new();
    // GDBus delivers calls on the context that is the thread's default when an object is
    // registered, so this must come before the registrations below.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = connection_ ? g_dbus_node_info_new_for_xml(introspection, nullptr) : nullptr;
    if (node) {
      static const GDBusInterfaceVTable busTable = {
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
             GDBusMethodInvocation* invocation, gpointer) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", "unix:path=/nowhere"));
          },
          nullptr, nullptr, {}};
      static const GDBusInterfaceVTable statusTable = {
          nullptr,
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
             gpointer self) -> GVariant* {
            auto* bus = static_cast<StandInAccessibilityBus*>(self);
            // ScreenReaderEnabled reads as false whatever a client has written to it.
            return g_variant_new_boolean(std::string_view(property) == "IsEnabled" && bus->isEnabled());
          },
          [](GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* property,
             GVariant* value, GError**, gpointer self) -> gboolean {
            // TRUE reports success to the client, but the value is neither stored, counted nor
            // announced.
            if (std::string_view(property) != "IsEnabled") return TRUE;
            static_cast<StandInAccessibilityBus*>(self)->store(g_variant_get_boolean(value), true);
            // GDBus does not send PropertiesChanged for a written property by itself. Writing the
            // value already held is counted and announced too.
            announce(connection, g_variant_get_boolean(value));
            return TRUE;
          },
          {}};
      g_dbus_connection_register_object(connection_, "/org/a11y/bus", node->interfaces[0], &busTable, this, nullptr,
                                        nullptr);
      g_dbus_connection_register_object(connection_, "/org/a11y/bus", node->interfaces[1], &statusTable, this,
                                        nullptr, nullptr);
      g_dbus_node_info_unref(node);
      // The name is requested after both objects are registered, so a client that sees it appear
      // finds them there. A refusal or no reply within 2000 ms leaves ready_ false.
      GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.a11y.Bus", 4u), G_VARIANT_TYPE("(u)"),
                                                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        ready_ = result == 1;
        g_variant_unref(reply);
      }
    }
    // Reached on failure as well, so the constructor does not hang without a bus; the caller
    // learns the outcome from ready().
    started.set_value();
    g_main_loop_run(loop_);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_context_pop_thread_default(context_);
  });
  // Keeps `started`, which the thread holds by reference, alive until it is signalled, and makes
  // the pointers set by the thread visible to the caller.
  done.wait();
}

StandInAccessibilityBus::~StandInAccessibilityBus() {
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // The thread closes the connection on its way out and still uses the loop and context there, so
  // both are released only after the join.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void StandInAccessibilityBus::store(bool enabled, bool counted) {
  enabled_ = enabled;
  if (counted) ++sets_;
}

void StandInAccessibilityBus::setEnabled(bool enabled) {
  std::promise<void> done;
  auto finished = done.get_future();
  struct Change {
    StandInAccessibilityBus* bus;
    bool enabled;
    std::promise<void>* done;
  } change{this, enabled, &done};
  // Changed on the service's own thread, as its property calls are.
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Change*>(data);
        c->bus->store(c->enabled, false);
        announce(c->bus->connection_, c->enabled);
        c->done->set_value();
        return G_SOURCE_REMOVE;
      },
      &change);
  // `change` and `done` live on this stack frame, so the wait must outlast the callback's use of
  // them. On return the value is stored and its signal flushed.
  finished.wait();
}

}  // namespace platform::testing
