#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The per-user folders of the desktop: where defaults, data and sockets live.
namespace Folders {

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path home();

// $XDG_CONFIG_HOME, else ~/.config: each user-defaults domain is a property list here.
std::filesystem::path configHome();

// $XDG_DATA_HOME, else ~/.local/share. This is the Application Support folder itself:
// callers append their bundle identifier.
std::filesystem::path applicationSupport();

// The shared data folders of a $XDG_DATA_DIRS value, in order (an empty value is
// /usr/local/share:/usr/share); empty and relative entries are passed over, as the
// base-directory rules say.
std::vector<std::filesystem::path> dataDirectories(std::string_view list);

enum class RuntimeFailure { notCreatable, ownedByAnotherUser, notAFolder, holdsOtherUsersFiles };

// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cacheHome();

// The private runtime folder for the bridge's sockets, created with mode 0700:
// $KIVO_RUNTIME_DIR, else $XDG_RUNTIME_DIR/<bundle id> when that names a folder of ours,
// else /tmp/<bundle id>-<uid> (sharedTemporaryRuntime). A folder another user owns is refused.
// A folder of ours found with another mode is closed to 0700 and loses whatever other users put
// in it meanwhile; when something of theirs cannot be removed, the folder is refused. When the
// folder in /tmp is refused (another user made it first), <cache>/<bundle id>/runtime
// (homeRuntime) serves instead, and once that exists it is chosen before /tmp, so that every
// program of the user finds the same folder.
[[nodiscard]] std::expected<std::filesystem::path, RuntimeFailure> runtime(const std::string& bundleIdentifier);
std::filesystem::path sharedTemporaryRuntime(const std::string& bundleIdentifier);
std::filesystem::path homeRuntime(const std::string& bundleIdentifier);

// "~/…" for a path inside the home folder, the path unchanged otherwise.
std::string abbreviatingWithTilde(const std::string& path);

// Creates a folder and its missing parents; the ones it creates get the given mode.
[[nodiscard]] bool createPrivateFolder(const std::filesystem::path& folder, unsigned mode = 0700);

}  // namespace Folders
}  // namespace platform
