#include "core/files/FileIndexBuilder.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/files/NameBytes.h"

namespace kivo::FileIndexBuilder {
namespace {

constexpr std::uint64_t page = 16384;
constexpr std::uint32_t magic = 0x4B564649;

std::uint64_t roundUp(std::uint64_t n) { return (n + page - 1) / page * page; }

std::string_view lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string systemText(int code) {
  // strerror's "Unknown error N" is what the platform says for a number it does not know.
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  if (!text || !*text || std::string_view(text).starts_with("Unknown error")) return fmt::format("errno {}", code);
  return text;
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t byteLength(const Payload& p) {
  return std::visit([](const auto& v) { return static_cast<std::uint64_t>(v.size() * sizeof(v[0])); }, p);
}

// writev until every piece is out, on after a short write, again after a signal.
std::expected<void, WriteError> writeGathered(int fd, std::vector<iovec>& pieces, const std::string& path) {
  std::size_t first = 0;
  while (first < pieces.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, pieces.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(WriteError{WriteError::Kind::couldNotWrite, path, errno});
    }
    if (n == 0) return std::unexpected(WriteError{WriteError::Kind::stalled, path, 0});
    auto left = static_cast<std::size_t>(n);
    while (first < pieces.size() && left >= pieces[first].iov_len) {
      left -= pieces[first].iov_len;
      ++first;
    }
    if (left > 0) {
      pieces[first].iov_base = static_cast<std::uint8_t*>(pieces[first].iov_base) + left;
      pieces[first].iov_len -= left;
    }
  }
  return {};
}

}  // namespace

std::string WriteError::description() const {
  std::string out = "indeksfilen " + path;
  switch (kind) {
    case Kind::couldNotOpen: return out + " kunne ikke åbnes: " + systemText(code);
    case Kind::couldNotWrite: return out + " kunne ikke skrives: " + systemText(code);
    case Kind::stalled: return out + " tog ingen bytes imod";
    case Kind::tooLarge: return out + " ville blive for stor til formatet";
  }
  return out;
}

std::vector<Payload> payloads(std::span<const std::string> paths) {
  std::size_t nameBytes = 0, pathBytes = 0;
  for (const std::string& p : paths) {
    nameBytes += lastPathComponent(p).size();
    pathBytes += p.size();
  }
  std::vector<std::uint32_t> masks, nameOffsets, pathOffsets;
  std::vector<std::uint8_t> names, wordStarts, pathText;
  masks.reserve(paths.size());
  nameOffsets.reserve(paths.size() + 1);
  pathOffsets.reserve(paths.size() + 1);
  names.reserve(nameBytes);
  wordStarts.reserve(nameBytes);
  // The path text is one block of known length: each path is copied straight to its place.
  pathText.resize(pathBytes);
  nameOffsets.push_back(0);
  pathOffsets.push_back(0);
  std::size_t pathAt = 0;
  for (const std::string& p : paths) {
    masks.push_back(NameBytes::appendName(lastPathComponent(p), names, wordStarts));
    nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
    std::memcpy(pathText.data() + pathAt, p.data(), p.size());
    pathAt += p.size();
    pathOffsets.push_back(static_cast<std::uint32_t>(pathAt));
  }
  std::vector<Payload> out;
  out.reserve(6);
  out.emplace_back(std::move(masks));
  out.emplace_back(std::move(nameOffsets));
  out.emplace_back(std::move(names));
  out.emplace_back(std::move(wordStarts));
  out.emplace_back(std::move(pathOffsets));
  out.emplace_back(std::move(pathText));
  return out;
}

std::expected<std::uint32_t, WriteError> build(std::span<const std::string> paths,
                                               const std::filesystem::path& destination) {
  const std::string where = destination.string();
  // The reader numbers entries with 32-bit signed integers and the offsets are u32: a list
  // beyond either is refused rather than written as a file nobody could read. A name never
  // holds more stored bytes than its UTF-8, so the path total bounds the name total.
  std::uint64_t pathTotal = 0;
  for (const std::string& p : paths) pathTotal += p.size();
  if (paths.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      pathTotal > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(WriteError{WriteError::Kind::tooLarge, where, 0});
  }
  std::vector<Payload> sections = payloads(paths);

  std::vector<std::uint8_t> header(page, 0);
  put32(header.data(), magic);
  put32(header.data() + 4, 1);
  put32(header.data() + 8, static_cast<std::uint32_t>(paths.size()));
  std::array<std::uint64_t, 6> offsets{}, lengths{};
  std::uint64_t offset = page;
  for (int i = 0; i < 6; ++i) {
    lengths[i] = byteLength(sections[i]);
    offsets[i] = offset;
    offset += roundUp(lengths[i]);
    put64(header.data() + 16 + 16 * i, offsets[i]);
    put64(header.data() + 24 + 16 * i, lengths[i]);
  }

  int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(WriteError{WriteError::Kind::couldNotOpen, where, errno});
  static const std::array<std::uint8_t, page> zeros{};
  auto fail = [&](WriteError e) -> std::expected<std::uint32_t, WriteError> {
    ::close(fd);
    ::unlink(destination.c_str());  // no partial index is left; a failed removal changes nothing
    return std::unexpected(std::move(e));
  };
  // The whole file goes out in one gathered pass: header, each section and its padding. On a
  // little-endian machine the number sections are already in the file's byte order.
  std::vector<std::vector<std::uint8_t>> converted;
  std::vector<iovec> pieces;
  pieces.reserve(13);
  auto piece = [&](const void* data, std::uint64_t size) {
    if (size > 0) pieces.push_back(iovec{const_cast<void*>(data), static_cast<std::size_t>(size)});
  };
  piece(header.data(), header.size());
  for (int i = 0; i < 6; ++i) {
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&sections[i])) {
      piece(bytes->data(), lengths[i]);
    } else {
      const auto& numbers = std::get<std::vector<std::uint32_t>>(sections[i]);
      if constexpr (std::endian::native == std::endian::little) {
        piece(numbers.data(), lengths[i]);
      } else {
        auto& little = converted.emplace_back(numbers.size() * 4);
        for (std::size_t k = 0; k < numbers.size(); ++k) put32(little.data() + 4 * k, numbers[k]);
        piece(little.data(), lengths[i]);
      }
    }
    piece(zeros.data(), roundUp(lengths[i]) - lengths[i]);
  }
  if (auto r = writeGathered(fd, pieces, where); !r) return fail(r.error());
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(destination.c_str());
    return std::unexpected(WriteError{WriteError::Kind::couldNotWrite, where, code});
  }
  return static_cast<std::uint32_t>(paths.size());
}

}  // namespace kivo::FileIndexBuilder
