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

// When the session names no bus, GLib's users in this process (GSettings' dconf among them)
// would start a bus of their own, through dbus-launch, which outlives the program. This makes
// the process's environment name a bus address that connects nowhere, so that they go without;
// sessionAddress() then answers none. Call it at the start, before any GLib use.
void neverStartOne();
// The address neverStartOne() gives: a program started for the person is given the session's
// environment as it was, without it.
inline constexpr const char* noSessionBus = "disabled:";
// Whether a "NAME=value" pair (or the name and value) is that address.
bool isNoSessionBus(const std::string& name, const std::string& value);

// GLib ends the process (SIGTERM) when the bus closes a connection left to end it, as its
// shared connections are by default, whoever in the process (GSettings' dconf worker, a library)
// took one first, and again for each new one taken after the bus came back. From this call on no
// bus connection of the process ends it; each user follows the loss in its own way. Call it at the
// start, before any GLib use.
void neverEndWithTheBus();

// A connection of our own to a bus (the shared ones belong to whoever else uses GIO in this
// process); null when it cannot be made. The caller unrefs it.
GDBusConnection* connect(const std::string& address);

}  // namespace platform::MessageBuses
