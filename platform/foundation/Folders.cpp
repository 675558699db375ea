#include "platform/foundation/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

namespace platform::Folders {
namespace {

std::filesystem::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/') {
    return {};  // relative values are invalid by the XDG rules
  }
  return value;
}

bool isOwnedFolder(const std::filesystem::path& folder) {
  struct stat info{};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// Removes every entry of `folder` that another user owns (a folder of theirs with all it holds;
// links are removed, never followed). False when one of them stays.
bool removeOtherUsersEntries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    return false;
  }
  bool clean = true;
  for (const auto& entry : entries) {
    struct stat info{};
    if (::lstat(entry.path().c_str(), &info) != 0) {
      continue;  // gone already
    }
    if (info.st_uid == ::getuid()) {
      continue;
    }
    std::error_code removal;
    std::filesystem::remove_all(entry.path(), removal);
    clean = clean && !removal;
  }
  return clean;
}

}  // namespace

std::filesystem::path home() {
  if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') {
    return value;
  }
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

std::filesystem::path configHome() {
  auto folder = fromEnvironment("XDG_CONFIG_HOME");
  return folder.empty() ? home() / ".config" : folder;
}

std::filesystem::path applicationSupport() {
  auto folder = fromEnvironment("XDG_DATA_HOME");
  return folder.empty() ? home() / ".local" / "share" : folder;
}

std::vector<std::filesystem::path> dataDirectories(std::string_view list) {
  if (list.empty()) list = "/usr/local/share:/usr/share";
  std::vector<std::filesystem::path> folders;
  while (!list.empty()) {
    auto colon = list.find(':');
    std::string_view folder = list.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return folders;
}

bool createPrivateFolder(const std::filesystem::path& folder, unsigned mode) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    return true;
  }
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (!createPrivateFolder(folder.parent_path(), mode)) {
      return false;
    }
  }
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
    return false;
  }
  return std::filesystem::is_directory(folder, error);
}

namespace {

const Logger& folderLog() {
  static const Logger logger("dk.brenvald.kivo", "folders");
  return logger;
}

// Makes `folder` (mode 0700) unless it is there, and answers whether it is a folder of ours that
// no one else can enter. Asked through the file manager, so that tests can show it a folder of
// another user; the machines that run them are root, for whom nothing else would be refused.
std::expected<std::filesystem::path, RuntimeFailure> preparedRuntime(const std::filesystem::path& folder) {
  FileManager& files = defaultFileManager();
  if (auto made = files.makeDirectory(folder, 0700); !made && made.error().code != EEXIST) {
    if (!files.createDirectory(folder, true, 0700)) {
      return std::unexpected(RuntimeFailure::notCreatable);
    }
  }
  auto info = files.linkStatus(folder);
  if (!info) {
    return std::unexpected(RuntimeFailure::notCreatable);
  }
  if (!info->isDirectory()) {
    return std::unexpected(RuntimeFailure::notAFolder);
  }
  if (info->owner != ::getuid()) {
    return std::unexpected(RuntimeFailure::ownedByAnotherUser);
  }
  if ((info->mode & 0777) != 0700) {
    // Closed first, so that no one else adds anything while we look inside.
    if (::chmod(folder.c_str(), 0700) != 0) {
      return std::unexpected(RuntimeFailure::notCreatable);
    }
    // While it stood open another user may have planted a lock and a socket under the names
    // our programs use, and would then take their place: what is not ours goes.
    if (!removeOtherUsersEntries(folder)) {
      return std::unexpected(RuntimeFailure::holdsOtherUsersFiles);
    }
  }
  return folder;
}

}  // namespace

std::filesystem::path cacheHome() {
  auto folder = fromEnvironment("XDG_CACHE_HOME");
  return folder.empty() ? home() / ".cache" : folder;
}

std::filesystem::path sharedTemporaryRuntime(const std::string& bundleIdentifier) {
  return std::filesystem::path("/tmp") / (bundleIdentifier + "-" + std::to_string(::getuid()));
}

std::filesystem::path homeRuntime(const std::string& bundleIdentifier) {
  return cacheHome() / bundleIdentifier / "runtime";
}

std::expected<std::filesystem::path, RuntimeFailure> runtime(const std::string& bundleIdentifier) {
  if (auto chosen = fromEnvironment("KIVO_RUNTIME_DIR"); !chosen.empty()) {
    return preparedRuntime(chosen);
  }
  if (auto xdg = fromEnvironment("XDG_RUNTIME_DIR"); !xdg.empty() && isOwnedFolder(xdg)) {
    return preparedRuntime(xdg / bundleIdentifier);
  }
  // Without a session folder the name in /tmp is predictable, so another user may have taken
  // it first. Then the folder under our own home serves instead, and keeps serving once it
  // exists: every program of ours, and every later start, looks there first, so they all meet
  // in the same place even if the name in /tmp comes free again.
  std::filesystem::path fallback = homeRuntime(bundleIdentifier);
  if (auto info = defaultFileManager().linkStatus(fallback); info && info->isDirectory()) {
    if (auto chosen = preparedRuntime(fallback)) {
      return chosen;
    }
  }
  std::filesystem::path shared = sharedTemporaryRuntime(bundleIdentifier);
  auto inTemporary = preparedRuntime(shared);
  if (inTemporary) {
    return inTemporary;
  }
  auto inHome = preparedRuntime(fallback);
  if (!inHome) {
    folderLog().error(fmt::format("Ingen privat mappe til kanalerne: {} kan ikke bruges (fejl {}), og {} heller ikke (fejl {})",
                                  shared.string(), static_cast<int>(inTemporary.error()), fallback.string(),
                                  static_cast<int>(inHome.error())));
    return std::unexpected(inTemporary.error());
  }
  folderLog().notice(fmt::format("{} kan ikke bruges (fejl {}); kanalerne bruger {} fremover", shared.string(),
                                 static_cast<int>(inTemporary.error()), fallback.string()));
  return inHome;
}

std::string abbreviatingWithTilde(const std::string& path) {
  std::string homePath = home().string();
  while (homePath.size() > 1 && homePath.back() == '/') {
    homePath.pop_back();
  }
  if (homePath.empty() || homePath == "/") {
    return path;
  }
  if (path == homePath) {
    return "~";
  }
  if (path.size() > homePath.size() && path.compare(0, homePath.size(), homePath) == 0 &&
      path[homePath.size()] == '/') {
    return "~" + path.substr(homePath.size());
  }
  return path;
}

}  // namespace platform::Folders
