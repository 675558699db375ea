#pragma once

#include <filesystem>
#include <string_view>

namespace platform::Folders {

// The folder the desktop keeps for a purpose ("DESKTOP", "DOCUMENTS", "DOWNLOAD"): its
// XDG_<purpose>_DIR line in `configHome`/user-dirs.dirs, where "$HOME" stands for `home`, else
// `home`/`fallbackName`. A line naming no absolute folder, or the home itself, counts as none.
std::filesystem::path userFolder(std::string_view purpose, std::string_view fallbackName,
                                 const std::filesystem::path& home, const std::filesystem::path& configHome);

}  // namespace platform::Folders
