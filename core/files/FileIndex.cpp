#include "core/files/FileIndex.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/files/NameBytes.h"
#include "core/files/ParallelSlices.h"
#include "core/search/Fuzzy.h"
#include "core/search/Haystack.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

constexpr std::uint32_t magic = 0x4B564649;
constexpr std::uint32_t version = 1;
constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t bonusMargin = 8;

// Sections may sit at any offset the header names; reading through memcpy keeps a u32 load
// well defined wherever it lies.
inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The SIGBUS guard. Another program may truncate an index file in place while it is mapped
// here; a read past the new end then raises SIGBUS, and a check of the file's size before each
// read cannot close the gap between the check and the read (nor cover a span handed out
// before). So the mappings of the open indexes are known to one handler: a SIGBUS inside one of
// them puts zero pages in that mapping's place, marks its index as shrunk, and returns, and
// the read that faulted reads zeros and goes on. A read of zeros stays inside the mapping (its
// lengths and offsets are checked where they are used), and a shrunk index answers nothing.
// A SIGBUS anywhere else goes to the handler that was there before, or ends the process as it
// would have.
struct GuardedMapping {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::size_t> length{0};
  std::atomic<std::atomic<bool>*> shrunk{nullptr};
};
constexpr int guardedSlots = 64;
std::array<GuardedMapping, guardedSlots> guarded;
struct sigaction busBefore {};

// Zero pages, read-only, where the mapping was: one call, so a reader sees one or the other.
bool putZeroPages(std::uintptr_t begin, std::size_t length) {
  return ::mmap(reinterpret_cast<void*>(begin), length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
         MAP_FAILED;
}

void onBusError(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  const auto at = reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr);
  for (GuardedMapping& slot : guarded) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::size_t length = slot.length.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at - begin >= length) continue;
    if (!putZeroPages(begin, length)) break;
    if (std::atomic<bool>* shrunk = slot.shrunk.load(std::memory_order_acquire)) {
      shrunk->store(true, std::memory_order_release);
    }
    errno = saved;
    return;  // the faulting read runs again, on zeros
  }
  errno = saved;
  if ((busBefore.sa_flags & SA_SIGINFO) != 0 && busBefore.sa_sigaction != nullptr) {
    busBefore.sa_sigaction(signal, info, context);
  } else if (busBefore.sa_handler != SIG_DFL && busBefore.sa_handler != SIG_IGN) {
    busBefore.sa_handler(signal);
  } else {
    // The fault repeats on return and ends the process, as it would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
  }
}

void installBusGuard() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &busBefore) == 0;
  }();
  (void)installed;
}

// The slot now guarding the mapping, or -1 when every slot is taken (the size checks still
// stand then).
int guardMapping(const std::uint8_t* base, std::size_t length, std::atomic<bool>* shrunk) {
  installBusGuard();
  for (int i = 0; i < guardedSlots; ++i) {
    GuardedMapping& slot = guarded[static_cast<std::size_t>(i)];
    bool free = false;
    if (!slot.taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) continue;
    slot.length.store(length, std::memory_order_release);
    slot.shrunk.store(shrunk, std::memory_order_release);
    slot.begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
    return i;
  }
  return -1;
}

void releaseGuard(int i) {
  if (i < 0) return;
  GuardedMapping& slot = guarded[static_cast<std::size_t>(i)];
  slot.begin.store(0, std::memory_order_release);
  slot.shrunk.store(nullptr, std::memory_order_release);
  slot.length.store(0, std::memory_order_release);
  slot.taken.store(false, std::memory_order_release);
}

std::uint64_t nextIdentity() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1);
}

std::string decodeUTF8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = bytes.data();
  int32_t length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(reinterpret_cast<const char*>(s + at), static_cast<std::size_t>(i - at));
  }
  return out;
}

// Whether the bytes are UTF-8 as the decoder reads it, so that the text is the bytes themselves.
bool isValidUTF8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  // Paths are mostly ASCII: eight bytes at a time until the first that is not.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080u) break;
  }
  const auto* s = bytes.data();
  const auto length = static_cast<int32_t>(bytes.size());
  auto at = static_cast<int32_t>(i);
  while (at < length) {
    UChar32 c;
    U8_NEXT(s, at, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The search core's haystack of a name whose every character is one ASCII byte (no CR, which
// may pair with LF into one character): its folded bytes and word starts by the same rules as
// Haystack, written to `bytes` and `starts`. False for any other name.
bool asciiHaystack(std::string_view name, std::uint8_t* bytes, bool* starts) {
  auto isLower = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
  auto isUpper = [](unsigned char c) { return c >= 'A' && c <= 'Z'; };
  auto isDigit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  unsigned char previous = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80 || c == '\r') return false;
    bytes[i] = isUpper(c) ? static_cast<std::uint8_t>(c + 32) : c;
    if (i == 0) {
      starts[i] = true;
    } else if (Haystack::wordSeparators.find(static_cast<char>(previous)) != std::string_view::npos) {
      starts[i] = true;
    } else if (isLower(previous) && isUpper(c)) {
      starts[i] = true;
    } else {
      starts[i] = !isDigit(previous) && isDigit(c);
    }
    previous = c;
  }
  return true;
}

// Negative, zero or positive in the Finder-like order of names.
int finderCompare(std::string_view a, std::string_view b) {
  std::weak_ordering o = platform::TextServices::localizedStandardCompare(a, b);
  return o < 0 ? -1 : o > 0 ? 1 : 0;
}

std::string_view lastComponent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A function object rather than a function, so that the sorts inline it.
constexpr auto candidateBefore = [](const FileIndex::Candidate& a, const FileIndex::Candidate& b) {
  return a.rough != b.rough ? a.rough > b.rough : a.entry < b.entry;
};

// The search core's byte-level alignment score (22 at a word start, else 4; 18 more for a byte
// right after the previous match; minus 2 per skipped byte before and between matches), read
// straight from the mapping's one-byte flags.
std::optional<std::int32_t> matchBytes(std::span<const std::uint8_t> query, std::span<const std::uint8_t> name,
                                       std::span<const std::uint8_t> starts) {
  const std::size_t n = query.size(), length = name.size();
  if (n == 0 || n > length) return std::nullopt;
  constexpr std::int32_t none = std::numeric_limits<std::int32_t>::min() / 4;
  std::array<std::int32_t, 128> stack;
  std::vector<std::int32_t> heap;
  std::int32_t* rows = stack.data();
  if (length > 64) {
    heap.resize(2 * length);
    rows = heap.data();
  }
  std::int32_t* previous = rows;
  std::int32_t* current = rows + length;
  for (std::size_t j = 0; j < length; ++j) {
    previous[j] = name[j] == query[0] ? (starts[j] ? 22 : 4) - 2 * static_cast<std::int32_t>(j) : none;
  }
  for (std::size_t i = 1; i < n; ++i) {
    std::int32_t best = none;  // max over k <= j - 2 of previous[k] + 2k
    for (std::size_t j = 0; j < length; ++j) {
      std::int32_t value = none;
      if (j >= 1 && name[j] == query[i]) {
        std::int32_t base = starts[j] ? 22 : 4;
        std::int32_t adjacent = previous[j - 1] > none ? previous[j - 1] + 18 : none;
        std::int32_t apart = best > none ? best - 2 * static_cast<std::int32_t>(j - 1) : none;
        std::int32_t from = std::max(adjacent, apart);
        if (from > none) value = base + from;
      }
      if (j >= 1 && previous[j - 1] > none) best = std::max(best, previous[j - 1] + 2 * static_cast<std::int32_t>(j - 1));
      current[j] = value;
    }
    std::swap(previous, current);
  }
  std::int32_t result = none;
  for (std::size_t j = 0; j < length; ++j) result = std::max(result, previous[j]);
  if (result <= none) return std::nullopt;
  return result;
}

}  // namespace

struct FileIndex::Query {
  std::vector<std::uint8_t> bytes;   // Q
  std::vector<std::uint8_t> ending;  // E
  std::uint32_t mask = 0;            // M
};

// ---------------------------------------------------------------------------------------------
// Opening

std::shared_ptr<const FileIndex> FileIndex::open(const std::filesystem::path& file) {
  // The size is read from the descriptor that is mapped, so that it is this file's.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(headerSize + 1)) {
    ::close(fd);
    return nullptr;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<FileIndex> index(new FileIndex());
  index->base_ = static_cast<const std::uint8_t*>(mapped);
  index->mappedLength_ = static_cast<std::int64_t>(size);
  index->descriptor_ = fd;  // kept to see whether the file shrank under the mapping
  index->guardSlot_ = guardMapping(index->base_, static_cast<std::size_t>(size), &index->shrunk_);
  index->identity_ = nextIdentity();
  // Another program may have truncated the file between the size read and the mapping.
  if (!index->isIntact()) return nullptr;
  const std::uint8_t* b = index->base_;
  if (load32(b) != magic || load32(b + 4) != version) return nullptr;
  const std::uint64_t count = load32(b + 8);
  // Candidates carry 32-bit signed entry numbers, so a larger count is no index we can serve.
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
  index->count_ = static_cast<std::int64_t>(count);

  std::array<std::uint64_t, 6> offset{}, length{};
  const std::array<std::uint64_t, 6> required = {4 * count, 4 * count + 4, 0, 0, 4 * count + 4, 0};
  for (int i = 0; i < 6; ++i) {
    offset[i] = load64(b + 16 + 16 * i);
    length[i] = load64(b + 24 + 16 * i);
    if (offset[i] < headerSize) return nullptr;
    if (length[i] > std::numeric_limits<std::uint64_t>::max() - offset[i]) return nullptr;
    if (offset[i] + length[i] > size) return nullptr;
    if (length[i] < required[i]) return nullptr;
  }
  // Sections that hold bytes must not share any: an empty one takes no room and may sit at the
  // next one's offset, but two arrays read over the same bytes are no file the builder writes.
  for (int i = 0; i < 6; ++i) {
    for (int j = i + 1; j < 6; ++j) {
      if (length[i] == 0 || length[j] == 0) continue;
      if (offset[i] < offset[j] + length[j] && offset[j] < offset[i] + length[i]) return nullptr;
    }
  }
  index->masks_ = b + offset[0];
  index->nameOffsets_ = b + offset[1];
  index->names_ = b + offset[2];
  index->wordStarts_ = b + offset[3];
  index->pathOffsets_ = b + offset[4];
  index->paths_ = b + offset[5];

  auto nondecreasing = [&](const std::uint8_t* offsets, std::uint64_t limit) {
    if (load32(offsets) != 0) return false;  // both offset arrays start at 0
    std::uint32_t previous = 0;
    for (std::uint64_t e = 1; e <= count; ++e) {
      std::uint32_t v = load32(offsets + 4 * e);
      if (v < previous) return false;
      previous = v;
    }
    return previous <= limit;
  };
  if (!nondecreasing(index->nameOffsets_, std::min(length[2], length[3]))) return nullptr;
  if (!nondecreasing(index->pathOffsets_, length[5])) return nullptr;
  return index;
}

FileIndex::~FileIndex() {
  releaseGuard(guardSlot_);
  if (base_) ::munmap(const_cast<std::uint8_t*>(base_), static_cast<std::size_t>(mappedLength_));
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileIndex::isIntact() const {
  if (shrunk_.load(std::memory_order_acquire)) return false;
  struct stat info;
  if (::fstat(descriptor_, &info) == 0 && info.st_size >= static_cast<off_t>(mappedLength_)) return true;
  // Pages past the new end would raise SIGBUS when read. Put zero pages in the mapping's place
  // (in one step, so a query already running reads zeros rather than crash) and answer nothing
  // from now on; the file's pages are let go.
  if (!shrunk_.exchange(true, std::memory_order_acq_rel)) {
    (void)putZeroPages(reinterpret_cast<std::uintptr_t>(base_), static_cast<std::size_t>(mappedLength_));
  }
  return false;
}

namespace {

// Word starts that follow from folded name bytes alone: after a separator, and a digit after a
// non-digit. A capital after a small letter starts a word too, but folding has lost the case, so
// a name with such a start keeps needing its stored flags.
struct StartRules {
  // Indexed by the byte before: whether a letter (or any byte that is no digit) starts a word
  // there, and whether a digit does.
  std::array<bool, 256> beforeOther{};
  std::array<bool, 256> beforeDigit{};
  constexpr StartRules() {
    for (char c : Haystack::wordSeparators) beforeOther[static_cast<std::uint8_t>(c)] = true;
    for (int c = 0; c < 256; ++c) beforeDigit[static_cast<std::size_t>(c)] = c < '0' || c > '9';
  }
  static constexpr bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
  const bool* before(std::uint8_t b) const { return isDigit(b) ? beforeDigit.data() : beforeOther.data(); }
  bool startsAt(const std::uint8_t* name, std::size_t j) const { return j == 0 || before(name[j])[name[j - 1]]; }
};
constexpr StartRules startRules;

// The bit of a signature's first word, above the mask bits, that tells a name whose flags follow
// from its bytes.
constexpr std::uint32_t plainBit = std::uint32_t{1} << 31;

// The bit of a signature's second word that stands for two neighbouring bytes.
constexpr std::uint32_t pairBit(std::uint8_t a, std::uint8_t b) {
  const std::uint32_t mixed = (std::uint32_t{a} * 263u + b) * 0x9E3779B1u;
  return std::uint32_t{1} << (mixed >> 27);
}

}  // namespace

void FileIndex::adviseWillNeed() const {
  ::madvise(const_cast<std::uint8_t*>(base_), static_cast<std::size_t>(mappedLength_), MADV_WILLNEED);
  std::call_once(plainStartsOnce_, [this] {
    if (!isIntact()) return;
    const auto words = static_cast<std::size_t>((count_ + 63) / 64);
    std::unique_ptr<std::uint64_t[]> bits(new std::uint64_t[words]());
    const auto entries = static_cast<std::size_t>(count_);
    std::unique_ptr<std::uint32_t[]> signatures(new std::uint32_t[2 * entries]);
    for (std::int64_t e = 0; e < count_; ++e) {
      const NameView view = nameViewOf(e);
      const std::uint8_t* name = view.bytes.data();
      const std::uint8_t* flags = view.starts.data();
      bool plain = true;
      std::uint32_t starts = 0, pairs = 0;
      for (std::size_t j = 0; j < view.bytes.size(); ++j) {
        plain = plain && (flags[j] != 0) == startRules.startsAt(name, j);
        if (flags[j] != 0) starts |= NameBytes::maskBit(name[j]);
        if (j > 0) pairs |= pairBit(name[j - 1], name[j]);
      }
      if (plain) bits[static_cast<std::size_t>(e / 64)] |= std::uint64_t{1} << (e % 64);
      signatures[static_cast<std::size_t>(e)] = starts | (plain ? plainBit : 0);
      signatures[entries + static_cast<std::size_t>(e)] = pairs;
    }
    signatures_.store(signatures.get(), std::memory_order_release);
    signaturesStore_ = std::move(signatures);
    plainStarts_.store(bits.get(), std::memory_order_release);
    plainStartsStore_ = std::move(bits);
  });
}

// ---------------------------------------------------------------------------------------------
// Entries

// The offsets were checked at opening never to decrease. Only a file that shrinks while they
// are read can make them (the first read before the zero pages came, the second after), so a
// decreasing pair is an empty entry.
std::uint32_t FileIndex::maskOf(std::int64_t e) const { return load32(masks_ + 4 * e); }

std::span<const std::uint8_t> FileIndex::nameOf(std::int64_t e) const {
  std::uint32_t from = load32(nameOffsets_ + 4 * e), to = load32(nameOffsets_ + 4 * e + 4);
  if (to < from) return {};
  return {names_ + from, to - from};
}

std::span<const std::uint8_t> FileIndex::startsOf(std::int64_t e) const {
  std::uint32_t from = load32(nameOffsets_ + 4 * e), to = load32(nameOffsets_ + 4 * e + 4);
  if (to < from) return {};
  return {wordStarts_ + from, to - from};
}

FileIndex::NameView FileIndex::nameViewOf(std::int64_t e) const {
  std::uint32_t from = load32(nameOffsets_ + 4 * e), to = load32(nameOffsets_ + 4 * e + 4);
  if (to < from) return {};
  return {{names_ + from, to - from}, {wordStarts_ + from, to - from}};
}

std::span<const std::uint8_t> FileIndex::pathBytesOf(std::int64_t e) const {
  std::uint32_t from = load32(pathOffsets_ + 4 * e), to = load32(pathOffsets_ + 4 * e + 4);
  if (to < from) return {};
  return {paths_ + from, to - from};
}

std::int64_t FileIndex::count() const { return isIntact() ? count_ : 0; }

std::uint32_t FileIndex::mask(std::int64_t e) const { return readable(e) ? maskOf(e) : 0; }

std::span<const std::uint8_t> FileIndex::nameBytes(std::int64_t e) const {
  return readable(e) ? nameOf(e) : std::span<const std::uint8_t>{};
}

std::span<const std::uint8_t> FileIndex::wordStartFlags(std::int64_t e) const {
  return readable(e) ? startsOf(e) : std::span<const std::uint8_t>{};
}

std::span<const std::uint8_t> FileIndex::pathBytes(std::int64_t e) const {
  return readable(e) ? pathBytesOf(e) : std::span<const std::uint8_t>{};
}

std::string FileIndex::path(std::int64_t e) const { return readable(e) ? decodeUTF8(pathBytesOf(e)) : std::string(); }

// ---------------------------------------------------------------------------------------------
// Bytes shared with other searches

std::uint32_t FileIndex::byteMask(std::span<const std::uint8_t> bytes) {
  std::uint32_t m = 0;
  for (std::uint8_t b : bytes) m |= NameBytes::maskBit(b);
  return m;
}

std::vector<std::uint8_t> FileIndex::textBytes(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::string_view c : NameBytes::characters(text)) out.push_back(NameBytes::byte(NameBytes::fold(c)));
  return out;
}

std::vector<std::uint8_t> FileIndex::queryBytes(std::span<const std::string> tokens) {
  std::vector<std::uint8_t> out;
  out.reserve(tokens.size());
  for (const std::string& t : tokens) out.push_back(NameBytes::byte(NameBytes::fold(t)));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Candidate scan

bool FileIndex::endsWith(std::int64_t e, std::span<const std::uint8_t> ending) const {
  std::span<const std::uint8_t> name = nameOf(e);
  if (ending.size() >= name.size()) return false;
  return std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()));
}

[[gnu::always_inline]] inline bool FileIndex::passes(std::int64_t e, const Query& q, std::int32_t* rough,
                                                    std::size_t firstBefore) const {
  if ((q.mask & ~maskOf(e)) != 0) return false;
  std::uint32_t from = load32(nameOffsets_ + 4 * e), to = load32(nameOffsets_ + 4 * e + 4);
  if (to < from) return false;  // read as the file shrank (see nameOf)
  const std::size_t length = to - from;
  const std::size_t n = q.bytes.size(), m = q.ending.size();
  if (length == 0 || length < n) return false;
  const std::uint8_t* name = names_ + from;
  if (m > 0) {
    if (m >= length || std::memcmp(name + length - m, q.ending.data(), m) != 0) return false;
  }
  // One greedy pass is both the subsequence test and the rough score.
  const std::uint8_t* starts = wordStarts_ + from;
  const std::size_t firstEnd = std::min(length, firstBefore);
#if defined(__SSE2__)
  // Names up to 64 bytes are compared 16 bytes at a time: each query byte's places become a bit
  // mask, and the greedy placement is a count of trailing zeros per byte. The loads may read past
  // the name into the next bytes of the mapping, never past its end.
  if (length <= 64 && name + 64 <= base_ + mappedLength_) {
    // Two loads cover most names; the other two are made only for long ones. Each is its own
    // variable so that the bytes stay in registers.
    const auto* at16 = reinterpret_cast<const __m128i*>(name);
    const bool long32 = length > 32;
    const __m128i t0 = _mm_loadu_si128(at16), t1 = _mm_loadu_si128(at16 + 1);
    const __m128i t2 = long32 ? _mm_loadu_si128(at16 + 2) : _mm_setzero_si128();
    const __m128i t3 = long32 ? _mm_loadu_si128(at16 + 3) : _mm_setzero_si128();
    auto bitsOf = [](__m128i chunk, __m128i wanted) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted))));
    };
    auto places = [&](std::uint8_t byte) {
      const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
      std::uint64_t bits = bitsOf(t0, wanted) | bitsOf(t1, wanted) << 16;
      if (long32) bits |= bitsOf(t2, wanted) << 32 | bitsOf(t3, wanted) << 48;
      return bits;
    };
    const std::uint64_t inName = length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
    const std::uint64_t firstAllowed = firstEnd >= 64 ? inName : (std::uint64_t{1} << firstEnd) - 1;
    std::uint64_t at = places(q.bytes[0]) & firstAllowed & inName;
    if (at == 0) return false;
    std::size_t j = static_cast<std::size_t>(std::countr_zero(at));
    std::int32_t score = (starts[j] ? 22 : 4) - 2 * static_cast<std::int32_t>(j);
    for (std::size_t i = 1; i < n; ++i) {
      // Places strictly after the previous match: j < 63 here, or no byte would be left.
      if (j >= 63) return false;
      std::uint64_t later = places(q.bytes[i]) & inName & ~((std::uint64_t{2} << j) - 1);
      if (later == 0) return false;
      std::size_t next = static_cast<std::size_t>(std::countr_zero(later));
      score += (starts[next] ? 22 : 4) + (next == j + 1 ? 18 : 0);
      j = next;
    }
    if (rough) *rough = score;
    return true;
  }
#endif
  std::size_t j = 0;
  while (j < firstEnd && name[j] != q.bytes[0]) ++j;
  if (j == firstEnd) return false;
  std::int32_t score = (starts[j] ? 22 : 4) - 2 * static_cast<std::int32_t>(j);
  std::size_t matched = 1;
  std::size_t previous = j;
  for (++j; j < length && matched < n; ++j) {
    if (name[j] != q.bytes[matched]) continue;
    score += starts[j] ? 22 : 4;
    if (j == previous + 1) score += 18;
    previous = j;
    ++matched;
  }
  if (matched < n) return false;
  if (rough) *rough = score;
  return true;
}

namespace {

// Bit i set where entry i of a block of up to 64 has every byte of `wanted` in its mask.
std::uint64_t blockCandidates(const std::uint8_t* masks, std::int64_t count, std::uint32_t wanted) {
  std::uint64_t bits = 0;
  std::int64_t i = 0;
#if defined(__SSE2__)
  const __m128i lacking = _mm_set1_epi32(static_cast<int>(wanted));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 4 * i));
    const __m128i missing = _mm_andnot_si128(four, lacking);
    const int all = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(missing, zero)));
    bits |= static_cast<std::uint64_t>(all) << i;
  }
#endif
  for (; i < count; ++i) bits |= static_cast<std::uint64_t>((wanted & ~load32(masks + 4 * i)) == 0) << i;
  return bits;
}

// The most a name can score, from its signature alone: 4 for each query byte, 18 more for the
// first when it may stand at a word start, and for each later one 18 when it may start a word
// and 18 when it may follow the one before. A name whose flags follow from its bytes starts a
// word right after the previous query byte only where that byte makes it one, so elsewhere it
// cannot earn both. Bytes past the first `bounded` are taken at their most, 40.
struct ScoreBound {
  static constexpr std::size_t bounded = 16;
  std::array<std::uint32_t, bounded> startBit{}, neighbourBit{};
  // Per query byte: all ones where a name whose flags follow from its bytes cannot earn both.
  std::array<std::uint32_t, bounded> eitherOnly{};
  std::size_t count = 0;
  std::int32_t least = 0;  // the bound with nothing earned

  explicit ScoreBound(std::span<const std::uint8_t> query) : count(std::min(query.size(), bounded)) {
    for (std::size_t i = 0; i < count; ++i) {
      startBit[i] = NameBytes::maskBit(query[i]);
      if (i == 0) continue;
      neighbourBit[i] = pairBit(query[i - 1], query[i]);
      eitherOnly[i] = startRules.before(query[i])[query[i - 1]] ? 0 : ~std::uint32_t{0};
    }
    least = static_cast<std::int32_t>(4 * query.size() + 40 * (query.size() - count));
  }

  // How many 18s a name must be able to earn to reach `needed` (at least 1).
  std::int32_t earnedFor(std::int32_t needed) const { return (needed - least + 17) / 18; }

  std::int32_t earned(std::uint32_t starts, std::uint32_t pairs) const {
    const std::uint32_t plain = starts & plainBit;
    std::int32_t sum = (starts & startBit[0]) != 0;
    for (std::size_t i = 1; i < count; ++i) {
      const int start = (starts & startBit[i]) != 0, neighbour = (pairs & neighbourBit[i]) != 0;
      sum += start + neighbour - ((start & neighbour) != 0 && (plain & eitherOnly[i]) != 0);
    }
    return sum;
  }

  // Of the candidates `bits` among `length` (at most 64) names, whose signature words start at
  // `starts` and `pairs`, those whose bound reaches `needed`.
  std::uint64_t reachable(const std::uint32_t* starts, const std::uint32_t* pairs, std::int64_t length,
                          std::uint64_t bits, std::int32_t needed) const {
    const std::int32_t wanted = earnedFor(needed);
    std::uint64_t kept = 0;
    if (std::popcount(bits) < 12) {
      for (std::uint64_t each = bits; each != 0; each &= each - 1) {
        const int at = std::countr_zero(each);
        kept |= static_cast<std::uint64_t>(earned(starts[at], pairs[at]) >= wanted) << at;
      }
      return kept;
    }
    std::int64_t i = 0;
#if defined(__SSE2__)
    // Four names at a time, every one of the block: where most are candidates, testing them all
    // costs less than picking them out.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bar = _mm_set1_epi32(wanted - 1);
    for (; i + 4 <= length; i += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(starts + i));
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + i));
      const __m128i plain = _mm_srai_epi32(s, 31);
      // A compare gives all ones, minus one, where it holds: each byte earns its most, less one
      // for each bit its name lacks.
      __m128i lacking = _mm_cmpeq_epi32(_mm_and_si128(s, _mm_set1_epi32(static_cast<int>(startBit[0]))), zero);
      __m128i sum = _mm_add_epi32(lacking, _mm_set1_epi32(1));
      for (std::size_t b = 1; b < count; ++b) {
        const __m128i noStart = _mm_cmpeq_epi32(_mm_and_si128(s, _mm_set1_epi32(static_cast<int>(startBit[b]))), zero);
        const __m128i noNeighbour =
            _mm_cmpeq_epi32(_mm_and_si128(p, _mm_set1_epi32(static_cast<int>(neighbourBit[b]))), zero);
        // Less one more where both are there but only one can count.
        const __m128i bothCapped = _mm_andnot_si128(_mm_or_si128(noStart, noNeighbour),
                                                    _mm_and_si128(plain, _mm_set1_epi32(static_cast<int>(eitherOnly[b]))));
        sum = _mm_add_epi32(sum, _mm_set1_epi32(2));
        sum = _mm_add_epi32(sum, _mm_add_epi32(noStart, noNeighbour));
        sum = _mm_add_epi32(sum, bothCapped);
      }
      const int reach = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sum, bar)));
      kept |= static_cast<std::uint64_t>(reach) << i;
    }
#endif
    for (; i < length; ++i) kept |= static_cast<std::uint64_t>(earned(starts[i], pairs[i]) >= wanted) << i;
    return kept & bits;
  }
};

// The highest rough score any name can reach: every byte at a word start, all of them adjacent,
// the first at the name's start.
std::int32_t highestRough(std::size_t queryLength) {
  auto n = static_cast<std::int32_t>(queryLength);
  return 22 * n + 18 * (n - 1);
}

}  // namespace

// What the slices of one scan tell each other. A slice that has kept its K best knows K entries
// of at least its threshold; once the slices that have said so hold as many entries above a
// score as the merge keeps, no entry below that score can reach the merged list, whichever
// slice it is in. Dropping such an entry from its slice's list changes nothing: what takes its
// place there ranks lower still. So every slice skips what lies under that shared floor.
// Ties go to the lower entry, so the entries of a slice before this one that only equal a score
// also rank ahead of it: for the slices after it, a threshold vouches for one more.
struct FileIndex::SliceFloors {
  std::array<std::atomic<std::int32_t>, sliceCount> thresholds;
  SliceFloors() {
    for (auto& t : thresholds) t.store(lowest, std::memory_order_relaxed);
  }
  void publish(int slice, std::int32_t threshold) {
    thresholds[static_cast<std::size_t>(slice)].store(threshold, std::memory_order_relaxed);
  }
  // The score under which nothing of `slice` can be merged: the smallest of the largest published
  // thresholds that together vouch for a whole merged list; `lowest` until enough are known.
  std::int32_t floor(int slice) const {
    constexpr int needed = keptAfterMerge / keptBySlice;
    std::array<std::int32_t, needed> top;
    top.fill(lowest);
    for (int t = 0; t < sliceCount; ++t) {
      // lowest + 1 still vouches for nothing: every score is above it.
      std::int32_t v = thresholds[static_cast<std::size_t>(t)].load(std::memory_order_relaxed) + (t < slice ? 1 : 0);
      if (v <= top[needed - 1]) continue;
      int at = needed - 1;
      while (at > 0 && top[static_cast<std::size_t>(at - 1)] < v) {
        top[static_cast<std::size_t>(at)] = top[static_cast<std::size_t>(at - 1)];
        --at;
      }
      top[static_cast<std::size_t>(at)] = v;
    }
    return top[needed - 1];
  }
};

namespace {

// Per-query data of the short-name placement: each query byte repeated across a vector.
constexpr int longestShortQuery = 8;

// The places of one byte in the 32 bytes at `name`, as bits.
#if defined(__SSE2__)
[[gnu::always_inline]] inline std::uint32_t placesIn(__m128i t0, __m128i t1, __m128i wanted) {
  const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(t0, wanted)));
  const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(t1, wanted)));
  return low | high << 16;
}
#endif

}  // namespace

void FileIndex::scanRange(std::int64_t from, std::int64_t to, const Query& q, int keep, Candidate* buffer,
                          int* kept, SliceFloors* floors, int slice) const {
  const int capacity = 2 * keep;
  int size = 0;
  std::int32_t threshold = lowest;
  // An entry must score above `threshold` to enter this slice's list and at least `floor` to
  // matter to the merge; `needed` is the smallest score that does both.
  std::int32_t floor = floors ? floors->floor(slice) : lowest;
  std::int32_t needed = floor;
  const std::int32_t highest = highestRough(q.bytes.size());
  // Each first-match place costs 2, so once the kept scores have risen, a name's first byte must
  // stand early to beat them; once the score needed is above the highest one (this slice's
  // threshold reached it, ties going to the earlier entry, or the floor did), no later entry can
  // enter and the rest of the range is not read.
  std::size_t firstBefore = static_cast<std::size_t>(-1);
  auto limitFirst = [&] {
    // Scores fall by 2 for each place the first byte stands later.
    const std::int64_t room = std::int64_t{highest} - needed + 2;
    firstBefore = static_cast<std::size_t>(std::clamp<std::int64_t>(room / 2, 0, std::numeric_limits<std::int32_t>::max()));
  };
  limitFirst();
  auto enter = [&](std::int64_t e, std::int32_t rough) {
    buffer[size++] = {static_cast<std::int32_t>(e), rough};
    if (size < capacity) return;
    // Only which ones are the best `keep` matters here, not their order.
    std::nth_element(buffer, buffer + keep - 1, buffer + size, candidateBefore);
    size = keep;
    threshold = buffer[keep - 1].rough;
    if (floors) {
      floors->publish(slice, threshold);
      floor = floors->floor(slice);
    }
    needed = std::max(threshold + 1, floor);
    limitFirst();
  };
  // The byte masks are tested a block of 64 at a time, a loop the compiler turns into vector
  // compares. The entries whose mask holds every query byte are then a pick of two long arrays
  // (names and word starts). Where the pick is dense, the processor's own prefetching streams
  // both arrays faster than any request of ours; where it is sparse, that prefetching does not
  // follow it, so a run of blocks is tested first and its candidates' bytes are asked for before
  // they are read.
  constexpr std::int64_t block = 64;
  constexpr int blocksPerRun = 16;
  constexpr int denseRun = 220;  // candidates of a run of 1,024 from which it is left to stream
  const std::uint8_t* const offsets = nameOffsets_;
  const std::uint8_t* const names = names_;
  const std::uint8_t* const flags = wordStarts_;
  const auto namesAt = static_cast<std::uint32_t>(names_ - base_);
  const std::uint64_t* const plainStarts = plainStarts_.load(std::memory_order_acquire);
  // Names from this offset on lie too close to the end of the mapping to be read 32 bytes at once.
  const std::uint64_t shortReadsBelow = static_cast<std::uint64_t>(mappedLength_ - 32) - namesAt;
  const std::uint32_t* const signatures = signatures_.load(std::memory_order_acquire);
  const ScoreBound scoreBound(q.bytes);
  auto walk = [&]<int N>(std::integral_constant<int, N>) {
#if defined(__SSE2__)
    // A query of N bytes (N > 0) is placed in names of up to 32 bytes with two 16-byte compares
    // per query byte; anything else goes through `passes`.
    __m128i wanted[N == 0 ? 1 : N];
    if constexpr (N > 0) {
      for (int i = 0; i < N; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(q.bytes[static_cast<std::size_t>(i)]));
    }
    // Where the names tell the word starts: per query byte, the bytes before it that make it one.
    std::array<const bool*, N == 0 ? 1 : N> before{};
    if constexpr (N > 0) {
      for (int i = 0; i < N; ++i) before[static_cast<std::size_t>(i)] = startRules.before(q.bytes[static_cast<std::size_t>(i)]);
    }
#endif
    std::array<std::uint64_t, blocksPerRun> picked;
    std::uint32_t lastLine = static_cast<std::uint32_t>(-1);
    for (std::int64_t run = from; run < to; run += block * blocksPerRun) {
      // What the other slices have found since raises the floor of this one.
      if (floors && run != from) {
        floor = floors->floor(slice);
        needed = std::max(threshold + 1, floor);
        limitFirst();
      }
      if (needed > highest) return;
      const std::int64_t runEnd = std::min(run + block * blocksPerRun, to);
      int blocks = 0, found = 0;
      for (std::int64_t start = run; start < runEnd; start += block, ++blocks) {
        const std::uint64_t bits = blockCandidates(masks_ + 4 * start, std::min(block, runEnd - start), q.mask);
        picked[static_cast<std::size_t>(blocks)] = bits;
      }
      // Scores only rise in a scan, so what cannot reach the score needed now never will.
      const bool pruning = signatures && needed > scoreBound.least;
      for (int k = 0; k < blocks; ++k) {
        std::uint64_t& bits = picked[static_cast<std::size_t>(k)];
        if (pruning && bits != 0) {
          const std::int64_t start = run + k * block;
          bits = scoreBound.reachable(signatures + start, signatures + count_ + start,
                                      std::min(block, runEnd - start), bits, needed);
        }
        found += std::popcount(bits);
      }
      if (found < denseRun) {
        // A name is read 32 bytes at a time from its start, which often reaches into the next
        // cache line; a miss there costs as much as one on the first, so both lines are asked
        // for (and their flags' likewise, unless the names tell the flags). Names are short, so
        // neighbours share lines: a candidate whose last line was asked for needs nothing more.
        for (int k = 0; k < blocks; ++k) {
          const std::int64_t start = run + k * block;
          for (std::uint64_t ahead = picked[static_cast<std::size_t>(k)]; ahead != 0; ahead &= ahead - 1) {
            const std::uint32_t at = load32(offsets + 4 * (start + std::countr_zero(ahead)));
            const std::uint32_t line = (namesAt + at + 31) / 64;
            if (line == lastLine) continue;
            lastLine = line;
            __builtin_prefetch(names + at);
            __builtin_prefetch(names + at + 31);
            if (plainStarts) continue;
            __builtin_prefetch(flags + at);
            __builtin_prefetch(flags + at + 31);
          }
        }
      }
      for (int k = 0; k < blocks; ++k) {
        const std::int64_t start = run + k * block;
        for (std::uint64_t bits = picked[static_cast<std::size_t>(k)]; bits != 0; bits &= bits - 1) {
          const std::int64_t e = start + std::countr_zero(bits);
          std::int32_t rough;
#if defined(__SSE2__)
          if constexpr (N > 0) {
            const std::uint32_t at = load32(offsets + 4 * e);
            const std::uint32_t length = load32(offsets + 4 * e + 4) - at;
            // A name shorter than the query, the empty one included, finds no place for some
            // query byte below.
            if (length <= 32 && at < shortReadsBelow) {
              // The loads may read past the name into the next bytes of the mapping, never past
              // its end; `inName` drops those places.
              const auto* at16 = reinterpret_cast<const __m128i*>(names + at);
              const __m128i t0 = _mm_loadu_si128(at16), t1 = _mm_loadu_si128(at16 + 1);
              const auto inName = static_cast<std::uint32_t>((std::uint64_t{1} << length) - 1);
              std::array<std::uint32_t, N> places;
              places[0] = placesIn(t0, t1, wanted[0]) & inName;
              if (places[0] == 0) continue;
              // The greedy placement takes the first place of the first byte.
              const auto first = static_cast<std::uint32_t>(std::countr_zero(places[0]));
              const std::int32_t reach = 22 * N - 2 * static_cast<std::int32_t>(first);
              if (reach + 18 * (N - 1) < needed) continue;
              // Before placing anything: each pair of query bytes that never stand side by side
              // in the name cannot earn the 18 of an adjacent match.
              int pairs = 0;
              for (int i = 1; i < N; ++i) {
                places[static_cast<std::size_t>(i)] = placesIn(t0, t1, wanted[i]) & inName;
                pairs += ((places[static_cast<std::size_t>(i - 1)] << 1) & places[static_cast<std::size_t>(i)]) != 0;
              }
              if (reach + 18 * pairs < needed) continue;
              // The flags are read only where the name bytes do not already tell them.
              const std::uint8_t* name = names + at;
              const std::uint8_t* starts = flags + at;
              const bool plain = plainStarts && ((plainStarts[e / 64] >> (e % 64)) & 1) != 0;
              // The byte before the first place is read even at the name's start (the sections
              // lie past the header), where the first byte starts a word whatever it is.
              auto startsAt = [&](std::uint32_t place, int i) {
                return plain ? (place == 0) | before[static_cast<std::size_t>(i)][(name - 1)[place]] : starts[place] != 0;
              };
              std::uint32_t j = first;
              std::int32_t score = (startsAt(j, 0) ? 22 : 4) - 2 * static_cast<std::int32_t>(j);
              bool placed = true;
              for (int i = 1; i < N; ++i) {
                // Places strictly after the previous match (j < 32, so the shift stays defined).
                const std::uint32_t later = places[static_cast<std::size_t>(i)] &
                                            static_cast<std::uint32_t>(~std::uint64_t{0} << (j + 1));
                if (later == 0) {
                  placed = false;
                  break;
                }
                const auto next = static_cast<std::uint32_t>(std::countr_zero(later));
                score += (startsAt(next, i) ? 22 : 4) + (next == j + 1 ? 18 : 0);
                j = next;
              }
              if (!placed || score < needed) continue;
              enter(e, score);
              if (needed > highest) return;
              continue;
            }
          }
#endif
          if (!passes(e, q, &rough, firstBefore) || rough < needed) continue;
          enter(e, rough);
          if (needed > highest) return;
        }
      }
    }
  };
  // Queries of up to eight bytes without an ending take the placement above, each length with
  // its own copy of the loop so that the query's vectors stay in registers.
  const std::size_t n = q.bytes.size();
  if (!q.ending.empty() || n > static_cast<std::size_t>(longestShortQuery)) {
    walk(std::integral_constant<int, 0>{});
  } else {
    switch (n) {
      case 1: walk(std::integral_constant<int, 1>{}); break;
      case 2: walk(std::integral_constant<int, 2>{}); break;
      case 3: walk(std::integral_constant<int, 3>{}); break;
      case 4: walk(std::integral_constant<int, 4>{}); break;
      case 5: walk(std::integral_constant<int, 5>{}); break;
      case 6: walk(std::integral_constant<int, 6>{}); break;
      case 7: walk(std::integral_constant<int, 7>{}); break;
      case 8: walk(std::integral_constant<int, 8>{}); break;
      default: walk(std::integral_constant<int, 0>{}); break;
    }
  }
  // Candidate order is total, so which `keep` are the best does not depend on the order they are
  // in; nothing after the scan reads their order (ranking sorts by its own), so they are only
  // partitioned, not sorted.
  if (size > keep) {
    std::nth_element(buffer, buffer + keep - 1, buffer + size, candidateBefore);
    size = keep;
  }
  *kept = size;
}

std::vector<FileIndex::Candidate> FileIndex::scan(const Query& q, bool parallel) const {
  std::vector<Candidate> out;
  if (count_ < parallelThreshold) {
    std::vector<Candidate> buffer(2 * keptBySingleScan);
    int kept = 0;
    scanRange(0, count_, q, keptBySingleScan, buffer.data(), &kept);
    buffer.resize(static_cast<std::size_t>(kept));
    return buffer;
  }
  // Each slice writes only its own region of one buffer and its own count; both exist before
  // the loop and are read after it, so the slices share nothing else.
  std::vector<Candidate> buffer(static_cast<std::size_t>(sliceCount) * 2 * keptBySlice);
  std::array<int, sliceCount> kept{};
  SliceFloors floors;
  auto slice = [&](int i) {
    std::int64_t from = i * count_ / sliceCount, to = (i + 1) * count_ / sliceCount;
    scanRange(from, to, q, keptBySlice, buffer.data() + static_cast<std::size_t>(i) * 2 * keptBySlice, &kept[i],
              &floors, i);
  };
  if (parallel) {
    ParallelSlices::run(sliceCount, slice, ParallelSlices::threadsFor(count_));
  } else {
    for (int i = 0; i < sliceCount; ++i) slice(i);
  }
  out.reserve(static_cast<std::size_t>(sliceCount) * keptBySlice);
  for (int i = 0; i < sliceCount; ++i) {
    const Candidate* region = buffer.data() + static_cast<std::size_t>(i) * 2 * keptBySlice;
    out.insert(out.end(), region, region + kept[i]);
  }
  if (out.size() > static_cast<std::size_t>(keptAfterMerge)) {
    std::nth_element(out.begin(), out.begin() + keptAfterMerge - 1, out.end(), candidateBefore);
    out.resize(keptAfterMerge);
  }
  return out;
}

std::vector<FileIndex::Candidate> FileIndex::candidates(std::span<const std::uint8_t> query,
                                                        std::span<const std::uint8_t> ending, bool parallel) const {
  // The scan starts from the query's first byte; with nothing typed there is nothing to match,
  // as a search for nothing typed finds nothing.
  if (query.empty() || !isIntact()) return {};
  Query q{{query.begin(), query.end()}, {ending.begin(), ending.end()}, byteMask(query) | byteMask(ending)};
  return scan(q, parallel);
}

// ---------------------------------------------------------------------------------------------
// Habit entries

FileIndex::HabitEntries FileIndex::HabitEntries::make(std::span<const std::string> launchedPaths,
                                                      const FileIndex& index) {
  struct Wanted {
    std::string_view path;
    std::vector<std::uint8_t> name;
  };
  std::vector<std::pair<std::uint64_t, Wanted>> wanted;
  for (const std::string& path : launchedPaths) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::vector<std::uint8_t> bytes = textBytes(trimmed == "/" ? trimmed : lastComponent(trimmed));
    std::uint64_t key = (static_cast<std::uint64_t>(byteMask(bytes)) << 32) | static_cast<std::uint32_t>(bytes.size());
    wanted.push_back({key, Wanted{path, std::move(bytes)}});
  }
  HabitEntries result{index.identity(), {}};
  if (wanted.empty() || !index.isIntact()) return result;
  std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::int64_t e = 0; e < index.count_; ++e) {
    std::span<const std::uint8_t> name = index.nameOf(e);
    std::uint64_t key = (static_cast<std::uint64_t>(index.maskOf(e)) << 32) | static_cast<std::uint32_t>(name.size());
    auto it = std::lower_bound(wanted.begin(), wanted.end(), key, [](const auto& w, std::uint64_t k) { return w.first < k; });
    std::optional<std::string> decoded;
    for (; it != wanted.end() && it->first == key; ++it) {
      if (!std::equal(name.begin(), name.end(), it->second.name.begin(), it->second.name.end())) continue;
      if (!decoded) decoded = decodeUTF8(index.pathBytesOf(e));
      if (*decoded == it->second.path) {
        result.entries.push_back(static_cast<std::int32_t>(e));
        break;
      }
    }
  }
  return result;
}

FileIndex::HabitEntries FileIndex::HabitEntries::make(const LaunchHistory& history, const FileIndex& index) {
  std::vector<std::string> launched;
  launched.reserve(history.records.size());
  for (const auto& [key, record] : history.records) launched.push_back(key);
  return make(launched, index);
}

void FileIndex::addHabitCandidates(std::vector<Candidate>& list, const Query& q, const HabitEntries& habits) const {
  if (habits.owner != identity_ || habits.entries.empty()) return;
  std::vector<std::int32_t> present;
  present.reserve(list.size());
  for (const Candidate& c : list) present.push_back(c.entry);
  std::sort(present.begin(), present.end());
  for (std::int32_t e : habits.entries) {
    if (e < 0 || e >= count_) continue;
    if (!passes(e, q, nullptr)) continue;
    if (std::binary_search(present.begin(), present.end(), e)) continue;
    list.push_back({e, 0});
  }
}

// ---------------------------------------------------------------------------------------------
// Ranking

namespace {

// A result while ranking runs. Its text is made only once it is among the results returned:
// until then the path is read in place from the mapping (or, when the mapping's bytes are not
// valid UTF-8, kept decoded in `decoded`) and the positions lie in a pool of the ranking.
struct Kept {
  std::string_view mapped;
  std::string decoded;
  std::int64_t score;
  std::int32_t entry;
  std::int32_t length;
  std::int32_t pathLength;
  std::size_t positionsAt;

  std::string_view path() const { return decoded.empty() ? mapped : std::string_view(decoded); }
};

std::int64_t clampBonus(std::int64_t b) { return std::clamp<std::int64_t>(b, 0, bonusMargin); }

}  // namespace

std::vector<FileIndexHit> FileIndex::rank(std::vector<Candidate>& list, std::span<const std::string> tokens,
                                          const Query& q, std::int64_t limit, const Bonus& bonus,
                                          const std::optional<FileEnding>& ending) const {
  if (list.empty() || limit <= 0) return {};
  struct Ranked {
    std::int32_t bound, length, entry;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(list.size());
  for (const Candidate& c : list) {
    const NameView view = nameViewOf(c.entry);
    std::span<const std::uint8_t> name = view.bytes;
    if (name.size() < q.bytes.size()) continue;
    if (auto bound = matchBytes(q.bytes, name, view.starts)) {
      ranked.push_back({*bound, static_cast<std::int32_t>(name.size()), c.entry});
    }
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.bound != b.bound) return a.bound > b.bound;
    if (a.length != b.length) return a.length < b.length;
    return a.entry < b.entry;
  });
  const bool checkCharacters = ending && !FileEnding::isASCII(ending->folded);
  std::vector<Kept> results;
  results.reserve(static_cast<std::size_t>(std::min<std::int64_t>(limit, static_cast<std::int64_t>(ranked.size()))) + 1);
  // What every examined entry needs is made once per query: the matcher's rows for the longest
  // name, the positions, the query's bytes and a buffer for paths that are not valid UTF-8.
  // Valid paths are read in place from the mapping and ASCII names matched on their bytes, so
  // only the hits returned make text of their own.
  const std::size_t m = tokens.size();
  Fuzzy::Workspace workspace;
  std::size_t longest = 0;
  for (const Ranked& r : ranked) longest = std::max(longest, static_cast<std::size_t>(r.length));
  workspace.prepare(m, std::min<std::size_t>(longest, 256));
  std::vector<int> positions;
  positions.reserve(m * (results.capacity() + 16));
  std::vector<std::uint8_t> tokenBytes;
  tokenBytes.reserve(m);
  for (const std::string& t : tokens) tokenBytes.push_back(Haystack::asciiByte(t));
  // The index keeps each name as the search core's haystack bytes and word starts, made from the
  // path's last component; for a query of ASCII characters, whose equality is their bytes',
  // placing on those gives what the character matcher gives on the name's haystack.
  const bool asciiQuery = std::ranges::find(tokenBytes, std::uint8_t{255}) == tokenBytes.end();
  std::string decoded;
  std::array<std::uint8_t, 256> folded;
  std::array<bool, 256> starts;
  for (const Ranked& r : ranked) {
    const bool full = static_cast<std::int64_t>(results.size()) >= limit;
    if (full) {
      const Kept& w = results.back();
      if (!(r.bound + bonusMargin > w.score || (r.bound + bonusMargin == w.score && r.length <= w.length))) break;
    }
    const std::string_view path = pathText(r.entry, decoded);
    std::int64_t b = bonus ? clampBonus(bonus(path)) : 0;
    if (full) {
      const Kept& w = results.back();
      if (!(r.bound + b > w.score || (r.bound + b == w.score && r.length <= w.length))) continue;
    }
    const std::string_view name = lastComponent(path);
    if (checkCharacters && !FileEnding::matches(name, ending->folded)) continue;
    // The positions are placed at the end of the pool, where they stay if the entry is kept.
    const std::size_t positionsAt = positions.size();
    positions.resize(positionsAt + m);
    const std::span<int> placed(positions.data() + positionsAt, m);
    std::int64_t score;
    // The stored name is the one ranked when the path is read in place (not decoded) and its last
    // component is the builder's (no slash at its end).
    if (asciiQuery && path.data() != decoded.data() && !name.empty() && name.size() < path.size()) {
      const NameView view = nameViewOf(r.entry);
      auto found = Fuzzy::placeBytes(tokenBytes, view.bytes, view.starts, workspace, placed);
      if (!found) {
        positions.resize(positionsAt);
        continue;
      }
      score = *found;
    } else if (name.size() <= folded.size() && asciiHaystack(name, folded.data(), starts.data())) {
      auto found = Fuzzy::placeBytes(tokenBytes, std::span(folded.data(), name.size()),
                                     std::span<const bool>(starts.data(), name.size()), workspace, placed);
      if (!found) {
        positions.resize(positionsAt);
        continue;
      }
      score = *found;
    } else {
      Fuzzy::Match match = Fuzzy::match(tokens, Haystack(name), workspace);
      if (!match.matched()) {
        positions.resize(positionsAt);
        continue;
      }
      score = match.score;
      std::copy(match.positions->begin(), match.positions->end(), placed.begin());
    }
    const std::int64_t total = score + b;
    // The length of the path as text: a byte that is not UTF-8 counts as the three of the
    // replacement character that stands for it in the hit.
    const auto pathLength = static_cast<std::int32_t>(path.size());
    auto before = [&](const Kept& k) {
      if (total != k.score) return total > k.score;
      if (r.length != k.length) return r.length < k.length;
      if (pathLength != k.pathLength) return pathLength < k.pathLength;
      if (int c = finderCompare(name, lastComponent(k.path())); c != 0) return c < 0;
      return r.entry < k.entry;
    };
    std::size_t at = results.size();
    while (at > 0 && before(results[at - 1])) --at;
    if (static_cast<std::int64_t>(at) >= limit) {
      positions.resize(positionsAt);
      continue;
    }
    Kept kept{path, {}, total, r.entry, r.length, pathLength, positionsAt};
    if (path.data() == decoded.data()) kept.decoded = decoded;
    results.insert(results.begin() + static_cast<std::ptrdiff_t>(at), std::move(kept));
    if (static_cast<std::int64_t>(results.size()) > limit) results.pop_back();
  }
  std::vector<FileIndexHit> hits;
  hits.reserve(results.size());
  for (const Kept& k : results) {
    const std::string_view path = k.path();
    const int* at = positions.data() + k.positionsAt;
    hits.push_back(FileIndexHit{std::string(path), std::string(lastComponent(path)), k.score,
                                std::vector<std::int64_t>(at, at + m)});
  }
  return hits;
}

std::string_view FileIndex::pathText(std::int64_t e, std::string& buffer) const {
  std::span<const std::uint8_t> bytes = pathBytesOf(e);
  if (isValidUTF8(bytes)) return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  buffer = decodeUTF8(bytes);
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// Listing by ending alone

std::vector<FileIndexHit> FileIndex::listByEnding(const Query& q, const FileEnding& ending, std::int64_t limit,
                                                  const Bonus& bonus, const HabitEntries& habits) const {
  const std::size_t m = q.ending.size();
  if (limit < 1 || m == 0) return {};
  const std::uint32_t wantedMask = byteMask(q.ending);
  const bool checkCharacters = !FileEnding::isASCII(ending.folded);
  auto fits = [&](std::int64_t e) { return (wantedMask & ~maskOf(e)) == 0 && endsWith(e, q.ending); };

  struct Listed {
    FileIndexHit hit;
    std::int32_t entry;
  };
  auto listingBefore = [](const Listed& a, const Listed& b) {
    if (a.hit.score != b.hit.score) return a.hit.score > b.hit.score;
    if (int c = finderCompare(a.hit.name, b.hit.name); c != 0) return c < 0;
    return a.entry < b.entry;
  };

  std::vector<Listed> habitHits;
  std::vector<std::int32_t> taken;
  if (habits.owner == identity_) {
    for (std::int32_t e : habits.entries) {
      if (e < 0 || e >= count_ || !fits(e)) continue;
      std::string path = decodeUTF8(pathBytesOf(e));
      std::int64_t b = bonus ? bonus(path) : 0;
      if (b <= 0) continue;
      std::string name(lastComponent(path));
      if (checkCharacters && !FileEnding::matches(name, ending.folded)) continue;
      habitHits.push_back({FileIndexHit{path, std::move(name), std::min<std::int64_t>(b, bonusMargin), {}}, e});
      taken.push_back(e);
    }
  }
  std::sort(habitHits.begin(), habitHits.end(), listingBefore);
  std::vector<FileIndexHit> hits;
  if (static_cast<std::int64_t>(habitHits.size()) >= limit) {
    for (std::int64_t i = 0; i < limit; ++i) hits.push_back(std::move(habitHits[static_cast<std::size_t>(i)].hit));
    return hits;
  }
  std::sort(taken.begin(), taken.end());
  const std::size_t r = static_cast<std::size_t>(limit) - habitHits.size();

  auto byteNameBefore = [&](std::int32_t a, std::int32_t b) {
    std::span<const std::uint8_t> x = nameOf(a), y = nameOf(b);
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return true;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end())) return false;
    return a < b;
  };
  // Each scan keeps its first r entries in byte-name order in a sorted buffer of r.
  auto scanRange = [&](std::int64_t from, std::int64_t to, std::int32_t* buffer, int* kept) {
    std::size_t size = 0;
    std::string decoded;
    for (std::int64_t e = from; e < to; ++e) {
      if (!fits(e)) continue;
      std::int32_t entry = static_cast<std::int32_t>(e);
      if (size == r && !byteNameBefore(entry, buffer[size - 1])) continue;
      if (std::binary_search(taken.begin(), taken.end(), entry)) continue;
      if (checkCharacters && !FileEnding::matches(lastComponent(pathText(e, decoded)), ending.folded)) continue;
      std::int32_t* at = std::upper_bound(buffer, buffer + size, entry, byteNameBefore);
      if (size == r) --size;  // the last one falls out
      std::move_backward(at, buffer + size, buffer + size + 1);
      *at = entry;
      ++size;
    }
    *kept = static_cast<int>(size);
  };
  std::vector<std::int32_t> gathered;
  if (count_ < parallelThreshold) {
    gathered.resize(r);
    int kept = 0;
    scanRange(0, count_, gathered.data(), &kept);
    gathered.resize(static_cast<std::size_t>(kept));
  } else {
    std::vector<std::int32_t> buffer(static_cast<std::size_t>(sliceCount) * r);
    std::array<int, sliceCount> kept{};
    ParallelSlices::run(
        sliceCount,
        [&](int i) {
          scanRange(i * count_ / sliceCount, (i + 1) * count_ / sliceCount,
                    buffer.data() + static_cast<std::size_t>(i) * r, &kept[i]);
        },
        ParallelSlices::threadsFor(count_));
    for (int i = 0; i < sliceCount; ++i) {
      const std::int32_t* region = buffer.data() + static_cast<std::size_t>(i) * r;
      gathered.insert(gathered.end(), region, region + kept[i]);
    }
  }
  // The names are read from the mapped file, which may shrink under a search and read as zeros
  // half way: the order may then change while sorting, which a merge stays within its range
  // through and std::sort's unguarded partition does not.
  std::stable_sort(gathered.begin(), gathered.end(), byteNameBefore);
  if (gathered.size() > r) gathered.resize(r);
  std::vector<Listed> listed;
  listed.reserve(gathered.size());
  for (std::int32_t e : gathered) {
    std::string path = decodeUTF8(pathBytesOf(e));
    std::string name(lastComponent(path));
    listed.push_back({FileIndexHit{std::move(path), std::move(name), 0, {}}, e});
  }
  std::sort(listed.begin(), listed.end(), listingBefore);
  for (Listed& l : habitHits) hits.push_back(std::move(l.hit));
  for (Listed& l : listed) hits.push_back(std::move(l.hit));
  return hits;
}

// ---------------------------------------------------------------------------------------------
// Query

std::vector<FileIndexHit> FileIndex::search(std::string_view query, const std::optional<FileEnding>& ending,
                                            std::int64_t limit, const Bonus& bonus, const HabitEntries& habits) const {
  if (count_ <= 0 || !isIntact()) return {};
  std::vector<std::string> tokens = Fuzzy::foldQuery(query);
  Query q;
  q.bytes = queryBytes(tokens);
  if (ending) q.ending = textBytes(ending->ending);
  if (tokens.empty()) {
    if (ending) return listByEnding(q, *ending, limit, bonus, habits);
    return {};
  }
  if (limit <= 0) return {};
  q.mask = byteMask(q.bytes) | byteMask(q.ending);
  std::vector<Candidate> list = scan(q, true);
  addHabitCandidates(list, q, habits);
  return rank(list, tokens, q, limit, bonus, ending);
}

}  // namespace kivo
