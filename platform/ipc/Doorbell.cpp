/*
 * Carries rings between processes through the file system: a listener is a bound socket file, and
 * the folder holding those files is the only register of who listens. Both post and listen go
 * through listenerFolder, so a name leads them to the same checked folder. post walks it and sends
 * to the sockets it finds at that moment; a listener that binds later does not hear that ring. On
 * the other side the run loop sees the socket become readable and calls receive, which runs the
 * callback.
 */
#include "platform/ipc/Doorbell.h"

#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Folders.h"
#include "platform/ipc/LocalSocket.h"

namespace platform {
namespace {

std::expected<std::filesystem::path, Doorbell::Failure> listenerFolder(
    const std::string& name, const std::optional<std::filesystem::path>& folder) {
  // The name becomes one path component below the base, so "a/b" or ".." must not lead elsewhere,
  // and "." would be the base itself.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return std::unexpected(Doorbell::Failure::badName);
  }
  auto base = LocalSocket::privateFolder(folder);
  if (!base) {
    return std::unexpected(Doorbell::Failure::noPrivateFolder);
  }
  std::filesystem::path listeners = *base / name;
  // Checked even after creation succeeds, because a folder that was already there could have
  // another owner or a wider mode.
  if (!Folders::createPrivateFolder(listeners, 0700) || !LocalSocket::isPrivateFolder(listeners)) {
    return std::unexpected(Doorbell::Failure::noPrivateFolder);
  }
  return listeners;
}

}  // namespace

std::expected<int, Doorbell::Failure> Doorbell::post(const std::string& name,
                                                     const std::optional<std::filesystem::path>& folder) {
  auto listeners = listenerFolder(name, folder);
  if (!listeners) {
    return std::unexpected(listeners.error());
  }
  int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sender < 0) {
    return std::unexpected(Failure::socketFailed);
  }
  int rung = 0;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty walk, and so an
  // answer of 0 rather than a failure.
  for (const auto& entry : std::filesystem::directory_iterator(*listeners, error)) {
    struct stat info{};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
      continue;
    }
    auto address = LocalSocket::address(entry.path());
    if (!address) {
      continue;
    }
    ssize_t sent;
    do {
      sent = ::sendto(sender, nullptr, 0, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (sent < 0 && errno == EINTR);
    // The datagram has no bytes, so 0 is the full count sent and means success.
    if (sent == 0) {
      ++rung;
    } else if (errno == ECONNREFUSED) {
      ::unlink(entry.path().c_str());  // its listener died without cleaning up
    } else if (errno == EAGAIN) {
      ++rung;  // its queue is full of rings it has yet to read: it will ask again anyway
    }
  }
  ::close(sender);
  return rung;
}

std::expected<std::unique_ptr<Doorbell>, Doorbell::Failure> Doorbell::listen(
    const std::string& name, std::function<void()> rung, RunLoop* loop,
    const std::optional<std::filesystem::path>& folder) {
  auto listeners = listenerFolder(name, folder);
  if (!listeners) {
    return std::unexpected(listeners.error());
  }
  static std::atomic<unsigned> counter{0};
  std::unique_ptr<Doorbell> doorbell(new Doorbell());
  // The pid separates processes and the counter separates doorbells within one: in process 4321
  // the first two sockets are "4321-0" and "4321-1".
  doorbell->socketPath_ = *listeners / (std::to_string(::getpid()) + "-" + std::to_string(counter++));
  auto address = LocalSocket::address(doorbell->socketPath_);
  if (!address) {
    return std::unexpected(Failure::badName);
  }
  ::unlink(doorbell->socketPath_.c_str());  // a dead process with our pid left it behind
  doorbell->socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (doorbell->socket_ < 0 ||
      ::bind(doorbell->socket_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(Failure::socketFailed);
  }
  doorbell->rung_ = std::move(rung);
  doorbell->loop_ = loop != nullptr ? loop : &mainQueue();
  // The handler keeps a plain pointer. Moving the unique_ptr leaves the object in place, and the
  // destructor unwatches before the object is gone.
  Doorbell* self = doorbell.get();
  doorbell->source_ = doorbell->loop_->watch(doorbell->socket_, [self](unsigned) { self->receive(); });
  return doorbell;
}

Doorbell::~Doorbell() {
  if (socket_ >= 0) {
    // Still 0 when listen gave up before watching; loop_ may then be null. Unwatching comes before
    // the close so that the loop never watches a descriptor number that has been freed for reuse.
    if (source_ != 0) {
      loop_->unwatch(source_);
    }
    ::close(socket_);
    ::unlink(socketPath_.c_str());
  }
}

void Doorbell::receive() {
  std::uint8_t ignored[64];
  // Reads until the non-blocking socket has nothing left, running the callback for each datagram:
  // three waiting rings give three calls. A count of 0 is an empty datagram here, not the end of a
  // stream.
  for (;;) {
    ssize_t count = ::recv(socket_, ignored, sizeof ignored, 0);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (rung_) {
      rung_();
    }
  }
}

}  // namespace platform
