/*
 * Finds the desktop's folders by reading user-dirs.dirs as text, with no shell to expand it. The
 * fileFolders overloads fill in what the caller leaves out, first the home and then its
 * configuration folder, and end in one userFolder call per purpose. Each call opens the file anew,
 * so nothing is cached between calls.
 */
#include "platform/foundation/UserFolders.h"

#include <fstream>
#include <string>

#include "platform/foundation/Folders.h"

namespace platform::Folders {

std::filesystem::path userFolder(std::string_view purpose, std::string_view fallbackName,
                                 const std::filesystem::path& home, const std::filesystem::path& configHome) {
  std::filesystem::path fallback = home / std::string(fallbackName);
  const std::string key = "XDG_" + std::string(purpose) + "_DIR";
  std::ifstream in(configHome / "user-dirs.dirs");
  std::string line;
  // A missing or unreadable file fails the first getline and falls through to the fallback; the
  // count stops a huge file after 1000 lines.
  for (int lines = 0; std::getline(in, line) && lines < 1000; ++lines) {
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // The '=' must follow the key directly, so commented lines and longer names are passed over.
    if (!rest.starts_with(key) || rest.substr(key.size()).find('=') != 0) continue;
    std::string value(rest.substr(key.size() + 1));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Dropping the five characters of "$HOME" keeps the slash: with home /home/ida, "$HOME/Hentet"
    // becomes /home/ida/Hentet.
    if (value == "$HOME" || value.starts_with("$HOME/")) value = home.string() + value.substr(5);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    // A purpose set to the home itself is how the file says "none".
    if (!value.starts_with("/") || std::filesystem::path(value) == home) return fallback;
    return value;
  }
  return fallback;
}

namespace {
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

// Homes are compared as text, so /home/ida/ equals /home/ida, but a symlink to it does not.
std::filesystem::path configHomeFor(const std::filesystem::path& home) {
  return withoutTrailingSlashes(home.string()) == withoutTrailingSlashes(Folders::home().string())
             ? Folders::configHome()
             : home / ".config";
}

std::array<std::filesystem::path, 3> fileFolders(const std::filesystem::path& home,
                                                 const std::filesystem::path& configHome) {
  return {userFolder("DESKTOP", "Desktop", home, configHome), userFolder("DOCUMENTS", "Documents", home, configHome),
          userFolder("DOWNLOAD", "Downloads", home, configHome)};
}

std::array<std::filesystem::path, 3> fileFolders(const std::filesystem::path& home) {
  return fileFolders(home, configHomeFor(home));
}

std::array<std::filesystem::path, 3> fileFolders() { return fileFolders(Folders::home()); }

}  // namespace platform::Folders
