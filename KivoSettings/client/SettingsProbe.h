#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "platform/foundation/SerialQueue.h"

namespace kivo {

// Asks Kivo on a queue of its own, with short time-outs, so that polling (the setup window's
// permission checks) never holds the interface. Requests run one after another in the order
// asked; each completion runs on the main queue, in the same order.
class SettingsProbe final {
 public:
  static constexpr std::chrono::milliseconds defaultTimeout{500};
  static constexpr const char* queueLabel = "dk.brenvald.kivo.settings-probe";

  explicit SettingsProbe(std::string name, std::chrono::milliseconds timeout = defaultTimeout);

  const std::string& name() const;
  // Sends the message with an all-empty request; `completion` runs later on the main queue.
  void ask(SettingsBridge::Message message, std::function<void(std::optional<SettingsReply>)> completion);

 private:
  struct Port;
  std::shared_ptr<Port> port_;  // touched only on the queue
  platform::SerialQueue queue_;
};

}  // namespace kivo
