#pragma once

#include <optional>

#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"

namespace kivo {

// The way every part of the settings program reaches Kivo: one message with its request out,
// Kivo's reply back, or none when Kivo did not answer. Callers decide what no reply means.
class SettingsChannel {
 public:
  virtual ~SettingsChannel() = default;

  [[nodiscard]] virtual std::optional<SettingsReply> send(SettingsBridge::Message message,
                                                          const SettingsRequest& request) = 0;
  // The message with a request whose every field is absent.
  [[nodiscard]] std::optional<SettingsReply> request(SettingsBridge::Message message) {
    return send(message, SettingsRequest{});
  }
};

}  // namespace kivo
