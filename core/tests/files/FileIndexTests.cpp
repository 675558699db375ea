#include "core/files/FileIndex.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include "core/files/FileIndexBuilder.h"
#include "core/files/NameBytes.h"
#include "core/search/Fuzzy.h"
#include "core/search/Haystack.h"
#include "core/tests/files/FileIndexTestSupport.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/tests/FuzzRun.h"

namespace kivo {
namespace {

using testing::put32;
using testing::put64;

std::shared_ptr<const FileIndex> indexOf(const testing::TemporaryFolder& folder, const std::vector<std::string>& paths) {
  std::filesystem::path file = folder / "i.kvfi";
  EXPECT_TRUE(FileIndexBuilder::build(paths, file).has_value());
  return FileIndex::open(file);
}

std::vector<std::string> pathsOf(const std::vector<FileIndexHit>& hits) {
  std::vector<std::string> out;
  for (const FileIndexHit& h : hits) out.push_back(h.path);
  return out;
}

const FileIndex::Bonus noBonus = [](std::string_view) { return std::int64_t{0}; };

TEST(FileIndexOpening, RefusesEveryFileItsChecksRefuse) {
  testing::TemporaryFolder folder;
  std::filesystem::path good = folder / "good.kvfi";
  ASSERT_TRUE(FileIndexBuilder::build(std::vector<std::string>{"/a/report.pdf", "/a/b"}, good).has_value());
  const std::vector<std::uint8_t> original = testing::readAll(good);
  ASSERT_NE(FileIndex::open(good), nullptr);

  using Edit = std::function<void(std::vector<std::uint8_t>&)>;
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"exactly the header", [](auto& b) { b.resize(16384); }},
      {"empty", [](auto& b) { b.clear(); }},
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"version 2", [](auto& b) { put32(b, 4, 2); }},
      {"offset below the header", [](auto& b) { put64(b, 16, 16383); }},
      {"section past the end", [](auto& b) { put64(b, 24 + 16 * 5, b.size()); }},
      {"offset overflowing with its length", [](auto& b) { put64(b, 24 + 16 * 2, ~std::uint64_t{0} - 100); }},
      {"name offsets one value short", [](auto& b) { put64(b, 24 + 16 * 1, 8); }},
      {"masks too short", [](auto& b) { put64(b, 24, 4); }},
      {"decreasing path offset", [](auto& b) { put32(b, 81920 + 4, 20); }},
      {"path offsets not starting at 0", [](auto& b) { put32(b, 81920, 1); }},
      {"last name offset beyond the names", [](auto& b) { put32(b, 32768 + 8, 1000); }},
      {"count above the largest signed 32-bit entry number", [](auto& b) { put32(b, 8, 0x80000000u); }},
      {"masks overlapping the names", [](auto& b) { put64(b, 16 + 16 * 2, 16384); }},
      {"paths overlapping the word starts", [](auto& b) { put64(b, 16 + 16 * 5, 65536); }},
  };
  for (const auto& [what, edit] : cases) {
    std::vector<std::uint8_t> bytes = original;
    edit(bytes);
    std::filesystem::path file = folder / "bad.kvfi";
    testing::writeAll(file, bytes);
    EXPECT_EQ(FileIndex::open(file), nullptr) << what;
  }
  EXPECT_EQ(FileIndex::open(folder / "missing.kvfi"), nullptr);
  EXPECT_EQ(FileIndex::open(folder.path()), nullptr);
}

TEST(FileIndexOpening, EmptySectionsMaySitAtTheNextOffset) {
  testing::TemporaryFolder folder;
  auto index = indexOf(folder, {});
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->count(), 0);
  EXPECT_TRUE(index->search("abc", std::nullopt, 50, noBonus, FileIndex::HabitEntries::none()).empty());
  EXPECT_TRUE(index->search("", FileEnding::parse(".pdf"), 50, noBonus, FileIndex::HabitEntries::none()).empty());
}

TEST(FileIndexOpening, EachOpeningHasItsOwnIdentityAndKeepsItsMapping) {
  testing::TemporaryFolder folder;
  std::filesystem::path file = folder / "i.kvfi";
  ASSERT_TRUE(FileIndexBuilder::build(std::vector<std::string>{"/x/report.pdf"}, file).has_value());
  auto first = FileIndex::open(file);
  auto second = FileIndex::open(file);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->identity(), second->identity());
  // Replacing the file, as a rebuild does, leaves the open view as it was.
  std::filesystem::path side = folder / "i.kvfi.new";
  ASSERT_TRUE(FileIndexBuilder::build(std::vector<std::string>{"/y/other.txt", "/y/more"}, side).has_value());
  std::filesystem::rename(side, file);
  EXPECT_EQ(first->count(), 1);
  EXPECT_EQ(first->path(0), "/x/report.pdf");
  EXPECT_EQ(FileIndex::open(file)->count(), 2);
}

// A writer that truncates the file in place (not the service, which renames a new one over it)
// once made the next query crash with SIGBUS. The reader notices and answers nothing.
TEST(FileIndexOpening, AFileTruncatedUnderAReaderIsNoLongerRead) {
  testing::TemporaryFolder folder;
  std::filesystem::path file = folder / "i.kvfi";
  std::vector<std::string> paths;
  for (int i = 0; i < 5000; ++i) paths.push_back("/home/user/report-" + std::to_string(i) + ".pdf");
  ASSERT_TRUE(FileIndexBuilder::build(paths, file).has_value());
  auto index = FileIndex::open(file);
  ASSERT_TRUE(index);
  auto launched = std::vector<std::string>{"/home/user/report-7.pdf"};
  ASSERT_FALSE(index->search("report", std::nullopt, 10, noBonus, {}).empty());
  ASSERT_FALSE(index->search("", FileEnding::parse(".pdf"), 10, noBonus, {}).empty());
  ASSERT_FALSE(FileIndex::HabitEntries::make(launched, *index).entries.empty());
  EXPECT_TRUE(index->isIntact());

  for (std::uintmax_t length : {static_cast<std::uintmax_t>(index->mappedLength() - 1), std::uintmax_t{100},
                                std::uintmax_t{0}}) {
    auto reader = FileIndex::open(file);
    ASSERT_TRUE(reader);
    std::filesystem::resize_file(file, length);
    // Every read answers nothing, the first one made after the truncation included: reading
    // each entry's path before any query once ended in SIGBUS.
    for (std::int64_t e : {std::int64_t{0}, std::int64_t{4999}}) {
      EXPECT_EQ(reader->path(e), "");
      EXPECT_TRUE(reader->pathBytes(e).empty());
      EXPECT_TRUE(reader->nameBytes(e).empty());
      EXPECT_TRUE(reader->wordStartFlags(e).empty());
      EXPECT_EQ(reader->mask(e), 0u);
    }
    EXPECT_EQ(reader->count(), 0);
    EXPECT_FALSE(reader->isIntact());
    EXPECT_TRUE(reader->search("report", std::nullopt, 10, noBonus, {}).empty());
    EXPECT_TRUE(reader->search("", FileEnding::parse(".pdf"), 10, noBonus, {}).empty());
    EXPECT_TRUE(reader->candidates(FileIndex::textBytes("report"), {}).empty());
    EXPECT_TRUE(FileIndex::HabitEntries::make(launched, *reader).entries.empty());
    ASSERT_TRUE(FileIndexBuilder::build(paths, file).has_value());  // whole again for the next round
  }
  // A file that grows (appended to) keeps its mapping readable.
  auto reader = FileIndex::open(file);
  ASSERT_TRUE(reader);
  std::filesystem::resize_file(file, static_cast<std::uintmax_t>(reader->mappedLength()) + 4096);
  EXPECT_TRUE(reader->isIntact());
  EXPECT_FALSE(reader->search("report", std::nullopt, 10, noBonus, {}).empty());
}

// What was read before the file shrank cannot check it again: bytes of a span taken then, or
// a query already scanning, meet the truncated end. They read zeros instead of a SIGBUS, and
// the index answers nothing from then on.
TEST(FileIndexOpening, ReadsUnderWayWhenTheFileShrinksMeetZerosNotASignal) {
  testing::TemporaryFolder folder;
  std::filesystem::path file = folder / "i.kvfi";
  std::vector<std::string> paths;
  for (int i = 0; i < 6000; ++i) paths.push_back("/home/user/projects/report-" + std::to_string(i) + ".pdf");
  ASSERT_TRUE(FileIndexBuilder::build(paths, file).has_value());
  auto reader = FileIndex::open(file);
  ASSERT_TRUE(reader);
  const std::int64_t last = reader->count() - 1;
  std::span<const std::uint8_t> path = reader->pathBytes(last);
  std::span<const std::uint8_t> name = reader->nameBytes(last);
  ASSERT_EQ(std::string(path.begin(), path.end()), paths.back());
  std::filesystem::resize_file(file, 100);
  EXPECT_EQ(std::count(path.begin(), path.end(), 0), static_cast<std::ptrdiff_t>(path.size()));
  EXPECT_EQ(std::count(name.begin(), name.end(), 0), static_cast<std::ptrdiff_t>(name.size()));
  EXPECT_FALSE(reader->isIntact());
  EXPECT_EQ(reader->count(), 0);

  // Queries running in other threads while the file is cut short end with nothing or with
  // what they had found, never with a signal.
  ASSERT_TRUE(FileIndexBuilder::build(paths, file).has_value());
  for (int round = 0; round < 12; ++round) {
    auto index = FileIndex::open(file);
    ASSERT_TRUE(index);
    std::atomic<int> done{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
      readers.emplace_back([&] {
        for (int i = 0; i < 6; ++i) {
          (void)index->search("report", std::nullopt, 50, noBonus, {});
          (void)index->search("", FileEnding::parse(".pdf"), 50, noBonus, {});
          ++done;
        }
      });
    }
    // A later round cuts the file later into the readers' work.
    while (done.load() < round) std::this_thread::yield();
    std::filesystem::resize_file(file, 16384);
    for (auto& r : readers) r.join();
    EXPECT_TRUE(index->search("report", std::nullopt, 50, noBonus, {}).empty());
    ASSERT_TRUE(FileIndexBuilder::build(paths, file).has_value());
  }
}

TEST(FileIndexOpening, FuzzedFilesNeverCrashAndOpenOnlyWhenSound) {
  testing::TemporaryFolder folder;
  std::vector<std::vector<std::uint8_t>> corpus;
  const std::vector<std::vector<std::string>> lists = {
      {}, {"/Users/u/Docs/Report.pdf"}, {"/a/ReadMe.pdf", "/a/b/c", "/Café/αβγ.txt", "/x/\xff\xfe bad"}};
  for (const auto& paths : lists) {
    std::filesystem::path file = folder / "seed.kvfi";
    ASSERT_TRUE(FileIndexBuilder::build(paths, file).has_value());
    corpus.push_back(testing::readAll(file));
  }
  const auto run = platform::testing::FuzzRun::fromEnvironment(3000, 20261221);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  std::filesystem::path file = folder / "fuzz.kvfi";
  int opened = 0;
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    std::vector<std::uint8_t> bytes = corpus[random() % corpus.size()];
    switch (random() % 4) {
      case 0:  // truncate
        bytes.resize(random() % (bytes.size() + 1));
        break;
      case 1:  // flip bits, mostly in the header where they matter
        for (int i = 0, n = 1 + random() % 8; i < n; ++i) {
          std::size_t at = random() % 2 ? random() % 112 : random() % bytes.size();
          bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        break;
      case 2: {  // splice another file's tail in
        const auto& other = corpus[random() % corpus.size()];
        std::size_t at = random() % bytes.size();
        std::size_t from = random() % other.size();
        bytes.resize(at);
        bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
      default:  // write a random 32- or 64-bit value into a header field
        if (random() % 2) put32(bytes, 4 * (random() % 28), static_cast<std::uint32_t>(random()));
        else put64(bytes, 16 + 8 * (random() % 12), (static_cast<std::uint64_t>(random()) << 32 | random()) >> (random() % 64));
        break;
    }
    testing::writeAll(file, bytes);
    auto index = FileIndex::open(file);
    if (!index) continue;
    ++opened;
    // What opens must be safe to read whole: every entry and every kind of query.
    for (std::int64_t e = 0; e < index->count(); ++e) {
      (void)index->path(e);
      ASSERT_EQ(index->nameBytes(e).size(), index->wordStartFlags(e).size());
    }
    (void)index->search("rp", std::nullopt, 5, noBonus, FileIndex::HabitEntries::none());
    (void)index->search("a", FileEnding::parse(".pdf"), 5, noBonus, FileIndex::HabitEntries::none());
    (void)index->search("", FileEnding::parse(".pdf"), 5, noBonus, FileIndex::HabitEntries::none());
    std::vector<std::string> launched = {"/a/ReadMe.pdf"};
    (void)FileIndex::HabitEntries::make(launched, *index);
  }
  EXPECT_GT(opened, 0);
}

TEST(FileIndexSearch, FindsByLettersInOrderAndScoresThem) {
  testing::TemporaryFolder folder;
  auto index = indexOf(folder, {"/d/report.pdf", "/d/ReadMe.pdf", "/d/r", "/d/xyz.pdf", "/d/prx"});
  ASSERT_NE(index, nullptr);
  auto hits = index->search("rp", std::nullopt, 50, noBonus, FileIndex::HabitEntries::none());
  ASSERT_EQ(pathsOf(hits), (std::vector<std::string>{"/d/ReadMe.pdf", "/d/report.pdf"}));
  // ReadMe.pdf: r at 0 (22), p at 7 (word start after "."), 6 skipped between: 22 + 22 - 12.
  EXPECT_EQ(hits[0].score, 32);
  EXPECT_EQ(hits[0].matched, (std::vector<std::int64_t>{0, 7}));
  EXPECT_EQ(hits[0].name, "ReadMe.pdf");
  // report.pdf: r at 0, then the word-start p at 7 beats the p at 2: 22 + 22 - 12 = 32 vs 22 + 4 - 2 = 24.
  EXPECT_EQ(hits[1].score, 32);
  EXPECT_TRUE(index->search("rp", std::nullopt, 0, noBonus, FileIndex::HabitEntries::none()).empty());
  EXPECT_TRUE(index->search("   ", std::nullopt, 10, noBonus, FileIndex::HabitEntries::none()).empty());
  EXPECT_TRUE(index->search("zzz", std::nullopt, 10, noBonus, FileIndex::HabitEntries::none()).empty());
}

TEST(FileIndexSearch, TieBreaksAndBonusClamp) {
  testing::TemporaryFolder folder;
  // Equal scores: shorter name first; equal names: shorter path; then the name; then the entry.
  auto index = indexOf(folder, {"/long/path/abc", "/p/abcd", "/p/abc", "/q/abc", "/p/Abd"});
  auto hits = index->search("ab", std::nullopt, 50, noBonus, FileIndex::HabitEntries::none());
  EXPECT_EQ(pathsOf(hits), (std::vector<std::string>{"/p/abc", "/q/abc", "/p/Abd", "/long/path/abc", "/p/abcd"}));

  auto boosted = index->search("ab", std::nullopt, 1,
                               [](std::string_view p) { return p == "/p/abcd" ? std::int64_t{20} : std::int64_t{-5}; },
                               FileIndex::HabitEntries::none());
  ASSERT_EQ(boosted.size(), 1u);
  EXPECT_EQ(boosted[0].path, "/p/abcd");
  EXPECT_EQ(boosted[0].score, hits[0].score + 8);
}

TEST(FileIndexSearch, AnEndingFiltersAndAloneListsByName) {
  testing::TemporaryFolder folder;
  auto index = indexOf(folder, {"/d/.pdf", "/d/b.pdf", "/d/a.pdf", "/d/Invoice.PDF", "/d/invoice.txt", "/d/c10.pdf",
                                "/d/c9.pdf"});
  auto ending = FileEnding::parse(".pdf inv");
  ASSERT_TRUE(ending);
  auto hits = index->search(ending->rest, ending, 50, noBonus, FileIndex::HabitEntries::none());
  EXPECT_EQ(pathsOf(hits), (std::vector<std::string>{"/d/Invoice.PDF"}));

  // Alone: the first names in byte order of their folded names, then sorted the Finder way.
  auto listed = index->search("", FileEnding::parse(".pdf"), 4, noBonus, FileIndex::HabitEntries::none());
  EXPECT_EQ(pathsOf(listed), (std::vector<std::string>{"/d/a.pdf", "/d/b.pdf", "/d/c9.pdf", "/d/c10.pdf"}));
  for (const auto& h : listed) {
    EXPECT_EQ(h.score, 0);
    EXPECT_TRUE(h.matched.empty());
  }
}

TEST(FileIndexSearch, NonASCIIEndingsAreCheckedByCharacter) {
  testing::TemporaryFolder folder;
  // Greek letters all store as byte 255, so only the character check tells these endings apart.
  auto index = indexOf(folder, {"/d/café.É", "/d/x.αβ", "/d/y.αγ", "/d/αβ", "/d/z.n"});
  auto ending = FileEnding::parse(".αβ");
  ASSERT_TRUE(ending);
  ASSERT_FALSE(FileEnding::isASCII(ending->folded));
  EXPECT_EQ(pathsOf(index->search("", ending, 10, noBonus, FileIndex::HabitEntries::none())),
            (std::vector<std::string>{"/d/x.αβ"}));
  EXPECT_EQ(pathsOf(index->search("x", ending, 10, noBonus, FileIndex::HabitEntries::none())),
            (std::vector<std::string>{"/d/x.αβ"}));
  EXPECT_EQ(pathsOf(index->search("", FileEnding::parse(".e"), 10, noBonus, FileIndex::HabitEntries::none())),
            (std::vector<std::string>{"/d/café.É"}));
}

std::vector<std::string> generated(int count) {
  std::vector<std::string> paths;
  std::mt19937 random(7);
  const char* words[] = {"report", "Readme", "photo", "invoice", "notes", "draft", "budget", "plan", "rp", "x"};
  const char* endings[] = {".pdf", ".txt", ".md", "", ".jpg"};
  for (int i = 0; i < count; ++i) {
    std::string name = std::string(words[random() % 10]) + std::to_string(random() % 100) + words[random() % 10] +
                       endings[random() % 5];
    paths.push_back("/home/u/f" + std::to_string(i % 37) + "/" + name);
  }
  return paths;
}

// A plain reading of the candidate steps for ASCII names: filter, greedy rough score, the best
// K of each slice, the best 512 of all.
std::vector<FileIndex::Candidate> plainCandidates(const std::vector<std::string>& paths, const std::string& query) {
  auto before = [](const FileIndex::Candidate& a, const FileIndex::Candidate& b) {
    return a.rough != b.rough ? a.rough > b.rough : a.entry < b.entry;
  };
  auto scoreOf = [&](const std::string& path) -> std::optional<int> {
    std::string name = path.substr(path.rfind('/') + 1);
    if (query.empty()) return std::nullopt;  // nothing typed matches nothing
    std::vector<std::uint8_t> bytes, starts;
    NameBytes::appendName(name, bytes, starts);
    std::size_t q = 0;
    int score = 0, last = -2;
    for (int j = 0; j < static_cast<int>(bytes.size()) && q < query.size(); ++j) {
      if (bytes[j] != query[q]) continue;
      if (q == 0) score -= 2 * j;
      score += (starts[j] ? 22 : 4) + (j == last + 1 ? 18 : 0);
      last = j;
      ++q;
    }
    if (q < query.size()) return std::nullopt;
    return score;
  };
  const std::int64_t count = static_cast<std::int64_t>(paths.size());
  const int slices = count < 4096 ? 1 : 140, keep = count < 4096 ? 512 : 64;
  std::vector<FileIndex::Candidate> merged;
  for (int i = 0; i < slices; ++i) {
    std::vector<FileIndex::Candidate> slice;
    for (std::int64_t e = i * count / slices; e < (i + 1) * count / slices; ++e) {
      if (auto s = scoreOf(paths[static_cast<std::size_t>(e)])) slice.push_back({static_cast<std::int32_t>(e), *s});
    }
    std::sort(slice.begin(), slice.end(), before);
    if (slice.size() > static_cast<std::size_t>(keep)) slice.resize(keep);
    merged.insert(merged.end(), slice.begin(), slice.end());
  }
  std::sort(merged.begin(), merged.end(), before);
  if (merged.size() > 512) merged.resize(512);
  return merged;
}

void expectSameCandidates(std::vector<FileIndex::Candidate> got, std::vector<FileIndex::Candidate> want) {
  auto byEntry = [](const FileIndex::Candidate& a, const FileIndex::Candidate& b) { return a.entry < b.entry; };
  std::sort(got.begin(), got.end(), byEntry);
  std::sort(want.begin(), want.end(), byEntry);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].entry, want[i].entry) << i;
    ASSERT_EQ(got[i].rough, want[i].rough) << i;
  }
}

TEST(FileIndexSearch, OnePassScanKeepsTheBest512) {
  testing::TemporaryFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) paths.push_back("/d/" + std::string(static_cast<std::size_t>(i % 7), 'z') + "a" + std::to_string(i));
  auto index = indexOf(folder, paths);
  std::vector<std::uint8_t> q = {'a'};
  auto got = index->candidates(q, {});
  EXPECT_EQ(got.size(), 512u);
  expectSameCandidates(got, plainCandidates(paths, "a"));
}

TEST(FileIndexSearch, ParallelScanMatchesAPlainReading) {
  testing::TemporaryFolder folder;
  // 150,000 entries are enough for the scan to take more than one thread.
  for (int count : {4095, 4096, 30000, 150000}) {
    std::vector<std::string> paths = generated(count);
    auto index = indexOf(folder, paths);
    ASSERT_NE(index, nullptr);
    for (std::string query : {"rp", "x", "inv", "pdf", "zq"}) {
      std::vector<std::uint8_t> q(query.begin(), query.end());
      auto parallel = index->candidates(q, {}, true);
      expectSameCandidates(parallel, plainCandidates(paths, query));
      expectSameCandidates(parallel, index->candidates(q, {}, false));
      // The whole query too: the same hits whichever way the slices ran.
      auto a = index->search(query, std::nullopt, 50, noBonus, FileIndex::HabitEntries::none());
      auto b = index->search(query, std::nullopt, 50, noBonus, FileIndex::HabitEntries::none());
      EXPECT_EQ(a, b);
    }
  }
  // With 4096 entries the first slice covers entries 0 to 28: a name only entry 28 matches is kept
  // by slice 0 and one only entry 29 matches by slice 1, whatever else those slices hold.
  std::vector<std::string> paths(4096, "/d/plain");
  paths[28] = "/d/qqq28";
  auto index = indexOf(folder, paths);
  std::vector<std::uint8_t> q = {'q', 'q', 'q'};
  auto c = index->candidates(q, {});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].entry, 28);
}

TEST(FileIndexSearch, LongNamesAndEarlyStopsMatchAPlainReading) {
  // Names of every length around the 16-byte steps the scan compares in (up to 64 and past it),
  // the last entries ending near the end of the file, and queries whose bytes stand far in.
  testing::TemporaryFolder folder;
  std::mt19937 random(11);
  std::vector<std::string> paths;
  for (int i = 0; i < 9000; ++i) {
    std::string name;
    const std::size_t length = 1 + random() % 90;
    while (name.size() < length) name += "abcxyz-_Rq"[random() % 10];
    paths.push_back("/p/" + name);
  }
  // Many names that reach the highest score for "x" and "xy" early: the scan may stop there.
  for (int i = 0; i < 600; ++i) paths[static_cast<std::size_t>(i) * 7] = "/p/xy" + std::to_string(i);
  auto index = indexOf(folder, paths);
  ASSERT_NE(index, nullptr);
  for (std::string query : {"", "x", "xy", "rq", "abcz", "q-z", "zzzzz", "aqaqaq"}) {
    std::vector<std::uint8_t> q(query.begin(), query.end());
    for (std::uint8_t& b : q) b = static_cast<std::uint8_t>(std::tolower(b));
    auto plain = plainCandidates(paths, std::string(q.begin(), q.end()));
    expectSameCandidates(index->candidates(q, {}, true), plain);
    expectSameCandidates(index->candidates(q, {}, false), plain);
  }
}

TEST(FileIndexSearch, TiedScoresAndEveryQueryLengthMatchAPlainReading) {
  // Most names tie on the best score the query can reach in them, in every slice: which of the
  // tied ones are kept is decided by entry number alone, whichever slice saw them first. A few
  // camel-case names beat them; names longer than 32 bytes, names shorter than the query and
  // queries of 1 to 9 bytes take every way through the scan.
  testing::TemporaryFolder folder;
  std::mt19937 random(5);
  std::vector<std::string> paths;
  for (int i = 0; i < 60000; ++i) {
    std::string name;
    switch (random() % 8) {
      case 0: name = "rEport" + std::to_string(i % 1000); break;
      case 1: name = "x-report" + std::to_string(i % 100); break;
      case 2: name = "re"; break;
      case 3: name = std::string(30 + random() % 10, 'r') + "eport123"; break;
      case 4: name = "draft_rep" + std::to_string(i % 10) + ".pdf"; break;
      default: name = "report" + std::to_string(i % 1000); break;
    }
    paths.push_back("/d/" + name);
  }
  // The first slices hold only the ties, so their thresholds vouch for the slices after them.
  for (int i = 0; i < 6000; ++i) paths[static_cast<std::size_t>(i)] = "/d/report" + std::to_string(i % 100);
  auto index = indexOf(folder, paths);
  ASSERT_NE(index, nullptr);
  for (std::string query : {"r", "re", "rep", "repo", "repor", "report", "report1", "report12", "report123", "ep1"}) {
    std::vector<std::uint8_t> q(query.begin(), query.end());
    auto plain = plainCandidates(paths, query);
    expectSameCandidates(index->candidates(q, {}, true), plain);
    expectSameCandidates(index->candidates(q, {}, false), plain);
  }
}

TEST(FileIndexSearch, WordStartsToldByTheNameBytesMatchAPlainReading) {
  // Once the index is paged in, the scan takes word starts from the name bytes where they follow
  // from them (separators, digits after non-digits) and from the stored flags elsewhere (capitals
  // after small letters, characters that are not ASCII): the same candidates either way.
  testing::TemporaryFolder folder;
  std::mt19937 random(9);
  const std::string alphabet = "abB1-_. (),+&9Zé";
  std::vector<std::string> paths;
  for (int i = 0; i < 12000; ++i) {
    std::string name;
    const std::size_t length = 1 + random() % 40;
    while (name.size() < length) {
      const std::size_t at = random() % 16;
      name += at == 15 ? std::string("é") : std::string(1, alphabet[at]);
    }
    paths.push_back("/w/" + name);
  }
  auto index = indexOf(folder, paths);
  ASSERT_NE(index, nullptr);
  const std::vector<std::string> queries = {"a", "b", "1", "ab", "b1", "1b", "9z", "ab1", "a-b", "b9za", "aaaa", "zb.a"};
  std::vector<std::vector<FileIndex::Candidate>> plain;
  for (const std::string& query : queries) {
    plain.push_back(plainCandidates(paths, query));
    std::vector<std::uint8_t> q(query.begin(), query.end());
    expectSameCandidates(index->candidates(q, {}, false), plain.back());
  }
  index->adviseWillNeed();
  for (std::size_t k = 0; k < queries.size(); ++k) {
    std::vector<std::uint8_t> q(queries[k].begin(), queries[k].end());
    expectSameCandidates(index->candidates(q, {}, false), plain[k]);
    expectSameCandidates(index->candidates(q, {}, true), plain[k]);
  }
}

TEST(FileIndexSearch, NamesPassedOverUnreadMatchAPlainReading) {
  // Once the index is paged in, a scan whose kept scores have risen passes over names that its
  // summary of their word starts and neighbouring bytes says cannot beat them. Random names over
  // a few bytes give every kind of match that summary must allow for at every score, so the
  // scores needed rise to all heights: word starts that are capitals after small letters, a byte
  // right after a separator or a digit after a letter (adjacent and a word start at once),
  // repeated bytes, bytes far into long names, queries longer than the summary reads. One scan
  // (under 4,096 names) and sliced scans.
  testing::TemporaryFolder folder;
  std::mt19937 random(13);
  struct Names {
    std::string alphabet;
    std::size_t shortest, longest;
  };
  for (const Names& names : {Names{"abrAB1-_.e", 1, 20}, Names{"a1-bB", 2, 8}, Names{"ab1", 24, 70}}) {
  for (int count : {4000, 40000}) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      std::string name;
      const std::size_t length = names.shortest + random() % (names.longest - names.shortest + 1);
      while (name.size() < length) name += names.alphabet[random() % names.alphabet.size()];
      paths.push_back("/s/" + name);
    }
    auto index = indexOf(folder, paths);
    ASSERT_NE(index, nullptr);
    index->adviseWillNeed();
    for (std::string query : {"a", "ab", "ba", "-b", "a-b", "a1", "1b", "a1b", "aab", "bbb", "rea", "_e.",
                              "abababababababababa", "aaaaaaaaaaaaaaaaa1"}) {
      std::vector<std::uint8_t> q(query.begin(), query.end());
      auto plain = plainCandidates(paths, query);
      SCOPED_TRACE(query + " in " + std::to_string(count) + " of " + names.alphabet);
      expectSameCandidates(index->candidates(q, {}, false), plain);
      expectSameCandidates(index->candidates(q, {}, true), plain);
    }
  }
  }
}

// A plain reading of ranking: every candidate scored with the fuzzy matcher plus its clamped bonus,
// all of them sorted in result order, the first `limit` kept; no byte bound, no early stop.
std::vector<FileIndexHit> plainRanking(const FileIndex& index, const std::vector<FileIndex::Candidate>& candidates,
                                       const std::string& query, std::int64_t limit, const FileIndex::Bonus& bonus) {
  struct Row {
    FileIndexHit hit;
    std::int32_t entry;
    std::size_t length, pathLength;
  };
  std::vector<std::string> tokens = Fuzzy::foldQuery(query);
  Fuzzy::Workspace workspace;
  std::vector<Row> rows;
  for (const auto& c : candidates) {
    std::string path = index.path(c.entry);
    std::string name = path.substr(path.rfind('/') + 1);
    Fuzzy::Match m = Fuzzy::match(tokens, Haystack(name), workspace);
    if (!m.matched()) continue;
    std::int64_t b = std::clamp<std::int64_t>(bonus(path), 0, 8);
    rows.push_back({FileIndexHit{path, name, m.score + b, {m.positions->begin(), m.positions->end()}}, c.entry,
                    index.nameBytes(c.entry).size(), path.size()});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.hit.score != b.hit.score) return a.hit.score > b.hit.score;
    if (a.length != b.length) return a.length < b.length;
    if (a.pathLength != b.pathLength) return a.pathLength < b.pathLength;
    auto o = platform::TextServices::localizedStandardCompare(a.hit.name, b.hit.name);
    if (o != 0) return o < 0;
    return a.entry < b.entry;
  });
  std::vector<FileIndexHit> hits;
  for (std::size_t i = 0; i < rows.size() && static_cast<std::int64_t>(i) < limit; ++i) hits.push_back(rows[i].hit);
  return hits;
}

TEST(FileIndexSearch, RankedHitsMatchAPlainReadingOfAllSteps) {
  testing::TemporaryFolder folder;
  std::vector<std::string> paths = generated(20000);
  auto index = indexOf(folder, paths);
  auto bonus = [](std::string_view p) { return static_cast<std::int64_t>(p.size() % 11) - 2; };
  for (std::string query : {"rp", "x", "inv", "pdf", "plan9", "rdm"}) {
    for (std::int64_t limit : {1, 5, 50}) {
      auto plain = plainRanking(*index, plainCandidates(paths, query), query, limit, bonus);
      EXPECT_EQ(index->search(query, std::nullopt, limit, bonus, FileIndex::HabitEntries::none()), plain)
          << query << " " << limit;
    }
  }
}

TEST(FileIndexSearch, RankingOnNameBytesMatchesThePlainReading) {
  // Ranking reads valid paths in place and matches ASCII names on their own bytes; names it must
  // leave to the character matcher (non-ASCII, CR LF) and paths that are not valid UTF-8 are read
  // the plain way. Every kind gives the plain reading's hits: scores, positions, order, text.
  testing::TemporaryFolder folder;
  const std::vector<std::string> names = {
      "MyFile2B.txt", "myfile2b.txt", "Report.pdf", "re-port", "REP", "r(e)p", "1rep", "rep1Rep", "xRePort",
      "a\r\nrep", "re\np", "Café-rep.md", "résumé report", "naïve Rep", "\xff\xferep", "re\xc3p", "rep\xe2\x82",
      "Ω-rep", std::string(200, 'e') + "rp", "r" + std::string(70, '_') + "e-p", "RePoRt_2024 Final.PDF"};
  std::vector<std::string> paths;
  for (int copy = 0; copy < 3; ++copy) {
    for (const std::string& name : names) paths.push_back("/h/" + std::string(static_cast<std::size_t>(copy), 'd') + "/" + name);
  }
  // Lists handed to the builder may hold paths no scan makes: one ending in a slash, whose stored
  // name is its last folder's, and one without any.
  paths.push_back("/h/trailing-rep/");
  paths.push_back("rep-alone");
  auto index = indexOf(folder, paths);
  ASSERT_NE(index, nullptr);
  auto bonus = [](std::string_view p) { return static_cast<std::int64_t>(p.size() % 5); };
  // "ωrep" stays outside ASCII once folded; the accents of "ré" fold away.
  for (std::string query : {"rep", "r", "mf2", "e", "rp", "2b", "ré", "report", "cafe", "ωrep", "Ω-r"}) {
    auto tokens = Fuzzy::foldQuery(query);
    auto all = index->candidates(FileIndex::queryBytes(tokens), {});
    for (std::int64_t limit : {1, 4, 100}) {
      auto got = index->search(query, std::nullopt, limit, bonus, FileIndex::HabitEntries::none());
      auto want = plainRanking(*index, all, query, limit, bonus);
      ASSERT_EQ(got.size(), want.size()) << query << " " << limit;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << query << " " << limit << " #" << i << ": " << got[i].path << " " << got[i].score
                                   << " / " << want[i].path << " " << want[i].score;
      }
    }
  }
}

TEST(FileIndexSearch, HabitEntriesReachRankingFromBeyondTheCandidates) {
  testing::TemporaryFolder folder;
  // 600 names that beat the launched one on the rough score, so it falls outside the 512.
  std::vector<std::string> paths;
  for (int i = 0; i < 600; ++i) paths.push_back("/d/ab" + std::to_string(i));
  paths.push_back("/d/xxxxxxxxa-b.txt");
  paths.push_back("/d/unrelated.txt");
  auto index = indexOf(folder, paths);
  std::vector<std::uint8_t> q = {'a', 'b'};
  auto c = index->candidates(q, {});
  ASSERT_TRUE(std::none_of(c.begin(), c.end(), [](auto x) { return x.entry == 600; }));

  std::vector<std::string> launched = {"/d/xxxxxxxxa-b.txt", "/d/unrelated.txt", "/elsewhere/ab0"};
  FileIndex::HabitEntries habits = FileIndex::HabitEntries::make(launched, *index);
  EXPECT_EQ(habits.owner, index->identity());
  EXPECT_EQ(habits.entries, (std::vector<std::int32_t>{600, 601}));
  auto bonus = [](std::string_view p) { return p == "/d/xxxxxxxxa-b.txt" ? std::int64_t{8} : std::int64_t{0}; };
  auto hits = index->search("ab", std::nullopt, 1000, bonus, habits);
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](auto& h) { return h.path == "/d/xxxxxxxxa-b.txt"; }));
  EXPECT_TRUE(std::none_of(hits.begin(), hits.end(), [](auto& h) { return h.path == "/d/unrelated.txt"; }));

  // Entries made for another opening of the same file are ignored.
  auto reopened = FileIndex::open(folder / "i.kvfi");
  auto foreign = reopened->search("ab", std::nullopt, 1000, bonus, habits);
  EXPECT_TRUE(std::none_of(foreign.begin(), foreign.end(), [](auto& h) { return h.path == "/d/xxxxxxxxa-b.txt"; }));
}

TEST(FileIndexSearch, PruningStopsOnceNothingCanEnter) {
  testing::TemporaryFolder folder;
  // With limit 1 the exact name wins; a poorer one with the full bonus cannot overtake it.
  auto index = indexOf(folder, {"/d/abc", "/d/a-x-b-x-c", "/d/xxxxabc"});
  auto hits = index->search("abc", std::nullopt, 1, [](std::string_view) { return std::int64_t{8}; },
                            FileIndex::HabitEntries::none());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, "/d/abc");
  EXPECT_EQ(hits[0].score, 22 + 22 + 4 + 18 + 4 + 18 - 18 + 8 - 4 - 4 + 4);  // 22 + (4+18) + (4+18) + 8
}

TEST(FileIndexSearch, EndingAloneGivesLaunchedFilesFirst) {
  testing::TemporaryFolder folder;
  auto index = indexOf(folder, {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf", "/d/d.pdf", "/d/e.pdf", "/d/z.txt"});
  std::vector<std::string> launched = {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf", "/d/d.pdf", "/d/e.pdf"};
  auto habits = FileIndex::HabitEntries::make(launched, *index);
  auto bonus = [](std::string_view p) -> std::int64_t {
    if (p == "/d/a.pdf") return 2;
    if (p == "/d/b.pdf") return 5;
    if (p == "/d/c.pdf") return 5;
    if (p == "/d/d.pdf") return 1;
    return 0;  // e.pdf was launched but earns nothing
  };
  auto ending = FileEnding::parse(".pdf");
  auto three = index->search("", ending, 3, bonus, habits);
  EXPECT_EQ(pathsOf(three), (std::vector<std::string>{"/d/b.pdf", "/d/c.pdf", "/d/a.pdf"}));
  EXPECT_EQ(three[0].score, 5);
  auto all = index->search("", ending, 10, bonus, habits);
  EXPECT_EQ(pathsOf(all), (std::vector<std::string>{"/d/b.pdf", "/d/c.pdf", "/d/a.pdf", "/d/d.pdf", "/d/e.pdf"}));
  EXPECT_EQ(all.back().score, 0);
}

TEST(FileIndexBytes, QueryAndTextBytesFoldAsNamesDo) {
  EXPECT_EQ(FileIndex::textBytes("Café.PDF"), (std::vector<std::uint8_t>{'c', 'a', 'f', 'e', '.', 'p', 'd', 'f'}));
  std::vector<std::string> tokens = {"r", "É", "😀", "\r\n"};
  EXPECT_EQ(FileIndex::queryBytes(tokens), (std::vector<std::uint8_t>{'r', 'e', 255, 10}));
  std::vector<std::uint8_t> bytes = {'a', 'z', '5', '.', 255};
  EXPECT_EQ(FileIndex::byteMask(bytes), (1u | 1u << 25 | 1u << 26 | 1u << 27 | 1u << 28));
  EXPECT_EQ(FileIndex::byteMask({}), 0u);
}

}  // namespace
}  // namespace kivo
