/*
 * Vets the folder sockets live in, packs paths into socket addresses and waits on a single
 * descriptor. Nothing here keeps state, and failures come back as an empty optional or false
 * without their cause.
 */
#include "platform/ipc/LocalSocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Folders.h"

namespace platform::LocalSocket {

bool isPrivateFolder(const std::filesystem::path& folder) {
  struct stat info{};
  // lstat does not follow links, so a symbolic link to a private folder is refused. Mode 0700
  // masked with 077 leaves 0 and passes; 0750 leaves 050 and fails.
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

std::optional<std::filesystem::path> privateFolder(const std::optional<std::filesystem::path>& folder) {
  std::filesystem::path chosen;
  if (folder) {
    chosen = *folder;
    if (!Folders::createPrivateFolder(chosen, 0700)) {
      return std::nullopt;
    }
  } else {
    auto runtime = Folders::runtime(std::string(runtimeBundle));
    if (!runtime) {
      return std::nullopt;
    }
    chosen = *runtime;
  }
  if (!isPrivateFolder(chosen)) {
    return std::nullopt;
  }
  return chosen;
}

std::optional<sockaddr_un> address(const std::filesystem::path& path) {
  sockaddr_un result{};
  result.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // A path exactly as long as sun_path is refused too, since the copy below includes the
  // terminating zero.
  if (text.empty() || text.size() >= sizeof result.sun_path) {
    return std::nullopt;
  }
  std::memcpy(result.sun_path, text.c_str(), text.size() + 1);
  return result;
}

bool waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out afresh on each turn, so an interrupted or capped poll does not move the deadline.
    // The cast drops fractions: 0.4 ms left becomes 0, and the poll waits 1 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) {
      return false;
    }
    pollfd entry{descriptor, events, 0};
    // Round up so that a deadline less than a millisecond away still waits once.
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 1 << 30)));
    if (ready > 0) {
      // A hang-up or error also counts as ready; the caller's next read or write then learns what
      // happened.
      return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
    if (ready == 0 && std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
  }
}

}  // namespace platform::LocalSocket
