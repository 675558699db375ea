#include "platform/system/WakeWatch.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/system/MessageBuses.h"

namespace platform {

namespace {

void onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
  gboolean sleeping = TRUE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &sleeping);
  auto* callbacks = static_cast<WakeWatch::Callbacks*>(data);
  if (!sleeping && callbacks->didWake) callbacks->didWake();
  // The screens wake with the machine, whatever the screen saver says after.
  if (!sleeping && callbacks->screensDidWake) callbacks->screensDidWake();
}

void onScreenSaver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                   gpointer data) {
  gboolean active = TRUE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &active);
  auto* callbacks = static_cast<WakeWatch::Callbacks*>(data);
  if (!active && callbacks->screensDidWake) callbacks->screensDidWake();
}

}  // namespace

WakeWatch::WakeWatch(Callbacks callbacks, std::optional<std::string> systemBus, std::optional<std::string> sessionBus)
    : callbacks_(std::move(callbacks)) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Subscriptions deliver to the context that is the thread's default when they are made.
  g_main_context_push_thread_default(context_);
  if (!systemBus) systemBus = MessageBuses::systemAddress();
  if (!sessionBus) sessionBus = MessageBuses::sessionAddress();
  if (systemBus) system_ = MessageBuses::connect(*systemBus);
  sessionAddress_ = sessionBus;
  listenToSession();
  // Only the signal's path and interface are matched: a wake only makes its listeners look
  // again, so a stray sender can do no harm.
  if (system_ != nullptr) {
    g_dbus_connection_signal_subscribe(system_, nullptr, "org.freedesktop.login1.Manager", "PrepareForSleep",
                                       "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPrepareForSleep,
                                       &callbacks_, nullptr);
  }
  g_main_context_pop_thread_default(context_);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

void WakeWatch::listenToSession() {
  if (!sessionAddress_) return;
  session_ = MessageBuses::connect(*sessionAddress_);
  if (session_ == nullptr) return;
  g_dbus_connection_signal_subscribe(session_, nullptr, "org.freedesktop.ScreenSaver", "ActiveChanged", nullptr,
                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onScreenSaver, &callbacks_, nullptr);
  // Told on this context, the thread default when the connection was made.
  closedHandler_ = g_signal_connect(session_, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                                      static_cast<WakeWatch*>(self)->sessionLost();
                                    }),
                                    this);
  sessionListening_ = true;
  retrySeconds_ = 1;
}

void WakeWatch::sessionLost() {
  sessionListening_ = false;
  if (session_ != nullptr) {
    if (closedHandler_ != 0) g_signal_handler_disconnect(session_, closedHandler_);
    closedHandler_ = 0;
    g_object_unref(session_);
    session_ = nullptr;
  }
  retry_ = g_timeout_source_new_seconds(retrySeconds_);
  g_source_set_callback(
      retry_,
      [](gpointer self) -> gboolean {
        auto* watch = static_cast<WakeWatch*>(self);
        g_source_unref(watch->retry_);
        watch->retry_ = nullptr;
        watch->listenToSession();
        if (watch->session_ == nullptr) {
          watch->retrySeconds_ = std::min(watch->retrySeconds_ * 2, 30u);
          watch->sessionLost();
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(retry_, context_);
}

WakeWatch::~WakeWatch() {
  // Asked of the loop itself, so that a loop that has not begun to run yet still ends.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  if (thread_.joinable()) thread_.join();
  if (retry_ != nullptr) {
    g_source_destroy(retry_);
    g_source_unref(retry_);
    retry_ = nullptr;
  }
  if (system_ != nullptr) {
    g_dbus_connection_close_sync(system_, nullptr, nullptr);
    g_object_unref(system_);
  }
  if (session_ != nullptr) {
    if (closedHandler_ != 0) g_signal_handler_disconnect(session_, closedHandler_);
    g_dbus_connection_close_sync(session_, nullptr, nullptr);
    g_object_unref(session_);
  }
  // Closing may leave work for the context; run it so nothing holds on to the connections.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

}  // namespace platform
