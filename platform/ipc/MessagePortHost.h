#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ipc/PeerCredentials.h"

namespace platform {

// The local end of a named request/reply channel: one listening socket in the private runtime
// folder, each request answered on the host's run loop (the main queue unless told otherwise),
// one at a time. Only one host may hold a name; a socket left behind by a host that died is
// reclaimed. Peers of another user are refused before a byte of theirs is read.
class MessagePortHost final {
 public:
  using Body = std::optional<std::vector<std::uint8_t>>;  // none: no data (an empty body)
  using Handler = std::function<Body(std::int32_t messageId, Body body)>;

  enum class Failure { noPrivateFolder, nameTaken, badName, socketFailed };

  struct Options {
    std::optional<std::filesystem::path> folder = std::nullopt;  // the runtime folder when absent
    RunLoop* loop = nullptr;                      // the main queue when absent
    PeerCheck acceptsPeer = isSameUser;
    std::function<void(const PeerCredentials&)> onRefusedPeer = {};
    // How long writing a reply may block before the exchange is dropped.
    std::chrono::milliseconds replyTimeout{3000};
  };

  static std::expected<std::unique_ptr<MessagePortHost>, Failure> open(const std::string& name, Handler handler,
                                                                       Options options);
  static std::expected<std::unique_ptr<MessagePortHost>, Failure> open(const std::string& name, Handler handler) {
    return open(name, std::move(handler), Options{});
  }
  ~MessagePortHost();
  MessagePortHost(const MessagePortHost&) = delete;
  MessagePortHost& operator=(const MessagePortHost&) = delete;

  const std::filesystem::path& socketPath() const { return socketPath_; }

 private:
  struct Connection {
    int socket = -1;
    RunLoop::SourceId source = 0;
    std::vector<std::uint8_t> received;
  };

  MessagePortHost() = default;
  void acceptPending();
  void serve(int socket);
  void drop(int socket);
  void answer(Connection& connection, std::int32_t messageId, Body body);

  std::filesystem::path socketPath_;
  int lockFile_ = -1;
  int listener_ = -1;
  RunLoop::SourceId listenerSource_ = 0;
  RunLoop* loop_ = nullptr;
  Handler handler_;
  Options options_;
  std::map<int, Connection> connections_;
};

}  // namespace platform
