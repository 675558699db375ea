#include "KivoSettings/client/SettingsClient.h"

#include "platform/foundation/RunLoop.h"

namespace kivo {

SettingsClient::SettingsClient(std::string name, Timeouts timeouts) : name_(std::move(name)), timeouts_(timeouts) {}

bool SettingsClient::connect() {
  // Each exchange opens its own connection, so a port that a restarted Kivo opened anew under
  // the same name is reached by the next send without any other step.
  if (remote_) return true;
  platform::MessagePortClient candidate(name_);
  if (!candidate.isReachable()) return false;
  remote_.emplace(std::move(candidate));
  return true;
}

std::optional<SettingsReply> SettingsClient::send(SettingsBridge::Message message, const SettingsRequest& request) {
  if (!connect()) return std::nullopt;
  auto body = request.encode();  // no body when the request carries no field
  auto answer = remote_->send(SettingsBridge::rawValue(message), body, timeouts_.send, timeouts_.receive,
                              platform::mainQueue());
  if (!answer) {
    remote_.reset();
    return std::nullopt;
  }
  // A successful exchange always gives a reply; no data or unreadable data gives one whose
  // every field is absent.
  return SettingsReply::decode(*answer);
}

SettingsProbe& SettingsClient::probe() {
  if (!probe_) probe_ = std::make_unique<SettingsProbe>(name_, timeouts_.probe);
  return *probe_;
}

}  // namespace kivo
