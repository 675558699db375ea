/*
 * Reads from the kernel who is behind a local socket and checks the peer's user.
 */
#include "platform/ipc/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

std::optional<PeerCredentials> PeerCredentials::of(int socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return std::nullopt;
  }
  return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

// Compares with the effective user, so a set-user-ID host admits the user it acts as.
bool isSameUser(const PeerCredentials& peer) { return peer.uid == ::geteuid(); }

}  // namespace platform
