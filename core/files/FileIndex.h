#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileEnding.h"
#include "core/files/FileIndexHit.h"
#include "core/search/LaunchHistory.h"

namespace kivo {

// The read-only view of one index file, mapped into memory. It either opened a fully valid file
// or does not exist; nothing in it changes until it is released, which unmaps the file. Any
// thread may query it.
class FileIndex final {
 public:
  // A function from a path to its bonus; clamped to 0...8 where it is used.
  using Bonus = std::function<std::int64_t(std::string_view path)>;

  // The entries of this index that the user launched before, so that they are never lost from
  // the candidates. Tied to one opened index by its identity; foreign entries are ignored.
  struct HabitEntries {
    std::optional<std::uint64_t> owner;
    std::vector<std::int32_t> entries;  // ascending

    friend bool operator==(const HabitEntries&, const HabitEntries&) = default;

    static HabitEntries none() { return {}; }
    // `launchedPaths` are the keys of the launch history (for files, full paths).
    static HabitEntries make(std::span<const std::string> launchedPaths, const FileIndex& index);
    // Every key of the launch history's records taken as a full path.
    static HabitEntries make(const LaunchHistory& history, const FileIndex& index);
  };

  static constexpr std::size_t headerSize = 16384;
  static constexpr std::int64_t parallelThreshold = 4096;
  static constexpr int sliceCount = 140;
  static constexpr int keptBySingleScan = 512;
  static constexpr int keptBySlice = 64;
  static constexpr int keptAfterMerge = 512;

  // Opens and validates the file; none on any failure.
  static std::shared_ptr<const FileIndex> open(const std::filesystem::path& file);

  ~FileIndex();
  FileIndex(const FileIndex&) = delete;
  FileIndex& operator=(const FileIndex&) = delete;

  // Tells the system the whole mapping will be needed soon, and reads the word-start flags once
  // so that later scans need them only for names whose flags do not follow from their bytes.
  void adviseWillNeed() const;

  // Whether the file is still as long as the mapping. The service replaces the file by rename,
  // which leaves the mapping whole; a writer that truncates it in place would make reading past
  // the new end raise SIGBUS. Once it has shrunk, the mapping is dropped for zero pages and
  // every read (search, candidates, habit entries, count and each entry's bytes and path)
  // answers nothing; each checks this first. A read already under way when the file shrinks,
  // or through a span taken before, meets the zero pages too: a SIGBUS inside an index's
  // mapping puts them in place and the read goes on.
  [[nodiscard]] bool isIntact() const;

  // The file-search answer for a query: best first, at most `limit`. A query that is only an
  // ending lists files with that ending.
  std::vector<FileIndexHit> search(std::string_view query, const std::optional<FileEnding>& ending,
                                   std::int64_t limit, const Bonus& bonus, const HabitEntries& habits) const;

  // The OR of the name-byte mask bits.
  static std::uint32_t byteMask(std::span<const std::uint8_t> bytes);
  // Each character of the text folded and turned into one byte, as names are stored.
  static std::vector<std::uint8_t> textBytes(std::string_view text);
  // The same for characters already split (and folded) by the query folding: one byte each.
  static std::vector<std::uint8_t> queryBytes(std::span<const std::string> tokens);

  // The entries and their bytes; an index that no longer reads has none (count 0, empty
  // bytes and paths), and so has an entry outside 0..<count.
  std::int64_t count() const;
  std::uint64_t identity() const { return identity_; }
  std::int64_t mappedLength() const { return mappedLength_; }
  std::uint32_t mask(std::int64_t entry) const;
  std::span<const std::uint8_t> nameBytes(std::int64_t entry) const;
  std::span<const std::uint8_t> wordStartFlags(std::int64_t entry) const;
  std::span<const std::uint8_t> pathBytes(std::int64_t entry) const;
  // The path as text, invalid UTF-8 replaced by U+FFFD.
  std::string path(std::int64_t entry) const;

  // Working record of the candidate scan: higher rough score first, then lower entry.
  struct Candidate {
    std::int32_t entry;
    std::int32_t rough;
  };

  // The first phase of a query, exposed so that the parallel scan can be checked against a
  // plain one: the candidates of the byte filter and rough score, after the merge. An empty
  // query has none.
  std::vector<Candidate> candidates(std::span<const std::uint8_t> query, std::span<const std::uint8_t> ending,
                                    bool parallel = true) const;

 private:
  FileIndex() = default;

  struct Query;
  // `firstBefore` bounds where the query's first byte may stand: a later first match cannot
  // reach the rough score the caller still needs.
  bool passes(std::int64_t entry, const Query& q, std::int32_t* rough,
              std::size_t firstBefore = static_cast<std::size_t>(-1)) const;
  struct SliceFloors;
  void scanRange(std::int64_t from, std::int64_t to, const Query& q, int keep, Candidate* buffer, int* kept,
                 SliceFloors* floors = nullptr, int slice = 0) const;
  std::vector<Candidate> scan(const Query& q, bool parallel) const;
  void addHabitCandidates(std::vector<Candidate>& candidates, const Query& q, const HabitEntries& habits) const;
  std::vector<FileIndexHit> rank(std::vector<Candidate>& candidates, std::span<const std::string> tokens,
                                 const Query& q, std::int64_t limit, const Bonus& bonus,
                                 const std::optional<FileEnding>& ending) const;
  std::vector<FileIndexHit> listByEnding(const Query& q, const FileEnding& ending, std::int64_t limit,
                                         const Bonus& bonus, const HabitEntries& habits) const;
  bool endsWith(std::int64_t entry, std::span<const std::uint8_t> ending) const;
  // The same reads as the public ones, for an entry known to exist, without checking the file
  // again: queries check once before they start.
  bool readable(std::int64_t entry) const { return entry >= 0 && entry < count_ && isIntact(); }
  std::uint32_t maskOf(std::int64_t entry) const;
  std::span<const std::uint8_t> nameOf(std::int64_t entry) const;
  std::span<const std::uint8_t> startsOf(std::int64_t entry) const;
  // The name bytes and their word-start flags from one read of the offsets, so that both have
  // the same length whatever happens to the file meanwhile.
  struct NameView {
    std::span<const std::uint8_t> bytes, starts;
  };
  NameView nameViewOf(std::int64_t entry) const;
  std::span<const std::uint8_t> pathBytesOf(std::int64_t entry) const;
  // The entry's path as text: the mapping's bytes themselves when they are valid UTF-8, else
  // decoded into `buffer`.
  std::string_view pathText(std::int64_t entry, std::string& buffer) const;

  const std::uint8_t* base_ = nullptr;
  std::int64_t mappedLength_ = 0;
  int descriptor_ = -1;
  mutable std::atomic<bool> shrunk_{false};
  int guardSlot_ = -1;  // where the SIGBUS guard knows this mapping; -1 when it does not
  std::int64_t count_ = 0;
  const std::uint8_t* masks_ = nullptr;
  const std::uint8_t* nameOffsets_ = nullptr;
  const std::uint8_t* names_ = nullptr;
  const std::uint8_t* wordStarts_ = nullptr;
  const std::uint8_t* pathOffsets_ = nullptr;
  const std::uint8_t* paths_ = nullptr;
  std::uint64_t identity_ = 0;
  // Bit e set when entry e's word starts are exactly those its name bytes give (the first byte,
  // one after a separator, a digit after a non-digit): made once, in the background, after
  // opening; until then (null) scans read every flag they need.
  mutable std::once_flag plainStartsOnce_;
  mutable std::unique_ptr<std::uint64_t[]> plainStartsStore_;
  mutable std::atomic<const std::uint64_t*> plainStarts_{nullptr};
  // Per entry, made with the bits above, two words (all entries' first words, then all their
  // second): the mask bits of the bytes that start a word (and the top bit where the flags
  // follow from the bytes), and one bit per pair of neighbouring bytes (hashed). They bound the
  // rough score a name can reach, so that a scan whose kept scores have risen passes over
  // names that cannot beat them without reading their bytes.
  mutable std::unique_ptr<std::uint32_t[]> signaturesStore_;
  mutable std::atomic<const std::uint32_t*> signatures_{nullptr};
};

}  // namespace kivo
