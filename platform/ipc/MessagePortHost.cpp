#include "platform/ipc/MessagePortHost.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/MessageFrame.h"

namespace platform {
namespace {

void sendAll(int socket, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t written = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // the peer went away or stopped reading; it sees a failed exchange
    }
    sent += static_cast<std::size_t>(written);
  }
}

// Room for peers that connect while the host is busy; the host drains it quickly, since a full
// host makes room rather than waiting.
constexpr int listenBacklog = 128;

}  // namespace

std::expected<std::unique_ptr<MessagePortHost>, MessagePortHost::Failure> MessagePortHost::open(
    const std::string& name, Handler handler, Options options) {
  auto folder = LocalSocket::privateFolder(options.folder);
  if (!folder) {
    return std::unexpected(Failure::noPrivateFolder);
  }
  std::unique_ptr<MessagePortHost> host(new MessagePortHost());
  host->socketPath_ = *folder / name;
  auto address = LocalSocket::address(host->socketPath_);
  if (name.empty() || name.find('/') != std::string::npos || !address) {
    return std::unexpected(Failure::badName);
  }

  // The name belongs to whoever holds the lock beside the socket. The kernel lets go of it when
  // its holder dies, so a socket without a living holder is left over and may be replaced.
  std::filesystem::path lockPath = host->socketPath_;
  lockPath += ".lock";
  host->lockFile_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (host->lockFile_ < 0) {
    return std::unexpected(Failure::socketFailed);
  }
  if (::flock(host->lockFile_, LOCK_EX | LOCK_NB) != 0) {
    return std::unexpected(errno == EWOULDBLOCK ? Failure::nameTaken : Failure::socketFailed);
  }
  ::unlink(host->socketPath_.c_str());

  host->listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (host->listener_ < 0 ||
      ::bind(host->listener_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(host->listener_, listenBacklog) != 0) {
    return std::unexpected(Failure::socketFailed);
  }
  host->handler_ = std::move(handler);
  host->options_ = std::move(options);
  if (!host->options_.acceptsPeer) {
    host->options_.acceptsPeer = isSameUser;
  }
  host->loop_ = host->options_.loop != nullptr ? host->options_.loop : &mainQueue();
  host->watchListener();
  return host;
}

MessagePortHost::~MessagePortHost() {
  closing_ = true;
  while (!connections_.empty()) {
    drop(connections_.begin()->first);
  }
  if (acceptPauseTimer_ != 0) {
    loop_->cancel(acceptPauseTimer_);
  }
  if (listener_ >= 0) {
    unwatchListener();
    ::close(listener_);
    ::unlink(socketPath_.c_str());
  }
  if (lockFile_ >= 0) {
    ::close(lockFile_);  // releases the name; the lock file itself stays for the next holder
  }
}

void MessagePortHost::watchListener() {
  if (!closing_ && listenerSource_ == 0 && acceptPauseTimer_ == 0) {
    listenerSource_ = loop_->watch(listener_, [this](unsigned) { acceptPending(); });
  }
}

void MessagePortHost::unwatchListener() {
  if (listenerSource_ != 0) {
    loop_->unwatch(listenerSource_);
    listenerSource_ = 0;
  }
}

void MessagePortHost::acceptPending() {
  // A few at a time, then back to the loop, so that the connections just let in are read before
  // later newcomers could push them out again.
  const std::size_t burst = std::max<std::size_t>(1, options_.maximumConnections / 4);
  for (std::size_t taken = 0; taken < burst;) {
    int socket = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The peer stays in the backlog and the listener stays readable: watching it now would
        // wake the loop again at once, for ever. Rest, then try again.
        unwatchListener();
        acceptPauseTimer_ = loop_->after(options_.acceptPause, [this] {
          acceptPauseTimer_ = 0;
          watchListener();
        });
      }
      return;  // EAGAIN: nothing more waiting
    }
    ++taken;
    auto peer = PeerCredentials::of(socket);
    if (!peer || !options_.acceptsPeer(*peer)) {
      ::close(socket);
      if (peer && options_.onRefusedPeer) {
        options_.onRefusedPeer(*peer);
      }
      continue;
    }
    Connection& connection = connections_[socket];
    connection.socket = socket;
    connection.accepted = ++sequence_;
    connection.source = loop_->watch(socket, [this, socket](unsigned) { serve(socket); });
    restartIdleTimer(connection);
    // A client usually writes its request right after connecting, so it is often here already:
    // answered now, it needs no place at all.
    serve(socket);
    if (connections_.size() > options_.maximumConnections && connections_.contains(socket)) {
      evictFor(socket);
    }
  }
}

void MessagePortHost::evictFor(int keep) {
  const Connection* chosen = nullptr;
  auto older = [](const Connection& candidate, const Connection& than) {
    bool silent = candidate.heard == 0, thanSilent = than.heard == 0;
    if (silent != thanSilent) return silent;
    return silent ? candidate.accepted < than.accepted : candidate.heard < than.heard;
  };
  for (const auto& [socket, connection] : connections_) {
    if (socket != keep && (chosen == nullptr || older(connection, *chosen))) {
      chosen = &connection;
    }
  }
  if (chosen != nullptr) {
    // Told, so that a client whose request had not arrived yet tries again.
    static const std::vector<std::uint8_t> busy = MessageFrame::busy();
    (void)::send(chosen->socket, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(chosen->socket);
  }
}

void MessagePortHost::restartIdleTimer(Connection& connection) {
  if (connection.idleTimer != 0) {
    loop_->cancel(connection.idleTimer);
  }
  int socket = connection.socket;
  connection.idleTimer = loop_->after(options_.idleTimeout, [this, socket] {
    if (auto found = connections_.find(socket); found != connections_.end()) {
      found->second.idleTimer = 0;
      drop(socket);
    }
  });
}

bool MessagePortHost::charge(Connection& connection, std::size_t claim) {
  if (claim <= connection.charged) {
    return true;
  }
  std::size_t more = claim - connection.charged;
  if (more > options_.maximumPendingBytes - std::min(pendingBytes_, options_.maximumPendingBytes)) {
    return false;
  }
  pendingBytes_ += more;
  connection.charged = claim;
  return true;
}

void MessagePortHost::serve(int socket) {
  auto found = connections_.find(socket);
  if (found == connections_.end()) {
    return;
  }
  Connection& connection = found->second;
  std::uint8_t chunk[16384];
  bool heard = false;
  for (;;) {
    ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    }
    if (count <= 0) {
      drop(socket);  // closed or failed before the request was whole
      return;
    }
    heard = true;
    connection.heard = ++sequence_;
    // A request claims what it sent, and its whole announced size once its header is known.
    if (!charge(connection, connection.received.size() + static_cast<std::size_t>(count))) {
      drop(socket);
      return;
    }
    connection.received.insert(connection.received.end(), chunk, chunk + count);
    MessageFrame::Header header;
    switch (MessageFrame::requestHeader(connection.received, header)) {
      case MessageFrame::Parse::malformed:
        drop(socket);
        return;
      case MessageFrame::Parse::needMore:
        continue;
      case MessageFrame::Parse::complete:
        break;
    }
    std::size_t whole = MessageFrame::requestHeaderSize + header.length;
    if (!charge(connection, whole)) {
      drop(socket);
      return;
    }
    if (connection.received.size() < whole) {
      // One allocation of the announced size, already paid for, rather than repeated growth.
      connection.received.reserve(whole);
      continue;
    }
    Body body;
    if (header.length > 0) {
      body.emplace(connection.received.begin() + MessageFrame::requestHeaderSize,
                   connection.received.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    answer(connection, header.messageId, std::move(body));
    drop(socket);
    return;
  }
  if (heard) {
    restartIdleTimer(connection);
  }
}

void MessagePortHost::answer(Connection& connection, std::int32_t messageId, Body body) {
  Body reply = handler_ ? handler_(messageId, std::move(body)) : Body{};
  std::vector<std::uint8_t> frame =
      MessageFrame::reply(reply ? std::span<const std::uint8_t>(*reply) : std::span<const std::uint8_t>());
  // Replies are small and normally fit the socket's buffer at once; a peer that stops reading
  // holds the main queue no longer than the reply time-out.
  int flags = ::fcntl(connection.socket, F_GETFL);
  ::fcntl(connection.socket, F_SETFL, flags & ~O_NONBLOCK);
  auto milliseconds = options_.replyTimeout.count();
  timeval timeout{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
  ::setsockopt(connection.socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sendAll(connection.socket, frame);
}

void MessagePortHost::drop(int socket) {
  auto found = connections_.find(socket);
  if (found == connections_.end()) {
    return;
  }
  if (found->second.source != 0) {
    loop_->unwatch(found->second.source);
  }
  if (found->second.idleTimer != 0) {
    loop_->cancel(found->second.idleTimer);
  }
  pendingBytes_ -= found->second.charged;
  ::close(socket);
  connections_.erase(found);
}

}  // namespace platform
