#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogThrottle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/MessagePortHost.h"

namespace kivo {

// Kivo's end of the settings bridge: a named message port on the main run loop. Each message
// is an id and a property-list body; the host turns the id into a message kind, decodes the body
// into a request, lets its handler answer and returns the encoded reply. The port exists only
// while KivoSettings runs or is being started: the settings helper opens and closes it.
// Peers of another user are refused by the port before a byte of theirs is read.
class SettingsHost final {
 public:
  using Handler = std::function<SettingsReply(SettingsBridge::Message, const SettingsRequest&)>;
  using Body = platform::MessagePortHost::Body;

  struct Options {
    // The per-user runtime folder when absent.
    std::optional<std::filesystem::path> folder = std::nullopt;
    // The main queue when absent.
    platform::RunLoop* loop = nullptr;
    platform::PeerCheck acceptsPeer = platform::isSameUser;
  };

  explicit SettingsHost(Handler handler);
  SettingsHost(Handler handler, Options options);
  SettingsHost(const SettingsHost&) = delete;
  SettingsHost& operator=(const SettingsHost&) = delete;

  // Opens the port unless it is open; whether a port is open afterwards.
  bool open();
  // Closes the port; nothing when closed.
  void close();
  bool isOpen() const { return port_ != nullptr; }

  // The reply to one message: none for an unknown id or a reply without any field.
  Body answer(std::int32_t messageId, const Body& body) const;
  static std::optional<SettingsBridge::Message> messageForID(std::int32_t id);
  // Both programs name the port from the same constant, never from the bundle.
  static std::string portName();

 private:
  platform::Logger log_;
  Handler handler_;
  Options options_;
  std::unique_ptr<platform::MessagePortHost> port_;
  // A peer that keeps sending unknown ids is told about in the log a few times a minute, not
  // once per message.
  mutable platform::LogThrottle unknownMessages_;
};

}  // namespace kivo
