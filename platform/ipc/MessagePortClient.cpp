#include "platform/ipc/MessagePortClient.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/MessageFrame.h"
#include "platform/ipc/PeerCredentials.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

class Socket {
 public:
  Socket() : descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Connects within the deadline; a missing socket or one nobody listens on is no port. A host
// whose backlog is full refuses at once (a local socket never connects in the background):
// the host keeps taking peers in, so the attempt is repeated, after `pause`, until it gets a
// place or the deadline passes.
std::optional<MessagePortClient::Failure> connectTo(const Socket& socket, const std::filesystem::path& path,
                                                    SteadyClock::time_point deadline,
                                                    const std::function<void()>& pause) {
  auto address = LocalSocket::address(path);
  if (socket.get() < 0 || !address) {
    return MessagePortClient::Failure::noPort;
  }
  while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN) {
      return MessagePortClient::Failure::noPort;
    }
    if (SteadyClock::now() >= deadline) {
      return MessagePortClient::Failure::sendTimedOut;
    }
    pause();
  }
  // The kernel recorded who listens on the socket; a socket another user put under our name
  // (while the folder stood open, say) must not hear our requests nor answer them.
  auto host = PeerCredentials::of(socket.get());
  if (!host || !isSameUser(*host)) {
    return MessagePortClient::Failure::noPort;
  }
  return std::nullopt;
}

// Whether the host, closing the connection while we still wrote, said it made room with it.
bool toldBusy(int socket) {
  std::uint8_t frame[MessageFrame::replyHeaderSize];
  ssize_t count = ::recv(socket, frame, sizeof frame, MSG_DONTWAIT);
  return count == static_cast<ssize_t>(sizeof frame) && MessageFrame::isBusy(frame);
}

// Between two attempts to connect to a full host: short, so that the place a full host makes
// is likely still free.
void shortPause() { ::poll(nullptr, 0, 1); }

// A send that cannot start: no folder for the socket, a name that is no plain file name, or a
// body larger than one frame carries.
std::optional<MessagePortClient::Failure> refusal(const std::optional<std::filesystem::path>& path,
                                                  const std::string& name, const MessagePortClient::Body& body) {
  if (!path || name.empty() || name.find('/') != std::string::npos) {
    return MessagePortClient::Failure::noPort;
  }
  if (body && body->size() > MessageFrame::maximumBodySize) {
    return MessagePortClient::Failure::sendFailed;
  }
  return std::nullopt;
}

// Writes the whole request; `waitForRoom` waits while the socket has no room and answers false
// once the send time-out has passed.
std::optional<MessagePortClient::Failure> writeRequest(const Socket& socket, std::int32_t messageId,
                                                       const MessagePortClient::Body& body,
                                                       const std::function<bool()>& waitForRoom) {
  std::vector<std::uint8_t> frame =
      MessageFrame::request(messageId, body ? std::span<const std::uint8_t>(*body) : std::span<const std::uint8_t>());
  std::size_t sent = 0;
  while (sent < frame.size()) {
    ssize_t written = ::send(socket.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitForRoom()) {
        return MessagePortClient::Failure::sendTimedOut;
      }
    } else {
      return MessagePortClient::Failure::sendFailed;
    }
  }
  return std::nullopt;
}

// The reply once the received bytes hold all of it; none while more is needed.
std::optional<std::expected<MessagePortClient::Body, MessagePortClient::Failure>> completeReply(
    const std::vector<std::uint8_t>& received, bool& busy) {
  if (MessageFrame::isBusy(received)) {
    busy = true;
    return std::unexpected(MessagePortClient::Failure::receiveFailed);
  }
  MessageFrame::Header header;
  switch (MessageFrame::replyHeader(received, header)) {
    case MessageFrame::Parse::malformed:
      return std::unexpected(MessagePortClient::Failure::receiveFailed);
    case MessageFrame::Parse::complete:
      if (received.size() >= MessageFrame::replyHeaderSize + header.length) {
        if (header.length == 0) {
          return MessagePortClient::Body{};
        }
        return MessagePortClient::Body(std::vector<std::uint8_t>(
            received.begin() + MessageFrame::replyHeaderSize,
            received.begin() + static_cast<std::ptrdiff_t>(MessageFrame::replyHeaderSize + header.length)));
      }
      return std::nullopt;
    case MessageFrame::Parse::needMore:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

MessagePortClient::MessagePortClient(std::string name, std::optional<std::filesystem::path> folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

std::optional<std::filesystem::path> MessagePortClient::socketPath() const {
  if (folder_) {
    return *folder_ / name_;
  }
  auto runtime = Folders::runtime(std::string(LocalSocket::runtimeBundle));
  if (!runtime) {
    return std::nullopt;
  }
  return *runtime / name_;
}

bool MessagePortClient::isReachable(std::chrono::milliseconds wait) const {
  auto path = socketPath();
  if (!path) {
    return false;
  }
  Socket socket;
  return !connectTo(socket, *path, SteadyClock::now() + wait, shortPause);
}

std::expected<MessagePortClient::Body, MessagePortClient::Failure> MessagePortClient::send(
    std::int32_t messageId, const Body& body, std::chrono::milliseconds sendTimeout,
    std::chrono::milliseconds receiveTimeout) const {
  return retrying(sendTimeout, [&](std::chrono::milliseconds left, bool& unheard) {
    return attempt(messageId, body, left, receiveTimeout, unheard);
  });
}

std::expected<MessagePortClient::Body, MessagePortClient::Failure> MessagePortClient::send(
    std::int32_t messageId, const Body& body, std::chrono::milliseconds sendTimeout,
    std::chrono::milliseconds receiveTimeout, RunLoop& serving) const {
  return retrying(sendTimeout, [&](std::chrono::milliseconds left, bool& unheard) {
    return attempt(messageId, body, left, receiveTimeout, serving, unheard);
  });
}

std::expected<MessagePortClient::Body, MessagePortClient::Failure> MessagePortClient::retrying(
    std::chrono::milliseconds sendTimeout,
    const std::function<std::expected<Body, Failure>(std::chrono::milliseconds, bool&)>& exchange) const {
  // A full host makes room for a newcomer by closing its oldest silent connection, which may be
  // ours if it let us in before our request arrived. It says so (MessageFrame::busy) and has
  // not handled the request, so the exchange is tried again, within the send time-out.
  const auto deadline = SteadyClock::now() + sendTimeout;
  for (;;) {
    bool unheard = false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    auto outcome = exchange(std::max(left, std::chrono::milliseconds(0)), unheard);
    if (outcome || !unheard || SteadyClock::now() >= deadline) {
      return outcome;
    }
  }
}

std::expected<MessagePortClient::Body, MessagePortClient::Failure> MessagePortClient::attempt(
    std::int32_t messageId, const Body& body, std::chrono::milliseconds sendTimeout,
    std::chrono::milliseconds receiveTimeout, bool& unheard) const {
  auto path = socketPath();
  if (auto failure = refusal(path, name_, body)) {
    return std::unexpected(*failure);
  }
  Socket socket;
  SteadyClock::time_point sendDeadline = SteadyClock::now() + sendTimeout;
  if (auto failure = connectTo(socket, *path, sendDeadline, shortPause)) {
    return std::unexpected(*failure);
  }

  if (auto failure = writeRequest(socket, messageId, body,
                                  [&] { return LocalSocket::waitFor(socket.get(), POLLOUT, sendDeadline); })) {
    unheard = *failure == Failure::sendFailed && toldBusy(socket.get());
    return std::unexpected(*failure);
  }

  SteadyClock::time_point receiveDeadline = SteadyClock::now() + receiveTimeout;
  std::vector<std::uint8_t> received;
  std::uint8_t chunk[16384];
  for (;;) {
    if (auto reply = completeReply(received, unheard)) {
      return *reply;
    }
    ssize_t count = ::recv(socket.get(), chunk, sizeof chunk, 0);
    if (count > 0) {
      received.insert(received.end(), chunk, chunk + count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!LocalSocket::waitFor(socket.get(), POLLIN, receiveDeadline)) {
        return std::unexpected(Failure::receiveTimedOut);
      }
    } else {
      return std::unexpected(Failure::receiveFailed);  // the host closed without answering
    }
  }
}

std::expected<MessagePortClient::Body, MessagePortClient::Failure> MessagePortClient::attempt(
    std::int32_t messageId, const Body& body, std::chrono::milliseconds sendTimeout,
    std::chrono::milliseconds receiveTimeout, RunLoop& serving, bool& unheard) const {
  auto path = socketPath();
  if (auto failure = refusal(path, name_, body)) {
    return std::unexpected(*failure);
  }
  Socket socket;
  // Connecting to a local socket answers at once unless the host's backlog is full; while it
  // is, the loop is served between the attempts, bounded by the send time-out.
  auto serveAWhile = [&serving] {
    serving.drain();
    shortPause();
  };
  if (auto failure = connectTo(socket, *path, SteadyClock::now() + sendTimeout, serveAWhile)) {
    return std::unexpected(*failure);
  }
  platform::Clock& clock = serving.clock();
  const auto sendDeadline = clock.monotonic() + sendTimeout;

  // The loop watches for readable descriptors only; while the socket has no room, a short
  // ticking timer lets it look again while it serves everything else.
  auto waitForRoom = [&] {
    auto now = clock.monotonic();
    if (now >= sendDeadline) {
      return false;
    }
    RunLoop::TimerId tick = serving.every(std::chrono::milliseconds(5), [] {});
    int descriptor = socket.get();
    bool writable = serving.runUntil(
        [descriptor] {
          pollfd entry{descriptor, POLLOUT, 0};
          return ::poll(&entry, 1, 0) > 0;
        },
        sendDeadline - now);
    serving.cancel(tick);
    return writable;
  };
  if (auto failure = writeRequest(socket, messageId, body, waitForRoom)) {
    unheard = *failure == Failure::sendFailed && toldBusy(socket.get());
    return std::unexpected(*failure);
  }

  std::vector<std::uint8_t> received;
  std::optional<std::expected<Body, Failure>> outcome;
  int descriptor = socket.get();
  auto readAvailable = [&] {
    std::uint8_t chunk[16384];
    for (;;) {
      ssize_t count = ::recv(descriptor, chunk, sizeof chunk, 0);
      if (count > 0) {
        received.insert(received.end(), chunk, chunk + count);
        if (auto reply = completeReply(received, unheard)) {
          outcome = *reply;
          return;
        }
        continue;
      }
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      }
      outcome = std::unexpected(Failure::receiveFailed);  // the host closed without answering
      return;
    }
  };
  readAvailable();
  if (!outcome) {
    RunLoop::SourceId source = serving.watch(descriptor, [&](unsigned) {
      if (!outcome) readAvailable();
    });
    serving.runUntil([&] { return outcome.has_value(); }, receiveTimeout);
    serving.unwatch(source);
  }
  if (!outcome) {
    return std::unexpected(Failure::receiveTimedOut);
  }
  return *outcome;
}

}  // namespace platform
