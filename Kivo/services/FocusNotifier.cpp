/*
 * Sends desktop notices over the session bus and remembers whether the last attempt or query found
 * a notification service. The blocking bus calls run on a serial queue, which also owns the
 * connection, so the caller does not wait for them. Answers travel back through the main run loop,
 * and lastAuthorization_ is written only there. A shared alive flag lets an answer that lands
 * after destruction be dropped.
 */
#include "Kivo/services/FocusNotifier.h"

#include <gio/gio.h>

#include <filesystem>
#include <string_view>

#include "core/settings/SettingsBridge.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/MessageBuses.h"

namespace kivo {

namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
// Applies to each call by itself: ask() makes up to two, so it can hold the queue for about four
// seconds.
constexpr int callTimeoutMilliseconds = 2000;

}  // namespace

std::string FocusNotifier::appIcon() {
  // A function-local static, so the files are looked up once per process and an empty result is
  // kept as well. The PNG wins when both exist.
  static const std::string icon = [] {
    for (const char* name : {"AppIcon.png", "AppIcon.svg"}) {
      auto path = platform::Bundle::main().resourcesPath() / name;
      std::error_code missing;
      if (!std::filesystem::is_regular_file(path, missing)) continue;
      // GLib accepts only an absolute path here and returns null on failure. The string is
      // allocated and must go back through g_free, hence the copy into text first.
      gchar* uri = g_filename_to_uri(std::filesystem::absolute(path, missing).c_str(), nullptr, nullptr);
      std::string text = uri != nullptr ? uri : "";
      g_free(uri);
      if (!text.empty()) return text;
    }
    return std::string();
  }();
  return icon;
}

// The floating result is consumed when g_variant_new packs it through "@a{sv}", so callers that do
// so must not unref it. Each notice needs a fresh value.
GVariant* FocusNotifier::hints() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // The desktop entry Kivo's login item is written as: its id without ".desktop".
  g_variant_builder_add(&builder, "{sv}", "desktop-entry", g_variant_new_string(std::string(SettingsBridge::bundleIdentifier).c_str()));
  return g_variant_builder_end(&builder);
}

FocusNotifier::FocusNotifier(std::optional<std::string> busAddress, platform::RunLoop& main)
    : address_(std::move(busAddress)), main_(main), log_(std::string(SettingsBridge::bundleIdentifier), "focustimer") {}

FocusNotifier::~FocusNotifier() {
  // Cleared before the queue is drained: jobs still waiting there may post answers to the main
  // loop, and those run after this object is gone. They hold the flag by shared pointer and see
  // false.
  alive_->store(false);
  // Waits for queued jobs, which use this object, and drops the connection on the queue that owns
  // it.
  queue_.sync([this] {
    if (connection_ != nullptr) g_object_unref(connection_);
    connection_ = nullptr;
  });
}

// False until a first answer has come in, since lastAuthorization_ starts empty.
bool FocusNotifier::allowsNotices() const {
  return lastAuthorization_ &&
         (*lastAuthorization_ == Authorization::authorized || *lastAuthorization_ == Authorization::provisional);
}

GDBusConnection* FocusNotifier::connection() {
  // A bus that went is connected to again at the next notice, should one be back by then.
  if (connection_ != nullptr && g_dbus_connection_is_closed(connection_)) {
    g_object_unref(connection_);
    connection_ = nullptr;
  }
  // Without an address the result stays null. A failed connect leaves null too, so the next call
  // tries again.
  if (connection_ == nullptr && address_) connection_ = platform::MessageBuses::connect(*address_);
  return connection_;
}

// Asks in two steps: a running service answers GetServerInformation at once; failing that, the bus
// is asked whether it could start one. Blocks, so it belongs on the queue.
std::optional<FocusNotifier::Authorization> FocusNotifier::ask() {
  GDBusConnection* bus = connection();
  if (bus == nullptr) return Authorization::denied;
  // Asked without starting the service: a service the bus would start for a notice counts as
  // there, and is started only when a notice is due.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, service, objectPath, service, "GetServerInformation", nullptr,
                                                G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                callTimeoutMilliseconds, nullptr, &error);
  // Also sets error back to null, which GLib requires before the variable is passed to the second
  // call.
  g_clear_error(&error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return Authorization::authorized;
  }
  GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                callTimeoutMilliseconds, nullptr, &error);
  g_clear_error(&error);
  if (names == nullptr) return Authorization::denied;
  bool startable = false;
  GVariantIter* iterator = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iterator);
  // "&s" borrows each name from the reply, so names are not freed, but they are valid only until
  // names is unreferenced.
  while (g_variant_iter_loop(iterator, "&s", &name)) {
    if (std::string_view(name) == service) startable = true;
  }
  g_variant_iter_free(iterator);
  g_variant_unref(names);
  return startable ? Authorization::authorized : Authorization::denied;
}

void FocusNotifier::refreshAuthorization() {
  queue_.async([this, alive = alive_] {
    auto answer = ask();
    main_.post([this, alive, answer] {
      if (alive->load()) lastAuthorization_ = answer;
    });
  });
}

// The notice is built on the calling thread and copied into the job, so ended need not outlive
// this call. The outcome of sending also updates lastAuthorization_, which spares a separate
// query.
void FocusNotifier::phaseEnded(const FocusRun& ended, std::optional<FocusPhase> next, bool wanted) {
  auto notice = FocusNotice::make(ended.preset.name, ended.phase, next, wanted);
  if (!notice) return;
  queue_.async([this, alive = alive_, notice = *notice] {
    GDBusConnection* bus = connection();
    std::optional<Authorization> answer;
    if (bus == nullptr) {
      log_.error("fokusbeskeden kunne ikke vises, fordi der ingen sessionsbus er");
      answer = Authorization::denied;
    } else {
      GError* error = nullptr;
      GVariantBuilder actions;
      g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
      // The "as" format ends the actions builder itself, and the call consumes the floating
      // arguments even when it fails; only the reply is left to release. 0 replaces no earlier
      // notice, and -1 leaves the display time to the service.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, service, objectPath, service, "Notify",
          g_variant_new("(susssas@a{sv}i)", "Kivo", 0u, appIcon().c_str(), notice.title.c_str(), notice.body.c_str(),
                        &actions, hints(), -1),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr, &error);
      if (reply == nullptr) {
        log_.error(std::string("fokusbeskeden kunne ikke vises: ") + (error != nullptr ? error->message : ""));
        g_clear_error(&error);
        answer = Authorization::denied;
      } else {
        g_variant_unref(reply);
        answer = Authorization::authorized;
      }
    }
    main_.post([this, alive, answer] {
      if (alive->load()) lastAuthorization_ = answer;
    });
  });
}

// Unlike phaseEnded(), leaves lastAuthorization_ as it was and logs nothing when no reply comes.
void FocusNotifier::post(std::string title, std::string body) {
  queue_.async([this, title = std::move(title), body = std::move(body)] {
    GDBusConnection* bus = connection();
    if (bus == nullptr) return;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, service, objectPath, service, "Notify",
        g_variant_new("(susssas@a{sv}i)", "Kivo", 0u, appIcon().c_str(), title.c_str(), body.c_str(), &actions,
                      hints(), -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr, &error);
    if (reply != nullptr) g_variant_unref(reply);
    g_clear_error(&error);
  });
}

void FocusNotifier::waitUntilIdle() {
  // The queue is serial, so this empty job runs after those queued earlier. Their answers may
  // still be waiting on the main loop.
  queue_.sync([] {});
}

}  // namespace kivo
