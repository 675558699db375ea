#include "KivoSettings/client/SettingsProbe.h"

#include "core/settings/SettingsRequest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/MessagePortClient.h"

namespace kivo {

struct SettingsProbe::Port {
  std::string name;
  std::chrono::milliseconds timeout;
  std::optional<platform::MessagePortClient> remote;

  std::optional<SettingsReply> sendNow(SettingsBridge::Message message) {
    if (!remote) remote.emplace(name);
    // An all-empty request has no body.
    auto body = SettingsRequest{}.encode();
    auto answer = remote->send(SettingsBridge::rawValue(message), body, timeout, timeout);
    if (!answer) {
      remote.reset();
      return std::nullopt;
    }
    return SettingsReply::decode(*answer);
  }
};

SettingsProbe::SettingsProbe(std::string name, std::chrono::milliseconds timeout)
    : port_(std::make_shared<Port>(Port{std::move(name), timeout, std::nullopt})), queue_(queueLabel) {}

const std::string& SettingsProbe::name() const { return port_->name; }

void SettingsProbe::ask(SettingsBridge::Message message, std::function<void(std::optional<SettingsReply>)> completion) {
  // The work holds the port, not the probe, so a probe dropped meanwhile is not kept alive by
  // its queue, and its queue is never destroyed from its own worker.
  queue_.async([port = port_, message, completion = std::move(completion)]() mutable {
    auto reply = port->sendNow(message);
    platform::mainQueue().post([completion = std::move(completion), reply = std::move(reply)] { completion(reply); });
  });
}

}  // namespace kivo
