#include "Kivo/services/FocusNotifier.h"

#include <gio/gio.h>

#include "core/settings/SettingsBridge.h"
#include "platform/system/MessageBuses.h"

namespace kivo {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr int callTimeoutMilliseconds = 2000;

}  // namespace

FocusNotifier::FocusNotifier(std::optional<std::string> busAddress, platform::RunLoop& main)
    : address_(std::move(busAddress)), main_(main), log_(std::string(SettingsBridge::bundleIdentifier), "focustimer") {}

FocusNotifier::~FocusNotifier() {
  alive_->store(false);
  queue_.sync([this] {
    if (connection_ != nullptr) g_object_unref(connection_);
    connection_ = nullptr;
  });
}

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
  if (connection_ == nullptr && address_) connection_ = platform::MessageBuses::connect(*address_);
  return connection_;
}

std::optional<FocusNotifier::Authorization> FocusNotifier::ask() {
  GDBusConnection* bus = connection();
  if (bus == nullptr) return Authorization::denied;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, service, objectPath, service, "GetServerInformation", nullptr,
                                                G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE,
                                                callTimeoutMilliseconds, nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return Authorization::denied;
  }
  g_variant_unref(reply);
  return Authorization::authorized;
}

void FocusNotifier::refreshAuthorization() {
  queue_.async([this, alive = alive_] {
    auto answer = ask();
    main_.post([this, alive, answer] {
      if (alive->load()) lastAuthorization_ = answer;
    });
  });
}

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
      GVariantBuilder hints;
      g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
      GVariant* reply = g_dbus_connection_call_sync(
          bus, service, objectPath, service, "Notify",
          g_variant_new("(susssasa{sv}i)", "Kivo", 0u, "", notice.title.c_str(), notice.body.c_str(), &actions, &hints,
                        -1),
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

void FocusNotifier::waitUntilIdle() {
  queue_.sync([] {});
}

}  // namespace kivo
