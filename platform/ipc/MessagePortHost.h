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
#include "platform/ipc/MessageFrame.h"
#include "platform/ipc/PeerCredentials.h"

namespace platform {

// The local end of a named request/reply channel: one listening socket in the private runtime
// folder, each request answered on the host's run loop (the main queue unless told otherwise),
// one at a time. Only one host may hold a name; a socket left behind by a host that died is
// reclaimed. Peers of another user are refused before a byte of theirs is read. What peers can
// make the host hold is bounded: connections, the bytes of unfinished requests, and how long a
// silent connection stays. A full host still lets a newcomer in: it closes the oldest
// connection that has sent nothing (else the one heard from least recently), so that peers
// which only hold connections open cannot keep a client that talks from being answered.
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
    // A connection that sends nothing for this long (on the loop's clock) is closed, so that
    // peers which connect and stall do not hold their place for ever.
    std::chrono::milliseconds idleTimeout{5000};
    // At most this many connections are open at once; a peer that comes while that many are
    // takes the place of the oldest silent one.
    std::size_t maximumConnections = 32;
    // The bytes all unfinished requests may hold together, counted as each announces its
    // length: a request that would go beyond is dropped. Room for one of the largest bodies
    // beside many of the usual few kilobytes.
    std::size_t maximumPendingBytes = MessageFrame::requestHeaderSize + MessageFrame::maximumBodySize + (4u << 20);
    // When the process has no descriptor left to accept with, the listener rests this long
    // (on the loop's clock) before it tries again, instead of waking the loop at once.
    std::chrono::milliseconds acceptPause{250};
  };

  [[nodiscard]] static std::expected<std::unique_ptr<MessagePortHost>, Failure> open(const std::string& name,
                                                                                     Handler handler, Options options);
  [[nodiscard]] static std::expected<std::unique_ptr<MessagePortHost>, Failure> open(const std::string& name,
                                                                                     Handler handler) {
    return open(name, std::move(handler), Options{});
  }
  ~MessagePortHost();
  MessagePortHost(const MessagePortHost&) = delete;
  MessagePortHost& operator=(const MessagePortHost&) = delete;

  const std::filesystem::path& socketPath() const { return socketPath_; }
  // What the host holds now: open connections and the bytes their unfinished requests claim.
  std::size_t connectionCount() const { return connections_.size(); }
  std::size_t pendingBytes() const { return pendingBytes_; }

 private:
  struct Connection {
    int socket = -1;
    RunLoop::SourceId source = 0;
    RunLoop::TimerId idleTimer = 0;
    std::vector<std::uint8_t> received;
    std::size_t charged = 0;  // its share of pendingBytes_
    std::uint64_t accepted = 0;  // order of arrival
    std::uint64_t heard = 0;     // when it last sent bytes, in the same order; 0: never
  };

  MessagePortHost() = default;
  void acceptPending();
  void serve(int socket);
  void drop(int socket);
  // Makes room for a newcomer: closes the oldest silent connection other than `keep`, else the
  // one heard from least recently.
  void evictFor(int keep);
  void answer(Connection& connection, std::int32_t messageId, Body body);
  void watchListener();
  void unwatchListener();
  void restartIdleTimer(Connection& connection);
  // Charges the connection for `claim` bytes in all; false when that would exceed the bound.
  bool charge(Connection& connection, std::size_t claim);

  std::filesystem::path socketPath_;
  int lockFile_ = -1;
  int listener_ = -1;
  RunLoop::SourceId listenerSource_ = 0;
  RunLoop::TimerId acceptPauseTimer_ = 0;
  std::size_t pendingBytes_ = 0;
  std::uint64_t sequence_ = 0;
  bool closing_ = false;
  RunLoop* loop_ = nullptr;
  Handler handler_;
  Options options_;
  std::map<int, Connection> connections_;
};

}  // namespace platform
