#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "KivoSettings/client/SettingsChannel.h"
#include "KivoSettings/client/SettingsProbe.h"
#include "platform/ipc/MessagePortClient.h"

namespace kivo {

// The settings program's end of the bridge: one message at a time to Kivo's message port,
// sent from the main thread. While it waits for the reply the main run loop keeps serving
// (timers fire, windows draw), bounded by the send and receive time-outs. Every failure is no
// reply; nothing is retried, and the next send starts again from connecting.
class SettingsClient final : public SettingsChannel {
 public:
  static constexpr std::chrono::milliseconds defaultTimeout{3000};

  struct Timeouts {
    std::chrono::milliseconds send = defaultTimeout;
    std::chrono::milliseconds receive = defaultTimeout;
    std::chrono::milliseconds probe = SettingsProbe::defaultTimeout;
  };

  explicit SettingsClient(std::string name) : SettingsClient(std::move(name), Timeouts{}) {}
  SettingsClient(std::string name, Timeouts timeouts);

  const std::string& name() const { return name_; }
  // Whether Kivo's port can be reached now (or was, by the last exchange that succeeded).
  [[nodiscard]] bool connect();
  [[nodiscard]] std::optional<SettingsReply> send(SettingsBridge::Message message,
                                                  const SettingsRequest& request) override;
  // The background variant, made with the same name on first use.
  SettingsProbe& probe();

 private:
  std::string name_;
  Timeouts timeouts_;
  std::optional<platform::MessagePortClient> remote_;
  std::unique_ptr<SettingsProbe> probe_;
};

}  // namespace kivo
