#pragma once

#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace platform::MessageBuses {

// The session bus as this process's environment names it (DBUS_SESSION_BUS_ADDRESS, else the
// user's runtime folder's "bus"), read at each call so that tests may give their own; none when
// there is none. Never starts a bus.
std::optional<std::string> sessionAddress();
// DBUS_SYSTEM_BUS_ADDRESS, else the standard socket when it exists.
std::optional<std::string> systemAddress();

// A connection of our own to a bus (the shared ones belong to whoever else uses GIO in this
// process); null when it cannot be made. The caller unrefs it.
GDBusConnection* connect(const std::string& address);

}  // namespace platform::MessageBuses
