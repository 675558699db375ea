/*
 * Turns keep-awake requests into D-Bus inhibitors or screen-saver hooks, and undoes them on
 * release, time-out or destruction. create() fills a Held record with whatever worked and files it
 * under a new id; release() takes the record out and letGo() reverses what it holds. bus() opens
 * each connection on first use and again once it has closed. Two main-queue timers, one to nudge
 * and one to check the session bus, re-arm themselves only while some record needs them. mutex_
 * guards records, connections and timers, also across the blocking bus calls.
 */
#include "platform/system/FreedesktopPowerAssertions.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>

#include "platform/foundation/Log.h"

namespace platform {

namespace {

const Logger& log() {
  static const Logger logger("dk.brenvald.kivo", "power");
  return logger;
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards; null gives
// a fixed text.
std::string takeMessage(GError* error) {
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

// Disk idle counts as known although create() holds nothing for it. Any other type is answered
// with badArgument before a bus is touched.
bool knownType(std::string_view type) {
  return type == PowerAssertionType::preventUserIdleDisplaySleep ||
         type == PowerAssertionType::preventUserIdleSystemSleep || type == PowerAssertionType::preventDiskIdle;
}

}  // namespace

FreedesktopPowerAssertions::FreedesktopPowerAssertions(Options options) : options_(std::move(options)) {}

// The order matters: the shared timers are cancelled first, then each record is let go, and the
// connections are dropped last because letGo() still sends UnInhibit over the session bus.
FreedesktopPowerAssertions::~FreedesktopPowerAssertions() {
  std::lock_guard lock(mutex_);
  if (nudge_) nudgeLoop_->cancel(*nudge_);
  if (busCheck_) busCheckLoop_->cancel(*busCheck_);
  for (auto& [id, held] : held_) letGo(held);
  held_.clear();
  if (session_) g_object_unref(session_);
  if (system_) g_object_unref(system_);
}

// Returns the open connection, or null when the bus can't be reached. The pointer is borrowed: the
// member owns the reference, so callers don't unref it. With quiet the error is dropped, since the
// repeated bus check would otherwise log it at every turn.
GDBusConnection* FreedesktopPowerAssertions::bus(bool system, bool quiet) {
  // A reference to the member, so that the assignments below replace the stored connection and not
  // a local copy.
  GDBusConnection*& connection = system ? system_ : session_;
  if (connection && !g_dbus_connection_is_closed(connection)) return connection;
  if (connection) {
    g_object_unref(connection);
    connection = nullptr;
  }
  const auto& address = system ? options_.systemBusAddress : options_.sessionBusAddress;
  GError* error = nullptr;
  if (address) {
    connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  } else {
    // A private connection: the shared one belongs to whoever else in the process uses GIO.
    gchar* standard = g_dbus_address_get_for_bus_sync(system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &error);
    if (standard) {
      connection = g_dbus_connection_new_for_address_sync(
          standard,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(standard);
    }
  }
  if (!connection) {
    if (quiet) {
      g_clear_error(&error);
      return nullptr;
    }
    log().log(LogLevel::info, std::string(system ? "system" : "session") + " bus unavailable: " + takeMessage(error));
    return nullptr;
  }
  // Losing the bus must not end the process: the closed connection is noticed and replaced at the
  // next call of bus().
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

// The cookie names this one inhibitor to the service, and letGo() sends the same number back. No
// value means no bus or no answer, and create() then turns to its next means.
std::optional<std::uint32_t> FreedesktopPowerAssertions::inhibitScreenSaver(const PowerAssertionRequest& request) {
  GDBusConnection* connection = bus(false);
  if (!connection) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
      "Inhibit", g_variant_new("(ss)", request.name.c_str(), request.reason.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(options_.callTimeout.count()), nullptr, &error);
  if (!reply) {
    log().log(LogLevel::info, "screen saver inhibitor refused: " + takeMessage(error));
    return std::nullopt;
  }
  guint32 cookie = 0;
  g_variant_get(reply, "(u)", &cookie);
  g_variant_unref(reply);
  return cookie;
}

// The inhibitor lasts as long as the returned descriptor is open. The caller owns it and letGo()
// closes it; -1 means nothing is held.
int FreedesktopPowerAssertions::inhibitSleep(const PowerAssertionRequest& request) {
  GDBusConnection* connection = bus(true);
  if (!connection) return -1;
  GError* error = nullptr;
  GUnixFDList* descriptors = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "idle:sleep", request.name.c_str(), request.reason.c_str(), "block"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(options_.callTimeout.count()), nullptr,
      &descriptors, nullptr, &error);
  if (!reply) {
    log().log(LogLevel::info, "sleep inhibitor refused: " + takeMessage(error));
    return -1;
  }
  gint32 handle = -1;
  g_variant_get(reply, "(h)", &handle);
  g_variant_unref(reply);
  int descriptor = -1;
  // The handle is an index into the descriptor list, not a descriptor: 0 means the first entry.
  // g_unix_fd_list_get duplicates that entry, so our copy stays open when the list is unreferenced
  // below.
  if (descriptors && handle >= 0 && handle < g_unix_fd_list_get_length(descriptors)) {
    descriptor = g_unix_fd_list_get(descriptors, handle, nullptr);
  }
  if (descriptors) g_object_unref(descriptors);
  return descriptor;
}

// The mutex stays locked through the bus calls, each limited by callTimeout. With the default 2000
// ms, a system request that neither logind nor the screen saver answers can keep other callers
// waiting about 4 s, apart from the time to connect.
std::expected<PowerAssertionID, std::int32_t> FreedesktopPowerAssertions::create(const PowerAssertionRequest& request) {
  if (!knownType(request.type) || request.name.empty()) return std::unexpected(PowerAssertionStatus::badArgument);
  std::lock_guard lock(mutex_);
  Held held;
  held.request = request;
  if (request.type == PowerAssertionType::preventUserIdleSystemSleep) {
    held.inhibitorDescriptor = inhibitSleep(request);
    if (held.inhibitorDescriptor < 0) held.screenSaverCookie = inhibitScreenSaver(request);
    if (held.inhibitorDescriptor < 0 && !held.screenSaverCookie) {
      log().log(LogLevel::error, "nothing answered to keep the system awake for " + request.name);
      return std::unexpected(PowerAssertionStatus::notPermitted);
    }
  } else if (request.type == PowerAssertionType::preventUserIdleDisplaySleep) {
    held.screenSaverCookie = inhibitScreenSaver(request);
    if (!held.screenSaverCookie) {
      // Both fallbacks are tried, not just the first that works. The flags record which of them
      // took, so that letGo() resumes only what was suspended.
      held.suspendedScreenSaver = options_.suspendScreenSaver && options_.suspendScreenSaver(true);
      held.nudgesScreenSaver = options_.nudgeScreenSaver && options_.nudgeScreenSaver();
    }
    if (!held.screenSaverCookie && !held.suspendedScreenSaver && !held.nudgesScreenSaver) {
      log().log(LogLevel::error, "nothing answered to keep the display awake for " + request.name);
      return std::unexpected(PowerAssertionStatus::notPermitted);
    }
  }
  // Ids count up from 1 and are taken after the refusals above, so a refused request uses none. A
  // disk request arrives here with an empty record.
  PowerAssertionID id = next_++;
  // A time-out of 1.5 s becomes 1,500,000,000 ns; zero or less sets no timer. Even a timer that
  // fires at once finds its id, because release() waits for the mutex until the record is stored.
  if (request.timeoutSeconds > 0) {
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(request.timeoutSeconds));
    held.timerLoop = &mainQueue();
    // The token is held weakly: once the object and its alive_ are gone, a late timer ends without
    // touching them.
    held.timer = held.timerLoop->after(delay, [this, id, alive = std::weak_ptr<int>(alive_)] {
      if (!alive.expired()) release(id);
    });
  }
  // Stored after the timer is set, so that the record carries the timer id letGo() has to cancel.
  held_[id] = held;
  if (held.nudgesScreenSaver) nudgeWhileHeld();
  if (held.screenSaverCookie) checkBusWhileHeld();
  return id;
}

// One timer serves all cookies: busCheck_ is set while a turn is pending, and a second call
// returns at once. After the last cookie is released, the pending turn runs once more, finds
// nothing and does not re-arm.
void FreedesktopPowerAssertions::checkBusWhileHeld() {
  if (busCheck_) return;
  busCheckLoop_ = &mainQueue();
  busCheck_ = busCheckLoop_->after(options_.busCheckInterval, [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    std::lock_guard lock(mutex_);
    // Cleared first, since the re-arming call below would return early while it is set.
    busCheck_.reset();
    bool wanted = std::any_of(held_.begin(), held_.end(), [](const auto& entry) { return entry.second.screenSaverCookie.has_value(); });
    if (!wanted) return;
    inhibitAgain();
    checkBusWhileHeld();
  });
}

void FreedesktopPowerAssertions::inhibitAgain() {
  // The inhibitors ended with the bus that carried them (the service went with it): each is
  // asked for anew once a bus answers at the session's address.
  if (!session_ || g_dbus_connection_is_closed(session_)) {
    if (!sessionLost_) log().log(LogLevel::error, "the session bus went; the screen saver is held again once it is back");
    sessionLost_ = true;
    // Marked before the reconnect is tried. If that fails, the next turn comes through here again,
    // without a second log line because sessionLost_ is already true.
    for (auto& [id, held] : held_) held.cookieLost = held.screenSaverCookie.has_value();
    if (!bus(false, true)) return;
  }
  bool all = true;
  for (auto& [id, held] : held_) {
    if (!held.cookieLost) continue;
    auto cookie = inhibitScreenSaver(held.request);
    // A refused record keeps its old cookie and its mark. The cookie being set keeps the bus check
    // going, and the mark makes the next turn ask again for the refused ones alone.
    if (cookie) held.screenSaverCookie = cookie;
    held.cookieLost = !cookie;
    all = all && cookie;
  }
  if (sessionLost_ && all) log().log(LogLevel::notice, "the session bus is back; the screen saver is held again");
  // With three records and one refusal, sessionLost_ stays true; the notice above is logged on the
  // turn that renews the third.
  sessionLost_ = sessionLost_ && !all;
}

// Works with a single timer like checkBusWhileHeld(). The hook is called without a check for
// emptiness because nudgesScreenSaver is set only where create() has called it with success.
void FreedesktopPowerAssertions::nudgeWhileHeld() {
  if (nudge_) return;
  nudgeLoop_ = &mainQueue();
  nudge_ = nudgeLoop_->after(options_.screenSaverNudgeInterval, [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    std::lock_guard lock(mutex_);
    nudge_.reset();
    bool wanted = std::any_of(held_.begin(), held_.end(), [](const auto& entry) { return entry.second.nudgesScreenSaver; });
    if (!wanted) return;
    // A screen saver that went (or was replaced) is looked for again at each turn.
    (void)options_.nudgeScreenSaver();
    nudgeWhileHeld();
  });
}

// Each means is undone on its own, so a missing bus or a failed UnInhibit still lets the
// descriptor be closed and the screen saver resumed. The caller holds the mutex and removes the
// record from held_.
void FreedesktopPowerAssertions::letGo(Held& held) {
  if (held.timerLoop) held.timerLoop->cancel(held.timer);
  if (held.screenSaverCookie) {
    if (GDBusConnection* connection = bus(false)) {
      GError* error = nullptr;
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
          "UnInhibit", g_variant_new("(u)", *held.screenSaverCookie), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
          static_cast<int>(options_.callTimeout.count()), nullptr, &error);
      if (reply) {
        g_variant_unref(reply);
      } else {
        log().log(LogLevel::info, "screen saver inhibitor not released: " + takeMessage(error));
      }
    }
  }
  if (held.inhibitorDescriptor >= 0) ::close(held.inhibitorDescriptor);
  if (held.suspendedScreenSaver && options_.suspendScreenSaver) options_.suspendScreenSaver(false);
}

// The record leaves the map before it is let go, so a second release of the same id, such as a
// manual one after the time-out, answers notFound and undoes nothing twice.
std::int32_t FreedesktopPowerAssertions::release(PowerAssertionID id) {
  std::lock_guard lock(mutex_);
  auto it = held_.find(id);
  if (it == held_.end()) return PowerAssertionStatus::notFound;
  Held held = it->second;
  held_.erase(it);
  letGo(held);
  return PowerAssertionStatus::success;
}

}  // namespace platform
