#include "Kivo/services/SettingsHost.h"

#include <fmt/format.h>

#include "platform/foundation/Folders.h"
#include "shared/LogSubsystem.h"

namespace kivo {

SettingsHost::SettingsHost(Handler handler) : SettingsHost(std::move(handler), Options{}) {}

SettingsHost::SettingsHost(Handler handler, Options options)
    : log_(logSubsystem(), "settingsbridge"),
      handler_(std::move(handler)),
      options_(std::move(options)),
      unknownMessages_(10, std::chrono::minutes(1),
                       options_.loop != nullptr ? options_.loop->clock() : platform::mainQueue().clock()) {}

std::string SettingsHost::portName() { return SettingsBridge::portName(SettingsBridge::bundleIdentifier); }

bool SettingsHost::open() {
  if (port_) return true;
  platform::MessagePortHost::Options options;
  options.folder = options_.folder;
  options.loop = options_.loop;
  options.acceptsPeer = options_.acceptsPeer;
  options.onRefusedPeer = [log = log_](const platform::PeerCredentials& peer) {
    log.error(fmt::format("Afviste en besked fra en anden bruger (uid {}, pid {})", peer.uid, peer.pid));
  };
  // The port calls back on its loop, the main one, so the handler runs one message at a time
  // there; the host lives for the whole run, so the callback may hold it by pointer.
  auto opened = platform::MessagePortHost::open(
      portName(), [this](std::int32_t id, Body body) { return answer(id, body); }, std::move(options));
  if (!opened) {
    if (opened.error() == platform::MessagePortHost::Failure::nameTaken) {
      log_.error(fmt::format("Kanalen kunne ikke åbnes, navnet {} er optaget", portName()));
    } else if (opened.error() == platform::MessagePortHost::Failure::noPrivateFolder) {
      // Without the bridge the settings program cannot reach Kivo at all: say where it failed.
      std::string where = options_.folder ? options_.folder->string() : "runtime-mappen";
      if (!options_.folder) {
        auto runtime = platform::Folders::runtime(std::string(SettingsBridge::bundleIdentifier));
        where = runtime ? runtime->string() : fmt::format("runtime-mappen (fejl {})", static_cast<int>(runtime.error()));
      }
      log_.error(fmt::format("Kanalen {} kunne ikke åbnes: ingen privat mappe ({})", portName(), where));
    } else {
      log_.error(fmt::format("Kanalen kunne ikke åbnes: {} (fejl {})", portName(), static_cast<int>(opened.error())));
    }
    return false;
  }
  port_ = std::move(*opened);
  return true;
}

void SettingsHost::close() { port_.reset(); }

std::optional<SettingsBridge::Message> SettingsHost::messageForID(std::int32_t id) {
  if (id < 1 || id > SettingsBridge::highestMessageId) return std::nullopt;
  return SettingsBridge::messageFromRawValue(id);
}

SettingsHost::Body SettingsHost::answer(std::int32_t messageId, const Body& body) const {
  auto message = messageForID(messageId);
  if (!message) {
    unknownMessages_.log(log_, platform::LogLevel::error, fmt::format("Ukendt besked {} fra hjælperen", messageId));
    return std::nullopt;
  }
  // An unreadable body reads as a request with no field; the message is still handled.
  SettingsRequest request = SettingsRequest::decode(body);
  SettingsReply reply = handler_(*message, request);
  return reply.encode();
}

}  // namespace kivo
