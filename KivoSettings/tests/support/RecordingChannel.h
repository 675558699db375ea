#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/client/SettingsChannel.h"
#include "platform/ui/AccessibilityElement.h"

namespace kivo::testing {

// A channel that records every message with its request and answers from a table of replies
// (none for a message without one: Kivo did not answer).
class RecordingChannel final : public SettingsChannel {
 public:
  struct Sent {
    SettingsBridge::Message message;
    SettingsRequest request;
  };
  std::function<std::optional<SettingsReply>(SettingsBridge::Message, const SettingsRequest&)> answer;
  std::vector<Sent> sent;

  std::optional<SettingsReply> send(SettingsBridge::Message message, const SettingsRequest& request) override {
    sent.push_back({message, request});
    return answer ? answer(message, request) : std::nullopt;
  }
  std::vector<SettingsBridge::Message> messages() const {
    std::vector<SettingsBridge::Message> out;
    for (const auto& entry : sent) out.push_back(entry.message);
    return out;
  }
  bool sentAny(SettingsBridge::Message message) const {
    for (const auto& entry : sent) {
      if (entry.message == message) return true;
    }
    return false;
  }
};

// The element of the accessibility tree with that identifier, as an assistive tool finds it.
inline platform::AccessibilityElement* findElement(platform::AccessibilityElement& root, const std::string& identifier) {
  if (root.accessibilityIdentifier() == identifier) return &root;
  for (auto* child : root.accessibilityChildren()) {
    if (!child) continue;
    if (auto* found = findElement(*child, identifier)) return found;
  }
  return nullptr;
}

}  // namespace kivo::testing
