#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace platform {

// What the message port and the doorbell share: the private folder their sockets live in and
// the plumbing of local-socket addresses.
namespace LocalSocket {

// The bundle whose runtime folder holds the bridge's sockets.
inline constexpr std::string_view runtimeBundle = "dk.brenvald.kivo";

// The folder to use: the given one, else the per-user runtime folder. Either way it must be a
// folder of this user that no one else can enter (mode 0700); anything else gives none.
std::optional<std::filesystem::path> privateFolder(const std::optional<std::filesystem::path>& folder);
// Whether a folder we created, or found, is ours and closed to others.
bool isPrivateFolder(const std::filesystem::path& folder);

// None when the path does not fit a local socket address.
std::optional<sockaddr_un> address(const std::filesystem::path& path);

// Waits for the descriptor to become ready until the deadline; false on time-out or error.
bool waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace LocalSocket
}  // namespace platform
