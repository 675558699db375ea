#include "core/search/JSONLogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Json.h"

namespace kivo {
namespace JSONLogFiles {

ReadResult read(const std::filesystem::path& url, std::string& contents) {
  struct stat info{};
  if (::stat(url.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::unreadable;
  }
  int descriptor = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return ReadResult::unreadable;
  }
  contents.clear();
  bool ok = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  while (ok) {
    char buffer[65536];
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ok = count == 0;
      break;
    }
    contents.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return ok ? ReadResult::read : ReadResult::unreadable;
}

bool write(const std::filesystem::path& url, std::string_view contents) {
  std::filesystem::path folder = url.parent_path();
  if (!platform::Folders::createPrivateFolder(folder, 0700)) {
    return false;
  }
  // A temporary file beside the target, synced, then renamed over it: a crash leaves the old
  // file or the new one, never a torn one.
  std::string temporary = (folder / ("." + url.filename().string() + ".XXXXXX")).string();
  int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) {
    return false;
  }
  bool written = true;
  for (std::size_t done = 0; written && done < contents.size();) {
    ssize_t count = ::write(descriptor, contents.data() + done, contents.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  written = written && ::fsync(descriptor) == 0;
  written = ::close(descriptor) == 0 && written;
  if (!written || ::rename(temporary.c_str(), url.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  if (int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderDescriptor >= 0) {
    ::fsync(folderDescriptor);
    ::close(folderDescriptor);
  }
  return true;
}

bool quarantine(const std::filesystem::path& url) {
  std::filesystem::path aside = url;
  aside += ".corrupt";
  std::error_code ignored;
  std::filesystem::remove(aside, ignored);  // an older quarantined copy goes
  return ::rename(url.c_str(), aside.c_str()) == 0;
}

}  // namespace JSONLogFiles

std::filesystem::path appSupportFileURL(std::string_view folderName, std::string_view fileName) {
  return platform::Folders::applicationSupport() / folderName / fileName;
}

namespace detail {

std::string encodeJsonLog(const nlohmann::json& value) { return platform::Json::compact(value); }

std::optional<nlohmann::json> decodeJsonLog(std::string_view contents) { return platform::Json::parse(contents); }

}  // namespace detail
}  // namespace kivo
