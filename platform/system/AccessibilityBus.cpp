/*
 * Asks over D-Bus whether the desktop's accessibility bus is enabled, turns it on, and reports
 * changes. A single question or switch opens a connection, makes its calls and closes it again.
 * Watching keeps a connection and a thread with its own GLib context; a signal there leads to a
 * new question, whose answer goes to the callback. Stopping joins that thread, so neither watch()
 * nor stopWatching() may be called from the callback.
 */
#include "platform/system/AccessibilityBus.h"

#include <gio/gio.h>

#include "platform/system/MessageBuses.h"

namespace platform {

namespace {

constexpr const char* busName = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
// Holds for one call at a time: enable() makes two, so it can wait about a second, besides the
// time to connect.
constexpr int timeoutMs = 500;

GDBusConnection* open(const std::string& address) { return address.empty() ? nullptr : MessageBuses::connect(address); }

// Takes null, so callers can hand back whatever open() gave them.
void close(GDBusConnection* bus) {
  if (bus == nullptr) return;
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

// No connection, an error and a timeout all count as absent. The call forbids auto-start, so that
// merely asking does not start the bus.
AccessibilityBus::State ask(GDBusConnection* bus) {
  using State = AccessibilityBus::State;
  if (bus == nullptr) return State::absent;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, busName, busPath, "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", statusInterface, "IsEnabled"),
                                                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs,
                                                nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return State::absent;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The type is checked first because the reply may hold any type; one that is not a boolean
  // counts as disabled.
  bool enabled = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return enabled ? State::enabled : State::disabled;
}

}  // namespace

// GLib calls a plain function, so the object travels as the user data that watch() passes. The
// signal's own contents are ignored.
struct AccessibilityBusSignals {
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       gpointer bus) {
    static_cast<AccessibilityBus*>(bus)->signalled();
  }
};

// Runs on the watching thread, and so does the callback. It may be told the same state twice,
// since nothing compares it with the last one.
void AccessibilityBus::signalled() {
  // Whatever changed, the bus itself says what holds now.
  if (changed_) changed_(ask(watching_));
}

AccessibilityBus::AccessibilityBus(std::optional<std::string> sessionBus) : sessionBus_(std::move(sessionBus)) {}

AccessibilityBus::~AccessibilityBus() { stopWatching(); }

std::string AccessibilityBus::address() const {
  // An address given to the constructor wins, even an empty one, which then counts as absent.
  // Otherwise the session's address is looked up anew for each use.
  if (sessionBus_) return *sessionBus_;
  return MessageBuses::sessionAddress().value_or("");
}

AccessibilityBus::State AccessibilityBus::state() const {
  GDBusConnection* bus = open(address());
  State answer = ask(bus);
  close(bus);
  return answer;
}

AccessibilityBus::State AccessibilityBus::enable() const {
  GDBusConnection* bus = open(address());
  if (bus == nullptr) return State::absent;
  GError* error = nullptr;
  // Auto-start allowed: where the session can start the bus, turning it on includes that.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, busName, busPath, "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  // The outcome of the Set is not trusted: the state is read back, so a refused change answers
  // what really holds.
  State answer = ask(bus);
  close(bus);
  return answer;
}

void AccessibilityBus::watch(std::function<void(State)> changed) {
  // An earlier watch must end first, or its thread and context would be overwritten while in use.
  stopWatching();
  changed_ = std::move(changed);
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // A subscription delivers its signals to the context that is the thread's default when it is
  // made. Without this they would go to the caller's context and not to the watching thread.
  g_main_context_push_thread_default(context_);
  watching_ = open(address());
  if (watching_ != nullptr) {
    // Only the bus's own object and name are listened to: a signal only makes us ask again.
    auto* onSignal = &AccessibilityBusSignals::onSignal;
    // Any sender is accepted here, but the path and the interface named in the signal must match.
    subscriptions_[0] = g_dbus_connection_signal_subscribe(watching_, nullptr, "org.freedesktop.DBus.Properties",
                                                           "PropertiesChanged", busPath, statusInterface,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
    // Tells of the bus appearing on the session or leaving it, which changes the answer without
    // any property signal.
    subscriptions_[1] = g_dbus_connection_signal_subscribe(watching_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                           "NameOwnerChanged", "/org/freedesktop/DBus", busName,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
  }
  // Pushing also took ownership of the context; it is given back before the new thread takes it.
  g_main_context_pop_thread_default(context_);
  // Started even without a connection; the loop then just idles, and stopping follows the same
  // path.
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

void AccessibilityBus::stopWatching() {
  // The context doubles as the sign that a watch is on, so a second stop, or the destructor after
  // one, does nothing.
  if (context_ == nullptr) return;
  // The quit is queued on the context and not called directly: if the thread had not yet entered
  // g_main_loop_run, a direct quit would be lost and the join would wait forever.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  if (thread_.joinable()) thread_.join();
  // Ended before the context is drained: a signal already queued for it is then not delivered.
  for (unsigned& subscription : subscriptions_) {
    if (watching_ != nullptr && subscription != 0) g_dbus_connection_signal_unsubscribe(watching_, subscription);
    subscription = 0;
  }
  close(watching_);
  watching_ = nullptr;
  // The thread has ended, so this one may run what is left in the context, without waiting for
  // more, before it is released.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  loop_ = nullptr;
  context_ = nullptr;
}

const char* AccessibilityBus::name(State state) {
  switch (state) {
    case State::absent: return "absent";
    case State::disabled: return "disabled";
    case State::enabled: return "enabled";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new state lacks its name.
  return "absent";
}

}  // namespace platform
