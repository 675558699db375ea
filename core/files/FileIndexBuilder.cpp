#include "core/files/FileIndexBuilder.h"

#include <fcntl.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/files/NameBytes.h"
#include "core/files/ScannedPaths.h"
#include "core/search/Haystack.h"

namespace kivo::FileIndexBuilder {
namespace {

constexpr std::uint64_t page = 16384;
constexpr std::uint32_t magic = 0x4B564649;

std::uint64_t roundUp(std::uint64_t n) { return (n + page - 1) / page * page; }

std::string_view lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  const void* slash = path.empty() ? nullptr : ::memrchr(path.data(), '/', path.size());
  if (!slash) return path;
  return path.substr(static_cast<std::size_t>(static_cast<const char*>(slash) - path.data()) + 1);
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

// ---- Folding names without the general haystack where a table gives the same answer ----
//
// A character's part in the word-start rules: lower case, upper case, a number, a separator.
enum : std::uint8_t { lowerCase = 1, upperCase = 2, number = 4, separator = 8 };

struct AsciiCharacter {
  std::uint8_t byte;   // the folded byte
  std::uint8_t kinds;  // the rule bits above
};

constexpr std::array<AsciiCharacter, 128> asciiCharacters = [] {
  std::array<AsciiCharacter, 128> table{};
  for (int c = 0; c < 128; ++c) table[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(c), 0};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)].kinds = lowerCase;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(c - 'A' + 'a'), upperCase};
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)].kinds = number;
  for (char c : Haystack::wordSeparators) table[static_cast<std::size_t>(c)].kinds = separator;
  return table;
}();

// Whether a word starts at a character, from its rule bits and its predecessor's.
inline std::uint8_t startsWord(std::uint8_t previous, std::uint8_t current) {
  const bool start = (previous & separator) != 0 || ((previous & lowerCase) != 0 && (current & upperCase) != 0) ||
                     ((previous & number) == 0 && (current & number) != 0);
  return start ? 1 : 0;
}

// The two-byte scalars (U+0080 to U+07FF) hold the accented Latin, Greek and Cyrillic letters of
// most non-English file names. Most of them are a character of their own wherever they stand,
// and for those the haystack's answer (folded byte, case, number) depends on the scalar alone:
// it is asked once per scalar, the first time one is met, and kept. Combining marks, prepended
// signs and numbers are marked as not simple and their names take the general way.
class TwoByteScalars final {
 public:
  static constexpr std::uint16_t known = 0x8000, simple = 0x4000;

  // The entry of a scalar: `known`, then `simple` with the rule bits at 8 and the byte below.
  std::uint16_t entry(std::uint32_t scalar) {
    std::atomic<std::uint16_t>& slot = entries_[scalar];
    std::uint16_t value = slot.load(std::memory_order_relaxed);
    if (value == 0) {
      // Two threads asking at once compute the same answer; either store is right.
      value = ask(scalar);
      slot.store(value, std::memory_order_relaxed);
    }
    return value;
  }

 private:
  static std::uint16_t ask(std::uint32_t scalar) {
    const int breakClass = u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (breakClass != U_GCB_OTHER && breakClass != U_GCB_CONTROL) return known;
    const char utf8[2] = {static_cast<char>(0xC0 | (scalar >> 6)), static_cast<char>(0x80 | (scalar & 0x3F))};
    const std::string s(utf8, 2);
    // After a capital a word starts only at a number; before a capital only after lower case;
    // after a lower-case letter only at a capital (numbers are out by then).
    const Haystack afterCapital("A" + s), beforeCapital(s + "A"), afterSmall("a" + s);
    if (afterCapital.size() != 2 || beforeCapital.size() != 2 || afterSmall.size() != 2) return known;
    if (afterCapital.wordStart()[1]) return known;
    std::uint16_t kinds = 0;
    if (beforeCapital.wordStart()[1]) kinds |= lowerCase;
    if (afterSmall.wordStart()[1]) kinds |= upperCase;
    return static_cast<std::uint16_t>(known | simple | kinds << 8 | afterCapital.bytes()[1]);
  }

  std::array<std::atomic<std::uint16_t>, 2048> entries_{};
};

TwoByteScalars& twoByteScalars() {
  static TwoByteScalars table;
  return table;
}

// Folds a name of ASCII and simple two-byte scalars into `bytes` and `starts` (room for
// name.size() each). Answers the number of characters and ORs their mask bits into `mask`, or
// -1 for a name the table does not answer (nothing useful is left in the outputs then).
std::ptrdiff_t foldSimple(std::string_view name, std::uint8_t* bytes, std::uint8_t* starts, std::uint32_t& mask) {
  std::size_t written = 0;
  std::uint8_t previous = separator;  // the first character starts a word
  std::uint32_t bits = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    std::uint8_t byte, kinds;
    if (c < 0x80) {
      if (c == '\r' && i + 1 < n && p[i + 1] == '\n') {
        byte = 10;
        kinds = 0;
        i += 2;
      } else {
        byte = asciiCharacters[c].byte;
        kinds = asciiCharacters[c].kinds;
        i += 1;
      }
    } else {
      if (c < 0xC2 || c > 0xDF || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return -1;
      const std::uint16_t entry = twoByteScalars().entry((c & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu));
      if ((entry & TwoByteScalars::simple) == 0) return -1;
      byte = static_cast<std::uint8_t>(entry);
      kinds = static_cast<std::uint8_t>((entry >> 8) & 0x3F);
      i += 2;
    }
    bytes[written] = byte;
    starts[written] = startsWord(previous, kinds);
    bits |= NameBytes::maskBit(byte);
    previous = kinds;
    ++written;
  }
  mask |= bits;
  return static_cast<std::ptrdiff_t>(written);
}

// Whether a name is plain ASCII without a carriage return: then it stores one byte per byte.
// Eight bytes are tested at a time: a high bit, or a byte equal to CR.
bool isPlainAscii(std::string_view name) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  constexpr std::uint64_t returns = ones * '\r';
  const char* p = name.data();
  std::size_t n = name.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t x = w ^ returns;
    if (((w | ((x - ones) & ~x)) & highs) != 0) return false;
  }
  for (; n > 0; ++p, --n) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80 || c == '\r') return false;
  }
  return true;
}

// What a plain ASCII byte stores, and the mask bit of that: one lookup per byte.
struct AsciiFold {
  std::array<std::uint8_t, 128> byte;
  std::array<std::uint8_t, 128> kinds;
  std::array<std::uint32_t, 128> bit;
  std::array<std::uint8_t, 256> start;  // by previous kinds << 4 | current kinds
};
constexpr AsciiFold asciiFold = [] {
  AsciiFold t{};
  for (int c = 0; c < 128; ++c) {
    const auto i = static_cast<std::size_t>(c);
    t.byte[i] = asciiCharacters[i].byte;
    t.kinds[i] = asciiCharacters[i].kinds;
    t.bit[i] = NameBytes::maskBit(asciiCharacters[i].byte);
  }
  for (int previous = 0; previous < 16; ++previous) {
    for (int current = 0; current < 16; ++current) {
      const bool start = (previous & separator) != 0 || ((previous & lowerCase) != 0 && (current & upperCase) != 0) ||
                         ((previous & number) == 0 && (current & number) != 0);
      t.start[static_cast<std::size_t>(previous << 4 | current)] = start ? 1 : 0;
    }
  }
  return t;
}();

// foldSimple for a plain ASCII name (isPlainAscii): one stored byte per byte.
std::uint32_t foldPlainAscii(std::string_view name, std::uint8_t* bytes, std::uint8_t* starts) {
  std::uint32_t mask = 0;
  std::uint8_t previous = separator;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = p[i];
    const std::uint8_t kinds = asciiFold.kinds[c];
    bytes[i] = asciiFold.byte[c];
    starts[i] = asciiFold.start[static_cast<std::size_t>(previous << 4 | kinds)];
    mask |= asciiFold.bit[c];
    previous = kinds;
  }
  return mask;
}

// ---- Writing ----

using Failure = std::optional<std::pair<WriteError::Kind, int>>;

// pwrite until all n bytes are at `offset`, on after a short write, again after a signal.
Failure writeAt(int fd, const std::uint8_t* data, std::size_t n, std::uint64_t offset) {
  while (n > 0) {
    const ssize_t wrote = ::pwrite(fd, data, n, static_cast<off_t>(offset));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::pair{WriteError::Kind::couldNotWrite, errno};
    }
    if (wrote == 0) return std::pair{WriteError::Kind::stalled, 0};
    data += wrote;
    n -= static_cast<std::size_t>(wrote);
    offset += static_cast<std::uint64_t>(wrote);
  }
  return std::nullopt;
}

// One section written front to back through a buffer of its own, in large writes at its place
// in the file. The first failure is kept and every later write is skipped.
class SectionWriter final {
 public:
  static constexpr std::size_t capacity = 256 * 1024;

  SectionWriter(int fd, std::uint64_t offset, std::uint8_t* buffer) : fd_(fd), at_(offset), buffer_(buffer) {}

  // Room for n more bytes, or null when n is larger than the buffer.
  std::uint8_t* room(std::size_t n) {
    if (used_ + n > capacity) {
      flush();
      if (n > capacity) return nullptr;
    }
    return buffer_ + used_;
  }
  void commit(std::size_t n) { used_ += n; }

  void put(const void* data, std::size_t n) {
    if (std::uint8_t* to = room(n)) {
      std::memcpy(to, data, n);
      commit(n);
    } else {
      writeOut(static_cast<const std::uint8_t*>(data), n);
    }
  }
  void put32(std::uint32_t v) {
    std::uint8_t* to = room(4);
    FileIndexBuilder::put32(to, v);
    commit(4);
  }

  void flush() {
    writeOut(buffer_, used_);
    used_ = 0;
  }
  // The first failure: its kind and error number.
  const Failure& failure() const { return failure_; }

 private:
  void writeOut(const std::uint8_t* data, std::size_t n) {
    if (!failure_) failure_ = writeAt(fd_, data, n, at_);
    at_ += n;
  }

  int fd_;
  std::uint64_t at_;
  std::uint8_t* buffer_;
  std::size_t used_ = 0;
  Failure failure_;
};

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
  std::vector<std::uint32_t> masks, nameOffsets, pathOffsets;
  std::vector<std::uint8_t> names, wordStarts, pathText;
  nameOffsets.push_back(0);
  pathOffsets.push_back(0);
  for (const std::string& p : paths) {
    masks.push_back(NameBytes::appendName(lastPathComponent(p), names, wordStarts));
    nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
    pathText.insert(pathText.end(), p.begin(), p.end());
    pathOffsets.push_back(static_cast<std::uint32_t>(pathText.size()));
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

namespace {

// One body for every list of paths the builder is given: `Paths` is read twice from the front,
// each path as a text view that need only last until the next one is read.
template <class Paths>
std::expected<std::uint32_t, WriteError> buildFrom(const Paths& paths, std::uint64_t pathTotal,
                                                   const std::filesystem::path& destination) {
  const std::string where = destination.string();
  // The reader numbers entries with 32-bit signed integers and the offsets are u32: a list
  // beyond either is refused rather than written as a file nobody could read. A name never
  // holds more stored bytes than its UTF-8, so the path total bounds the name total.
  if (paths.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      pathTotal > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(WriteError{WriteError::Kind::tooLarge, where, 0});
  }

  // First the stored length of every name, so that every section's place is known before a
  // byte is written: a plain ASCII name stores one byte per byte; the others are folded here
  // and kept, in order, for the writing pass (they are few).
  std::uint64_t nameTotal = 0;
  std::vector<std::uint8_t> otherBytes, otherStarts;
  std::vector<std::uint32_t> otherMasks, otherLengths;
  std::vector<std::uint64_t> isOther((paths.size() + 63) / 64, 0);  // one bit per entry
  std::size_t entry = 0;
  for (std::string_view path : paths) {
    const std::size_t at = entry++;
    std::string_view name = lastPathComponent(path);
    if (isPlainAscii(name)) {
      nameTotal += name.size();
      continue;
    }
    isOther[at / 64] |= std::uint64_t{1} << (at % 64);
    const std::size_t base = otherBytes.size();
    otherBytes.resize(base + name.size());
    otherStarts.resize(base + name.size());
    std::uint32_t mask = 0;
    std::ptrdiff_t length = foldSimple(name, otherBytes.data() + base, otherStarts.data() + base, mask);
    if (length < 0) {
      otherBytes.resize(base);
      otherStarts.resize(base);
      mask = NameBytes::appendName(name, otherBytes, otherStarts);
      length = static_cast<std::ptrdiff_t>(otherBytes.size() - base);
    }
    otherBytes.resize(base + static_cast<std::size_t>(length));
    otherStarts.resize(base + static_cast<std::size_t>(length));
    otherMasks.push_back(mask);
    otherLengths.push_back(static_cast<std::uint32_t>(length));
    nameTotal += static_cast<std::uint64_t>(length);
  }

  const std::uint64_t count = paths.size();
  const std::array<std::uint64_t, 6> lengths = {4 * count, 4 * (count + 1), nameTotal, nameTotal, 4 * (count + 1),
                                                pathTotal};
  std::array<std::uint64_t, 6> offsets{};
  std::array<std::uint8_t, 112> header{};
  put32(header.data(), magic);
  put32(header.data() + 4, 1);
  put32(header.data() + 8, static_cast<std::uint32_t>(count));
  std::uint64_t end = page;
  for (int i = 0; i < 6; ++i) {
    offsets[i] = end;
    end += roundUp(lengths[i]);
    put64(header.data() + 16 + 16 * i, offsets[i]);
    put64(header.data() + 24 + 16 * i, lengths[i]);
  }

  int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(WriteError{WriteError::Kind::couldNotOpen, where, errno});
  auto fail = [&](WriteError::Kind kind, int code) -> std::expected<std::uint32_t, WriteError> {
    ::close(fd);
    ::unlink(destination.c_str());  // no partial index is left; a failed removal changes nothing
    return std::unexpected(WriteError{kind, where, code});
  };

  // All six sections are written in the one pass over the paths, each through its own buffer
  // that stays in the cache: nothing of the file's size is held in memory. The padding between
  // sections is never written; it reads as zeros, as does the tail the final size adds.
  auto buffers = std::make_unique_for_overwrite<std::uint8_t[]>(6 * SectionWriter::capacity);
  std::array<SectionWriter, 6> sections = {
      SectionWriter(fd, offsets[0], buffers.get()),
      SectionWriter(fd, offsets[1], buffers.get() + SectionWriter::capacity),
      SectionWriter(fd, offsets[2], buffers.get() + 2 * SectionWriter::capacity),
      SectionWriter(fd, offsets[3], buffers.get() + 3 * SectionWriter::capacity),
      SectionWriter(fd, offsets[4], buffers.get() + 4 * SectionWriter::capacity),
      SectionWriter(fd, offsets[5], buffers.get() + 5 * SectionWriter::capacity)};
  auto& [masks, nameOffsets, names, wordStarts, pathOffsets, pathText] = sections;
  if (Failure failure = writeAt(fd, header.data(), header.size(), 0)) return fail(failure->first, failure->second);

  nameOffsets.put32(0);
  pathOffsets.put32(0);
  std::uint32_t nameAt = 0, pathAt = 0;
  std::size_t other = 0, otherAt = 0;
  std::vector<std::uint8_t> longBytes, longStarts;  // for a name longer than a buffer
  entry = 0;
  for (std::string_view p : paths) {
    const std::size_t at = entry++;
    std::string_view name = lastPathComponent(p);
    std::uint32_t mask = 0;
    std::size_t stored;
    if ((isOther[at / 64] >> (at % 64) & 1) == 0) {
      std::uint8_t* toBytes = names.room(name.size());
      std::uint8_t* toStarts = wordStarts.room(name.size());
      if (!toBytes || !toStarts) {
        longBytes.resize(name.size());
        longStarts.resize(name.size());
        toBytes = longBytes.data();
        toStarts = longStarts.data();
      }
      mask = foldPlainAscii(name, toBytes, toStarts);
      stored = name.size();
      if (toBytes == longBytes.data()) {
        names.put(longBytes.data(), stored);
        wordStarts.put(longStarts.data(), stored);
      } else {
        names.commit(stored);
        wordStarts.commit(stored);
      }
    } else {
      mask = otherMasks[other];
      stored = otherLengths[other];
      names.put(otherBytes.data() + otherAt, stored);
      wordStarts.put(otherStarts.data() + otherAt, stored);
      otherAt += stored;
      ++other;
    }
    masks.put32(mask);
    nameAt += static_cast<std::uint32_t>(stored);
    nameOffsets.put32(nameAt);
    pathText.put(p.data(), p.size());
    pathAt += static_cast<std::uint32_t>(p.size());
    pathOffsets.put32(pathAt);
  }
  for (SectionWriter& section : sections) section.flush();
  for (const SectionWriter& section : sections) {
    if (const Failure& failure = section.failure()) return fail(failure->first, failure->second);
  }
  if (::ftruncate(fd, static_cast<off_t>(end)) != 0) return fail(WriteError::Kind::couldNotWrite, errno);
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(destination.c_str());
    return std::unexpected(WriteError{WriteError::Kind::couldNotWrite, where, code});
  }
  return static_cast<std::uint32_t>(count);
}

}  // namespace

std::expected<std::uint32_t, WriteError> build(std::span<const std::string> paths,
                                               const std::filesystem::path& destination) {
  std::uint64_t pathTotal = 0;
  for (const std::string& p : paths) pathTotal += p.size();
  return buildFrom(paths, pathTotal, destination);
}

std::expected<std::uint32_t, WriteError> buildFromScan(const ScannedPaths& paths, const std::filesystem::path& destination) {
  return buildFrom(paths, paths.textSize(), destination);
}

}  // namespace kivo::FileIndexBuilder
