#include "Kivo/services/FileThumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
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
// What the MIME database is shown of a file's start.
constexpr std::size_t headBytes = 4096;

struct Descriptor {
  int value = -1;
  ~Descriptor() {
    if (value >= 0) ::close(value);
  }
};

// Whether the first bytes are those of a picture our own decoder reads (PNG, JPEG, GIF, TIFF),
// so that a film or an archive is never read whole only to be refused.
bool decodable(std::span<const std::uint8_t> head) {
  auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
    return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin());
  };
  return starts({0x89, 'P', 'N', 'G'}) || starts({0xFF, 0xD8, 0xFF}) || starts({'G', 'I', 'F', '8'}) ||
         starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'});
}

// The bytes of the open regular file. At most one byte past the limit is read: a file that grew
// since it was judged is not taken either.
std::optional<std::vector<std::uint8_t>> readWhole(int descriptor, std::int64_t size, const std::string& path,
                                                   const std::stop_token& stop) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    if (stop.stop_requested()) return std::nullopt;
    ssize_t got = ::pread(descriptor, bytes.data() + filled, std::min<std::size_t>(bytes.size() - filled, chunk),
                          static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == bytes.size() && static_cast<std::int64_t>(filled) <= largestFile) {
      bytes.resize(std::min<std::size_t>(bytes.size() + 65536, static_cast<std::size_t>(largestFile) + 1));
    }
  }
  if (static_cast<std::int64_t>(filled) > largestFile) {
    log().notice(fmt::format("miniaturen blev ikke lavet: filen er over {} MB: {}", largestFile / 1048576, path));
    return std::nullopt;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

Source Source::standard(const platform::Languages::Environment& environment) {
  return Source{platform::ThumbnailCache(platform::ThumbnailCache::standardRoot(environment)),
                platform::Thumbnailers::scan(environment), platform::Thumbnailers::standardTimeout};
}

std::optional<platform::Image> make(const Source& source, const std::string& path, double side, double scale,
                                    std::stop_token stop) {
  if (side <= 0 || scale <= 0 || stop.stop_requested()) return std::nullopt;
  // Made for the pixels the card draws, so that a large picture is not kept whole.
  const int pixels = static_cast<int>(std::lround(side * scale));
  if (pixels <= 0) return std::nullopt;
  auto fit = [&](const platform::Image& image) -> std::optional<platform::Image> {
    if (stop.stop_requested()) return std::nullopt;
    auto thumbnail = ClipboardWatcher::imageThumbnail(image, pixels);
    if (!thumbnail) return std::nullopt;
    return thumbnail->withSize({thumbnail->pixelWidth() / scale, thumbnail->pixelHeight() / scale});
  };

  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  // The open does not wait (a FIFO would block it until a writer came) and the type and size
  // are judged on the descriptor, so a file swapped after the row was made is judged as what is
  // opened.
  Descriptor file{::open(absolute.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.value < 0) return std::nullopt;
  struct stat facts {};
  if (::fstat(file.value, &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  const std::int64_t modified = facts.st_mtim.tv_sec;
  const auto size = platform::ThumbnailCache::sizeFor(pixels);
  const auto uri = platform::ThumbnailCache::uriFor(absolute);

  if (uri) {
    if (auto cached = source.cache.lookup(*uri, modified, size)) return fit(*cached);
  }
  std::array<std::uint8_t, headBytes> headStorage{};
  ssize_t headLength = ::pread(file.value, headStorage.data(), headStorage.size(), 0);
  std::span<const std::uint8_t> head(headStorage.data(), headLength > 0 ? static_cast<std::size_t>(headLength) : 0);
  if (stop.stop_requested()) return std::nullopt;

  if (uri && !source.cache.hasFailed(*uri, modified)) {
    const std::string type = platform::Thumbnailers::mimeTypeOf(absolute, head);
    if (auto thumbnailer = platform::Thumbnailers::forType(source.thumbnailers, type)) {
      auto png = platform::Thumbnailers::run(*thumbnailer, absolute, *uri, platform::ThumbnailCache::pixels(size),
                                             source.timeout, stop);
      if (!png && png.error() == platform::Thumbnailers::RunFailure::cancelled) return std::nullopt;
      if (stop.stop_requested()) return std::nullopt;
      if (png) {
        if (auto image = platform::Image::fromBytes(*png)) {
          // Kept at the cache's size for every program; the card's picture is cut from it.
          if (auto stored = ClipboardWatcher::imageThumbnail(*image, platform::ThumbnailCache::pixels(size))) {
            if (!source.cache.store(*uri, modified, static_cast<std::uint64_t>(facts.st_size), size, *stored)) {
              log().notice("miniaturen kunne ikke gemmes: " + source.cache.pathFor(*uri, size).string());
            }
            return fit(*stored);
          }
        }
      }
      // This version of the file is not offered to a thumbnailer again; a changed file is.
      if (!source.cache.recordFailure(*uri, modified)) {
        log().notice("fejlen kunne ikke noteres: " + source.cache.failurePathFor(*uri).string());
      }
    }
  }

  if (!decodable(head)) return std::nullopt;
  if (facts.st_size > largestFile) {
    log().notice(fmt::format("miniaturen blev ikke lavet: filen er over {} MB: {}", largestFile / 1048576, path));
    return std::nullopt;
  }
  auto bytes = readWhole(file.value, facts.st_size, path, stop);
  if (!bytes || stop.stop_requested()) return std::nullopt;
  auto image = platform::Image::fromBytes(*bytes);
  if (!image) {
    log().notice("miniaturen kunne ikke laves: " + path);
    return std::nullopt;
  }
  return fit(*image);
}

std::optional<platform::Image> make(const std::string& path, double side, double scale, std::stop_token stop) {
  return make(Source::standard(), path, side, scale, std::move(stop));
}

}  // namespace kivo::FileThumbnail
