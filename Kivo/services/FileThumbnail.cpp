#include "Kivo/services/FileThumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "Kivo/services/ClipboardWatcher.h"
#include "platform/foundation/Log.h"

namespace kivo::FileThumbnail {

namespace {

const platform::Logger& log() {
  static const platform::Logger logger("dk.brenvald.kivo", "launcher");
  return logger;
}

// A stop is looked at between reads of at most this many bytes.
constexpr std::size_t chunk = 1 << 20;

// The file's bytes when it is a regular file within the limit. The open does not wait (a FIFO
// would block it until a writer came) and the type and size are judged on the descriptor, so a
// file swapped after the row was made is judged as what is opened. At most one byte past the
// limit is read: a file that grew meanwhile is not taken either.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path, const std::stop_token& stop) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  struct stat facts {};
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(descriptor);
    return std::nullopt;
  }
  if (facts.st_size > largestFile) {
    ::close(descriptor);
    log().notice(fmt::format("miniaturen blev ikke lavet: filen er over {} MB: {}", largestFile / 1048576, path));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(facts.st_size) + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    if (stop.stop_requested()) {
      ::close(descriptor);
      return std::nullopt;
    }
    ssize_t got = ::read(descriptor, bytes.data() + filled, std::min<std::size_t>(bytes.size() - filled, chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(descriptor);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == bytes.size() && static_cast<std::int64_t>(filled) <= largestFile) {
      bytes.resize(std::min<std::size_t>(bytes.size() + 65536, static_cast<std::size_t>(largestFile) + 1));
    }
  }
  ::close(descriptor);
  if (static_cast<std::int64_t>(filled) > largestFile) {
    log().notice(fmt::format("miniaturen blev ikke lavet: filen er over {} MB: {}", largestFile / 1048576, path));
    return std::nullopt;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::optional<platform::Image> make(const std::string& path, double side, double scale, std::stop_token stop) {
  auto bytes = readRegularFile(path, stop);
  if (!bytes || stop.stop_requested()) return std::nullopt;
  auto image = platform::Image::fromBytes(*bytes);
  if (!image) {
    log().notice("miniaturen kunne ikke laves: " + path);
    return std::nullopt;
  }
  if (stop.stop_requested() || side <= 0 || scale <= 0) return std::nullopt;
  // Scaled down to the pixels the card draws, so that a large picture is not kept whole.
  int pixels = static_cast<int>(std::lround(side * scale));
  auto thumbnail = ClipboardWatcher::imageThumbnail(*image, pixels);
  if (!thumbnail) return std::nullopt;
  return thumbnail->withSize({thumbnail->pixelWidth() / scale, thumbnail->pixelHeight() / scale});
}

}  // namespace kivo::FileThumbnail
