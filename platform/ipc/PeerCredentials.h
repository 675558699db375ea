#pragma once

#include <functional>
#include <optional>
#include <sys/types.h>

namespace platform {

// Who is on the other end of a local socket, as the kernel recorded it when the peer connected.
struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;

  // None when the descriptor is no connected local socket.
  static std::optional<PeerCredentials> of(int socket);
};

// Decides whether a peer may talk to a host. The standard check admits only the user the
// process itself runs as; tests inject another to show a refusal without a second account.
using PeerCheck = std::function<bool(const PeerCredentials&)>;
bool isSameUser(const PeerCredentials& peer);

}  // namespace platform
