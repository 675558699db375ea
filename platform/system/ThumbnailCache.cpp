/*
 * Finds, checks and writes thumbnails in the shared cache, and keeps records of failed attempts in
 * the same format. A URI is hashed into a file name, and the PNG under that name counts only if
 * its text chunks repeat the URI and modification time. Lookups and failure checks share that
 * validation. Storing goes the other way: the image is encoded, text chunks are spliced in after
 * the header, and the result is renamed into place. The object holds only its root path, so what
 * callers share is the files themselves.
 */
#include "platform/system/ThumbnailCache.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/foundation/Folders.h"
#include "platform/foundation/UUID.h"

namespace platform {

namespace {

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The folder of our own failure records: the rules give each program its own below "fail".
constexpr std::string_view failureFolder = "dk.brenvald.kivo";

// The CRC that ends each PNG chunk, computed a byte at a time from a table built on first use. The
// value is inverted on entry and exit, so passing an earlier result as `crc` continues it over
// further bytes.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  crc = ~crc;
  for (std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Reads four bytes without a bounds check, so the caller must know they are there. 00 00 00 0D
// gives 13.
std::uint32_t bigEndian(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool hasSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// Accepts a decimal number only if it fills the whole text: "1700" is read, while "1700.5", "
// 1700", an empty text and a value too large for 64 bits give none.
std::optional<std::int64_t> integer(const std::string& text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int ThumbnailCache::pixels(Size size) {
  switch (size) {
    case Size::normal: return 128;
    case Size::large: return 256;
    case Size::xLarge: return 512;
    case Size::xxLarge: return 1024;
  }
  // Reached only by a value cast from outside the enumerators.
  return 128;
}

std::string_view ThumbnailCache::folderName(Size size) {
  switch (size) {
    case Size::normal: return "normal";
    case Size::large: return "large";
    case Size::xLarge: return "x-large";
    case Size::xxLarge: return "xx-large";
  }
  return "normal";
}

// Tries the sizes from small to large: 128 gives normal, 129 gives large, 513 and everything above
// give xxLarge. Zero or less gives normal.
ThumbnailCache::Size ThumbnailCache::sizeFor(int wanted) {
  for (Size size : {Size::normal, Size::large, Size::xLarge}) {
    if (wanted <= pixels(size)) return size;
  }
  return Size::xxLarge;
}

std::filesystem::path ThumbnailCache::standardRoot(const Languages::Environment& environment) {
  // An empty or relative value is passed over as if unset, since the cache would otherwise depend
  // on the working directory.
  if (auto cache = environment("XDG_CACHE_HOME"); cache && !cache->empty() && cache->front() == '/') {
    return std::filesystem::path(*cache) / "thumbnails";
  }
  if (auto home = environment("HOME"); home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home) / ".cache/thumbnails";
  }
  return Folders::home() / ".cache/thumbnails";
}

std::optional<std::string> ThumbnailCache::uriFor(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return std::nullopt;
  // Copied first because GLib allocated the string and it must be released with g_free.
  std::string result = uri;
  g_free(uri);
  return result;
}

std::string ThumbnailCache::fileNameFor(std::string_view uri) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(uri.data()), uri.size());
  std::string name = digest;
  g_free(digest);
  return name + ".png";
}

ThumbnailCache::ThumbnailCache(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path ThumbnailCache::pathFor(std::string_view uri, Size size) const {
  return root_ / folderName(size) / fileNameFor(uri);
}

std::filesystem::path ThumbnailCache::failurePathFor(std::string_view uri) const {
  return root_ / "fail" / failureFolder / fileNameFor(uri);
}

std::optional<std::vector<std::uint8_t>> ThumbnailCache::readPNG(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
  // hanging on a pipe before fstat can reject it.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (descriptor < 0) return std::nullopt;
  struct stat facts {};
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0 ||
      static_cast<std::uint64_t>(facts.st_size) > largestFile) {
    ::close(descriptor);
    return std::nullopt;
  }
  // One byte more than the limit is asked for, so a file that grew since the fstat is refused.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(facts.st_size) + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    // A full buffer means the file is longer than fstat said, so room is added, up to one byte
    // past the limit. A steady 100-byte file gets 101 bytes, fills 100 and ends on the zero read
    // without growing.
    if (filled == bytes.size() && bytes.size() <= largestFile) bytes.resize(std::min(bytes.size() + 65536, largestFile + 1));
  }
  ::close(descriptor);
  if (filled > largestFile) return std::nullopt;
  bytes.resize(filled);
  if (!hasSignature(bytes)) return std::nullopt;
  return bytes;
}

std::map<std::string, std::string> ThumbnailCache::textOf(std::span<const std::uint8_t> png) {
  std::map<std::string, std::string> text;
  if (!hasSignature(png)) return text;
  std::size_t at = signature.size();
  // A chunk takes at least 12 bytes: length, type and checksum of four each. `at` never passes the
  // end, so the subtraction cannot wrap.
  while (png.size() - at >= 12) {
    std::uint32_t length = bigEndian(png.data() + at);
    // The length is compared with what remains instead of being added to `at`, so a huge value
    // cannot overflow. Chunks read before a bad one are kept.
    if (length > png.size() - at - 12) break;
    std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    const std::uint8_t* data = png.data() + at + 8;
    if (type == "IEND" || type == "IDAT") break;  // the rules put the text before the pixels
    if (type == "tEXt") {
      const auto* end = data + length;
      const auto* zero = std::find(data, end, std::uint8_t{0});
      // A zero byte parts keyword from value; a chunk without one is skipped.
      if (zero != end) {
        std::string keyword(reinterpret_cast<const char*>(data), static_cast<std::size_t>(zero - data));
        text.try_emplace(keyword, reinterpret_cast<const char*>(zero + 1), static_cast<std::size_t>(end - zero - 1));
      }
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> ThumbnailCache::withText(
    std::span<const std::uint8_t> png, const std::vector<std::pair<std::string, std::string>>& text) {
  // The header is always the first chunk and 13 bytes long.
  constexpr std::size_t headerEnd = 8 + 12 + 13;
  // The size is tested before the type at byte 12 and the length at byte 8 are read, so short
  // input is refused without reading past its end.
  if (!hasSignature(png) || png.size() < headerEnd ||
      std::string_view(reinterpret_cast<const char*>(png.data() + 12), 4) != "IHDR" || bigEndian(png.data() + 8) != 13) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> result(png.begin(), png.begin() + headerEnd);
  for (const auto& [keyword, value] : text) {
    std::vector<std::uint8_t> chunk{'t', 'E', 'X', 't'};
    chunk.insert(chunk.end(), keyword.begin(), keyword.end());
    chunk.push_back(0);
    chunk.insert(chunk.end(), value.begin(), value.end());
    // The length counts the data alone, while the checksum below also covers the four type bytes.
    // "Software" with "Kivo" has 8 + 1 + 4 = 13 data bytes, and adds 25 bytes in all.
    appendBigEndian(result, static_cast<std::uint32_t>(chunk.size() - 4));
    result.insert(result.end(), chunk.begin(), chunk.end());
    appendBigEndian(result, crc32(chunk));
  }
  result.insert(result.end(), png.begin() + headerEnd, png.end());
  return result;
}

std::optional<std::vector<std::uint8_t>> ThumbnailCache::validBytes(const std::filesystem::path& path,
                                                                    std::string_view uri,
                                                                    std::int64_t modified) const {
  auto bytes = readPNG(path);
  if (!bytes) return std::nullopt;
  auto text = textOf(*bytes);
  auto storedURI = text.find("Thumb::URI");
  auto storedTime = text.find("Thumb::MTime");
  // The URI is compared although the file name was derived from it, because a name alone does not
  // prove which file the picture shows.
  if (storedURI == text.end() || storedURI->second != uri || storedTime == text.end()) return std::nullopt;
  // A time that is no whole number parses to none, which differs from every `modified` and so
  // counts as stale.
  if (integer(storedTime->second) != modified) return std::nullopt;
  return bytes;
}

std::optional<Image> ThumbnailCache::lookup(std::string_view uri, std::int64_t modified, Size size) const {
  // Relies on the enumerators being declared from small to large. A request for large tries large,
  // x-large and xx-large; a larger hit is returned at its own size, so the caller must scale it. A
  // file that validates but does not decode is passed over for the next size.
  for (int step = static_cast<int>(size); step <= static_cast<int>(Size::xxLarge); ++step) {
    auto bytes = validBytes(pathFor(uri, static_cast<Size>(step)), uri, modified);
    if (!bytes) continue;
    if (auto image = Image::fromBytes(*bytes)) return *image;
  }
  return std::nullopt;
}

bool ThumbnailCache::write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) const {
  if (!Folders::createPrivateFolder(target.parent_path(), 0700)) return false;
  // The temporary file sits in the target's own folder, as rename works only within one file
  // system. The random part keeps simultaneous writers apart, and O_EXCL refuses a name already
  // taken.
  std::filesystem::path temporary = target.parent_path() / ("." + target.filename().string() + "." + UUID::random().string());
  int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<std::size_t>(put);
  }
  // The mode given to open is reduced by the umask, so it is set again before the file gets its
  // final name.
  bool complete = written == bytes.size() && ::fchmod(descriptor, 0600) == 0;
  // Some write errors are reported only by close, so its failure also stops the rename.
  if (::close(descriptor) != 0) complete = false;
  if (!complete || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ThumbnailCache::store(std::string_view uri, std::int64_t modified, std::uint64_t fileSize, Size size,
                           const Image& thumbnail) const {
  auto png = thumbnail.pngData();
  if (!png) return false;
  // The URI and time written here must be the values later passed to lookup, as validBytes
  // compares both exactly.
  auto tagged = withText(*png, {{"Thumb::URI", std::string(uri)},
                                {"Thumb::MTime", std::to_string(modified)},
                                {"Thumb::Size", std::to_string(fileSize)},
                                {"Software", "Kivo"}});
  return tagged && write(pathFor(uri, size), *tagged);
}

bool ThumbnailCache::hasFailed(std::string_view uri, std::int64_t modified) const {
  // A record made for an older modification time does not match, so a changed file may be tried
  // again.
  return validBytes(failurePathFor(uri), uri, modified).has_value();
}

bool ThumbnailCache::recordFailure(std::string_view uri, std::int64_t modified) const {
  // The record is itself a PNG with the file's text: an empty, transparent pixel.
  std::array<std::uint8_t, 4> pixel{};
  auto empty = Image::fromPixels(1, 1, pixel, 4);
  if (!empty) return false;
  auto png = empty->pngData();
  if (!png) return false;
  // These two keys are all that validBytes asks for. The record lies in the failure folder, where
  // lookup does not search, so its blank pixel is not returned as a thumbnail.
  auto tagged = withText(*png, {{"Thumb::URI", std::string(uri)}, {"Thumb::MTime", std::to_string(modified)}});
  return tagged && write(failurePathFor(uri), *tagged);
}

}  // namespace platform
