#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/MessagePortHost.h"
#include "platform/ipc/tests/IpcTestSupport.h"

namespace kivo::testing {

using RuntimeFolder = platform::testing::RuntimeFolder;

// Kivo's side of the bridge as the tests play it: the real message port under the bridge's
// name, decoding each request and answering from `answer` (none: an empty reply). It records
// every message with the request and the raw body it came with.
class BridgeTestHost final {
 public:
  struct Received {
    SettingsBridge::Message message;
    SettingsRequest request;
    std::optional<std::vector<std::uint8_t>> body;
  };
  using Answer = std::function<std::optional<SettingsReply>(SettingsBridge::Message, const SettingsRequest&)>;

  static std::string portName() { return SettingsBridge::portName(SettingsBridge::bundleIdentifier); }

  // Served on `loop` (the main queue when none).
  explicit BridgeTestHost(Answer answer = {}, platform::RunLoop* loop = nullptr) : answer_(std::move(answer)) {
    platform::MessagePortHost::Options options;
    options.loop = loop;
    auto opened = platform::MessagePortHost::open(
        portName(),
        [this](std::int32_t id, platform::MessagePortHost::Body body) -> platform::MessagePortHost::Body {
          auto message = SettingsBridge::messageFromRawValue(id);
          if (!message) return std::nullopt;
          SettingsRequest request = SettingsRequest::decode(body);
          received.push_back({*message, request, body});
          std::optional<SettingsReply> reply = answer_ ? answer_(*message, request) : std::nullopt;
          if (raw) return raw(*message);
          if (!reply) return std::nullopt;
          return reply->encode();
        },
        options);
    if (opened) port_ = std::move(*opened);
  }

  bool isOpen() const { return port_ != nullptr; }
  std::vector<SettingsBridge::Message> messages() const {
    std::vector<SettingsBridge::Message> result;
    for (const auto& entry : received) result.push_back(entry.message);
    return result;
  }

  std::vector<Received> received;
  // When set, the bytes answered in place of the encoded reply (for replies that do not decode).
  std::function<platform::MessagePortHost::Body(SettingsBridge::Message)> raw;

 private:
  Answer answer_;
  std::unique_ptr<platform::MessagePortHost> port_;
};

}  // namespace kivo::testing
