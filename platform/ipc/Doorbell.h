#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace platform {

// A payload-less notification that any number of listeners receive. Each listener is a datagram
// socket in a private folder named after the doorbell; ringing sends every listener one empty
// datagram, and clears away sockets whose listener has died.
class Doorbell final {
 public:
  enum class Failure { noPrivateFolder, badName, socketFailed };

  // `folder` is the runtime folder when absent. Answers how many listeners were rung.
  [[nodiscard]]
  static std::expected<int, Failure> post(const std::string& name,
                                          const std::optional<std::filesystem::path>& folder = std::nullopt);

  // Listens until destroyed; `rung` runs on the loop (the main queue when absent) once per ring.
  [[nodiscard]]
  static std::expected<std::unique_ptr<Doorbell>, Failure> listen(
      const std::string& name, std::function<void()> rung, RunLoop* loop = nullptr,
      const std::optional<std::filesystem::path>& folder = std::nullopt);

  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

 private:
  Doorbell() = default;
  void receive();

  std::filesystem::path socketPath_;
  int socket_ = -1;
  RunLoop* loop_ = nullptr;
  RunLoop::SourceId source_ = 0;
  std::function<void()> rung_;
};

}  // namespace platform
