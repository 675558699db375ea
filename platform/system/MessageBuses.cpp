/*
 * Finds the addresses of the session and system buses, opens connections to a given address, and
 * changes two process-wide GLib habits. The environment is the state these functions share:
 * neverStartOne writes a marker there, which sessionAddress reads back as no bus and
 * isNoSessionBus recognises.
 */
#include "platform/system/MessageBuses.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace platform::MessageBuses {

std::optional<std::string> sessionAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The marker is a non-empty string, so it must be tested before the next line, which would
  // return it as an address.
  if (address != nullptr && std::string_view(address) == noSessionBus) return std::nullopt;
  if (address != nullptr && *address != '\0') return std::string(address);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  // A relative runtime folder is ignored. With /run/user/1000 the answer is
  // unix:path=/run/user/1000/bus, if that file exists; an error while checking counts as absent
  // instead of throwing.
  if (runtime != nullptr && *runtime == '/' && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored)) {
    return "unix:path=" + (std::filesystem::path(runtime) / "bus").string();
  }
  return std::nullopt;
}

std::optional<std::string> systemAddress() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return std::string(address);
  std::error_code ignored;
  if (std::filesystem::exists("/run/dbus/system_bus_socket", ignored)) return "unix:path=/run/dbus/system_bus_socket";
  return std::nullopt;
}

void neverStartOne() {
  if (sessionAddress()) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", noSessionBus, 1);
}

void neverEndWithTheBus() {
  static const bool installed = [] {
    // The "closed" signal's own handler is what raises SIGTERM, after the signal's hooks have
    // run: a hook turns the ending off on every connection that closes, shared or not.
    gpointer type = g_type_class_ref(G_TYPE_DBUS_CONNECTION);
    // Signals are registered when their class is initialised, so without the class reference taken
    // above this lookup could give 0.
    guint closed = g_signal_lookup("closed", G_TYPE_DBUS_CONNECTION);
    if (closed != 0) {
      g_signal_add_emission_hook(
          closed, 0,
          [](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
            if (count > 0 && G_VALUE_HOLDS(&values[0], G_TYPE_DBUS_CONNECTION)) {
              g_dbus_connection_set_exit_on_close(G_DBUS_CONNECTION(g_value_get_object(&values[0])), FALSE);
            }
            // TRUE keeps the hook for later connections; FALSE would remove it after the first
            // close.
            return TRUE;
          },
          nullptr, nullptr);
    }
    g_type_class_unref(type);
    return closed != 0;
  }();
  (void)installed;
}

bool isNoSessionBus(const std::string& name, const std::string& value) {
  return name == "DBUS_SESSION_BUS_ADDRESS" && value == noSessionBus;
}

GDBusConnection* connect(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // The reason for a failure is dropped here, so callers learn of it only through the null result.
  g_clear_error(&error);
  if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace platform::MessageBuses
