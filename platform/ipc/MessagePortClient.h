#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class RunLoop;

// The remote end of a named request/reply channel. Each send is one exchange: connect, write the
// message id and body within the send time-out, then wait for the reply within the receive
// time-out. A reply with no data is a success; only a failed exchange is a failure. A host
// that runs as another user is no port of ours: nothing is sent to it.
class MessagePortClient final {
 public:
  using Body = std::optional<std::vector<std::uint8_t>>;  // none: no data

  enum class Failure { noPort, sendFailed, sendTimedOut, receiveFailed, receiveTimedOut };

  // `folder` is the runtime folder when absent.
  explicit MessagePortClient(std::string name, std::optional<std::filesystem::path> folder = std::nullopt);

  // Whether a host is listening under the name: one that lets us in within `wait` (a busy host
  // may make a newcomer wait a moment for its place).
  [[nodiscard]] bool isReachable(std::chrono::milliseconds wait = std::chrono::milliseconds(500)) const;

  [[nodiscard]] std::expected<Body, Failure> send(std::int32_t messageId, const Body& body,
                                                  std::chrono::milliseconds sendTimeout,
                                                  std::chrono::milliseconds receiveTimeout) const;
  // The same exchange, but while it waits the given run loop keeps serving its posted work,
  // timers and sources, so that a program's main loop stays alive during a send from it (its
  // windows draw, its timers fire, a host on the same loop can answer). The time-outs are
  // measured on that loop's clock.
  [[nodiscard]] std::expected<Body, Failure> send(std::int32_t messageId, const Body& body,
                                                  std::chrono::milliseconds sendTimeout,
                                                  std::chrono::milliseconds receiveTimeout, RunLoop& serving) const;

 private:
  std::optional<std::filesystem::path> socketPath() const;
  // One exchange each; `unheard` tells that the host closed before it read the request.
  std::expected<Body, Failure> attempt(std::int32_t messageId, const Body& body, std::chrono::milliseconds sendTimeout,
                                       std::chrono::milliseconds receiveTimeout, bool& unheard) const;
  std::expected<Body, Failure> attempt(std::int32_t messageId, const Body& body, std::chrono::milliseconds sendTimeout,
                                       std::chrono::milliseconds receiveTimeout, RunLoop& serving, bool& unheard) const;
  std::expected<Body, Failure> retrying(
      std::chrono::milliseconds sendTimeout,
      const std::function<std::expected<Body, Failure>(std::chrono::milliseconds, bool&)>& exchange) const;

  std::string name_;
  std::optional<std::filesystem::path> folder_;
};

}  // namespace platform
