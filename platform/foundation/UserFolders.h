#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace platform::Folders {

// The folder the desktop keeps for a purpose ("DESKTOP", "DOCUMENTS", "DOWNLOAD"): its
// XDG_<purpose>_DIR line in `configHome`/user-dirs.dirs, where "$HOME" stands for `home`, else
// `home`/`fallbackName`. A line naming no absolute folder, or the home itself, counts as none.
std::filesystem::path userFolder(std::string_view purpose, std::string_view fallbackName,
                                 const std::filesystem::path& home, const std::filesystem::path& configHome);

// The configuration folder whose user-dirs.dirs names `home`'s folders: the process's own for its
// own home, else `home`/.config (a fixture's home, or another account's).
std::filesystem::path configHomeFor(const std::filesystem::path& home);

// The desktop's folders for the person's files, in the order Desktop, Documents, Downloads, each
// by the name the desktop gives it (a Danish desktop keeps "Skrivebord", "Dokumenter", "Hentet").
std::array<std::filesystem::path, 3> fileFolders(const std::filesystem::path& home,
                                                 const std::filesystem::path& configHome);
std::array<std::filesystem::path, 3> fileFolders(const std::filesystem::path& home);
// Those of the process's own home.
std::array<std::filesystem::path, 3> fileFolders();

}  // namespace platform::Folders
