/*
 * Checks the index file that the builder writes: against values worked out by hand, against a
 * simpler second writer, and between its two inputs, a list of strings and a scan. A header page
 * of 16384 bytes is followed by six sections: masks, name offsets, names, word starts, path
 * offsets and path text. Each section begins on a page boundary and is padded with zeros. The
 * offset sections hold one value more than there are paths, so entry i runs from offset i to
 * offset i + 1. The failure tests check the error's kind, code and text, and that no partial file
 * remains.
 */
#include "core/files/FileIndexBuilder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <random>

#include "core/files/NameBytes.h"
#include "core/files/ScannedPaths.h"
#include "core/search/Haystack.h"
#include "core/tests/files/FileIndexTestSupport.h"

namespace kivo {
namespace {

using testing::get32;
using testing::get64;
using testing::readAll;

// The offset counts from the start of the file, and the length is in bytes without the padding.
struct Section {
  std::uint64_t offset, length;
};

// The table starts at byte 16 with 16 bytes per section, offset before length. Section 2 is thus
// read at bytes 48 and 56, and the table ends at byte 112, where the rest of the header must be
// zero.
std::vector<Section> sectionTable(const std::vector<std::uint8_t>& file) {
  std::vector<Section> table;
  for (int i = 0; i < 6; ++i) table.push_back({get64(file, 16 + 16 * i), get64(file, 24 + 16 * i)});
  return table;
}

TEST(FileIndexBuilder, EmptyListGivesTheThreePageFile) {
  testing::TemporaryFolder folder;
  auto count = FileIndexBuilder::build({}, folder / "i.kvfi");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 0u);
  std::vector<std::uint8_t> file = readAll(folder / "i.kvfi");
  // Three pages: the header and one for each offset section, which holds a single zero even
  // without paths. Empty sections take up no page.
  ASSERT_EQ(file.size(), 49152u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 4), (std::vector<std::uint8_t>{0x49, 0x46, 0x56, 0x4B}));
  EXPECT_EQ(get32(file, 4), 1u);
  EXPECT_EQ(get32(file, 8), 0u);
  std::vector<Section> t = sectionTable(file);
  // An empty section has the same offset as the one after it: the masks have length 0 at 16384,
  // where the name offsets also begin.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
      {16384, 0}, {16384, 4}, {32768, 0}, {32768, 0}, {32768, 4}, {49152, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].offset, expected[i].first) << i;
    EXPECT_EQ(t[i].length, expected[i].second) << i;
  }
  // Every byte that is not a listed field is zero, the two single offsets included.
  for (std::size_t at = 112; at < file.size(); ++at) ASSERT_EQ(file[at], 0) << at;
  struct stat info;
  ASSERT_EQ(::stat((folder / "i.kvfi").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(FileIndexBuilder, OnePathByteForByte) {
  testing::TemporaryFolder folder;
  std::vector<std::string> paths = {"/Users/u/Docs/Report.pdf"};
  ASSERT_EQ(FileIndexBuilder::build(paths, folder / "i.kvfi").value(), 1u);
  std::vector<std::uint8_t> file = readAll(folder / "i.kvfi");
  // Seven pages of 16384 bytes: the header and one for each of the six sections, none of them
  // empty now.
  ASSERT_EQ(file.size(), 114688u);
  EXPECT_EQ(get32(file, 8), 1u);
  std::vector<Section> t = sectionTable(file);
  // One path gives one 4-byte mask, two 4-byte offsets in each offset section, 10 name bytes with
  // 10 word-start flags, and 24 bytes of path text.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
      {16384, 4}, {32768, 8}, {49152, 10}, {65536, 10}, {81920, 8}, {98304, 24}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].offset, expected[i].first) << i;
    EXPECT_EQ(t[i].length, expected[i].second) << i;
  }
  // The mask joins one bit per different character. In report.pdf the letters d, e and f set bits
  // 3 to 5, o and p bits 14 and 15, r bit 17 and t bit 19, while the dot sets bit 27.
  EXPECT_EQ(get32(file, 16384), 0x080AC038u);
  EXPECT_EQ(get32(file, 32768), 0u);
  EXPECT_EQ(get32(file, 32772), 10u);
  EXPECT_EQ(std::string(file.begin() + 49152, file.begin() + 49162), "report.pdf");
  // Words start at the first letter and at the p behind the dot, index 7.
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 65536, file.begin() + 65546),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(get32(file, 81920), 0u);
  EXPECT_EQ(get32(file, 81924), 24u);
  EXPECT_EQ(std::string(file.begin() + 98304, file.begin() + 98328), paths[0]);
  // Padding behind each section is zero.
  EXPECT_EQ(file[16388], 0);
  EXPECT_EQ(file[98328], 0);
  EXPECT_EQ(file.back(), 0);
}

TEST(FileIndexBuilder, NamesFoldToOneBytePerCharacter) {
  // A mask of 0 in a case means that no literal value is given; the mask is then compared only
  // with the one computed from the bytes.
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> starts;
    std::uint32_t mask;
  };
  // A word starts at the first character, at a capital after a small letter, at a digit after a
  // non-digit and behind a separator; the B in "2B" starts none. Accents are folded away, also
  // when written as combining marks, and characters without an ASCII form become 255. CR LF counts
  // as one character with byte 10. A lone CR is no separator, so the B behind it starts no word.
  const std::vector<Case> cases = {
      {"MyFile2B.txt", {'m', 'y', 'f', 'i', 'l', 'e', '2', 'b', '.', 't', 'x', 't'},
       {1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0}, 0},
      {"Café", {'c', 'a', 'f', 'e'}, {1, 0, 0, 0}, 0},
      {"αβγ", {255, 255, 255}, {1, 0, 0}, 0x10000000},
      {"a😀b", {'a', 255, 'b'}, {1, 0, 0}, 0},
      {"x\r\ny", {'x', 10, 'y'}, {1, 0, 0}, 0},
      {"", {}, {}, 0},
      {"e\u0301clair", {'e', 'c', 'l', 'a', 'i', 'r'}, {1, 0, 0, 0, 0, 0}, 0},
      {"ÉtéÀ", {'e', 't', 'e', 'a'}, {1, 0, 0, 1}, 0},
      {"v2.0", {'v', '2', '.', '0'}, {1, 1, 0, 1}, 0},
      {"aB(c)&d,e+f g-h_i/j", {'a', 'b', '(', 'c', ')', '&', 'd', ',', 'e', '+', 'f', ' ', 'g', '-', 'h', '_', 'i', '/', 'j'},
       {1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 0},
      {"\r\n1a\rB", {10, '1', 'a', '\r', 'b'}, {1, 1, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes, starts;
    std::uint32_t mask = NameBytes::appendName(c.name, bytes, starts);
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(starts, c.starts) << c.name;
    std::uint32_t expectedMask = 0;
    // Repeated characters add nothing to the mask, and an empty name gives 0.
    for (std::uint8_t b : c.bytes) expectedMask |= NameBytes::maskBit(b);
    EXPECT_EQ(mask, expectedMask) << c.name;
    if (c.mask) {
      EXPECT_EQ(mask, c.mask) << c.name;
    }
    // The stored flags and bytes are the search core's haystack, the ASCII shortcut included.
    Haystack haystack(c.name);
    std::vector<std::uint8_t> flags(haystack.wordStart().begin(), haystack.wordStart().end());
    EXPECT_EQ(starts, flags) << c.name;
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(haystack.bytes().begin(), haystack.bytes().end())) << c.name;
  }
}

TEST(FileIndexBuilder, KeepsOrderAndDuplicatesAndTakesTheLastComponent) {
  // A trailing slash is dropped from the name, "/" remains as its own name, and a path without a
  // slash is used whole. The name lengths 4, 4, 3, 1 and 5 add up to the last name offset, 17.
  std::vector<std::string> paths = {"/a/Same", "/a/Same", "/b/dir/", "/", "plain"};
  std::vector<FileIndexBuilder::Payload> p = FileIndexBuilder::payloads(paths);
  auto names = std::get<std::vector<std::uint8_t>>(p[2]);
  auto nameOffsets = std::get<std::vector<std::uint32_t>>(p[1]);
  EXPECT_EQ(std::string(names.begin(), names.end()), "samesamedir/plain");
  EXPECT_EQ(nameOffsets, (std::vector<std::uint32_t>{0, 4, 8, 11, 12, 17}));
  auto pathOffsets = std::get<std::vector<std::uint32_t>>(p[4]);
  // The path text keeps each path in full, including the trailing slash of "/b/dir/", which
  // therefore counts 7 bytes.
  EXPECT_EQ(pathOffsets.back(), 7u + 7 + 7 + 1 + 5);
}

// The file as the format reads plainly: every name folded by the search core's haystack, the
// sections laid out one after another with their padding written out.
std::vector<std::uint8_t> plainFile(const std::vector<std::string>& paths) {
  std::vector<std::uint8_t> masks, nameOffsets, names, wordStarts, pathOffsets, pathText;
  auto add32 = [](std::vector<std::uint8_t>& to, std::uint32_t v) {
    // The lowest byte goes first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The leading zero is the start of the first entry; each path then adds only its end, which is
  // also the next one's start.
  add32(nameOffsets, 0);
  add32(pathOffsets, 0);
  for (const std::string& p : paths) {
    std::string_view name = p;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    // "/" must be left out here, because cutting behind its last slash would leave an empty name.
    if (name != "/" && name.rfind('/') != std::string_view::npos) name = name.substr(name.rfind('/') + 1);
    Haystack haystack(name);
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < haystack.size(); ++k) {
      names.push_back(haystack.bytes()[k]);
      wordStarts.push_back(haystack.wordStart()[k] ? 1 : 0);
      mask |= NameBytes::maskBit(haystack.bytes()[k]);
    }
    add32(masks, mask);
    add32(nameOffsets, static_cast<std::uint32_t>(names.size()));
    pathText.insert(pathText.end(), p.begin(), p.end());
    add32(pathOffsets, static_cast<std::uint32_t>(pathText.size()));
  }
  std::vector<std::uint8_t> file(16384, 0);
  testing::put32(file, 0, 0x4B564649);
  testing::put32(file, 4, 1);
  testing::put32(file, 8, static_cast<std::uint32_t>(paths.size()));
  int i = 0;
  for (const auto* section : {&masks, &nameOffsets, &names, &wordStarts, &pathOffsets, &pathText}) {
    // Must run before the section is appended: at this moment the file ends on a page boundary,
    // and its size is the section's offset.
    testing::put64(file, 16 + 16 * i, file.size());
    testing::put64(file, 24 + 16 * i, section->size());
    file.insert(file.end(), section->begin(), section->end());
    // Rounds up to the next full page, so 16388 bytes become 32768. A size already on a boundary
    // stays, which is why an empty section adds no page.
    file.resize((file.size() + 16383) / 16384 * 16384, 0);
    ++i;
  }
  return file;
}

TEST(FileIndexBuilder, WritesTheSameFileAsThePlainReading) {
  // Every two-byte scalar in the places where its case, number class and joining show (after
  // and before letters of both cases, digits, a separator, itself), then random paths mixing
  // ASCII, accented, Greek, combining marks, emoji, CR LF and broken UTF-8, enough of them
  // that every section's buffer fills several times, and names longer than a buffer.
  std::vector<std::string> paths;
  // 0x80 to 0x7FF are the scalars that UTF-8 writes in two bytes. For 0xE9 the upper bits give
  // 0xC3 and the lower six give 0xA9.
  for (std::uint32_t c = 0x80; c < 0x800; ++c) {
    const std::string s{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    paths.push_back("/t/" + s + "a" + s + "A" + s + "0" + s + "-" + s + s + "\xc3\xa9" + s + "\xc3\x89" + s);
    paths.push_back("/t/a" + s + "\r\n" + s + "B");
  }
  const std::vector<std::string> pieces = {"report", "Readme", "x", "2024", "-", "_", ".", " ", "\r\n", "\r",
                                           "Caf\xc3\xa9", "\xc3\x85se", "\xc3\xa6\xc3\xb8", "\xce\xb1\xce\xb2",
                                           "e\xcc\x81", "\xf0\x9f\x98\x80", "\xc2\xb2", "\xd9\xa3",
                                           "\xc3", "\xc3(", "\xe2\x84\xa2", "\xd7\x90\xd6\xb7", "\xc2\xad",
                                           "\xef\xac\x81", "\xc3\x9f", "/"};
  // The fixed seed gives the same paths on every run, so a difference can be reproduced. The
  // remainder is used instead of a standard distribution, whose results may vary between
  // libraries.
  std::mt19937 random(7);
  for (int i = 0; i < 70000; ++i) {
    std::string path = "/home/u";
    // Each path gets one to five pieces. Since "/" is one of them, nested folders, doubled slashes
    // and trailing slashes occur too.
    for (int k = 0, n = 1 + static_cast<int>(random() % 5); k < n; ++k) path += pieces[random() % pieces.size()];
    paths.push_back(std::move(path));
  }
  paths.push_back("/long/" + std::string(300000, 'q'));
  paths.push_back("/long/\xc3\xa9" + std::string(300000, 'Z'));
  // The two shortest inputs come last: "/" is its own name, and the empty path adds neither name
  // nor text but still gets a mask and its offsets.
  paths.push_back("/");
  paths.push_back("");

  testing::TemporaryFolder folder;
  ASSERT_EQ(FileIndexBuilder::build(paths, folder / "i.kvfi").value(), paths.size());
  std::vector<std::uint8_t> built = readAll(folder / "i.kvfi");
  std::vector<std::uint8_t> plain = plainFile(paths);
  // The sizes must agree first, because std::mismatch reads as many bytes from the plain file as
  // the built one has.
  ASSERT_EQ(built.size(), plain.size());
  auto differs = std::mismatch(built.begin(), built.end(), plain.begin());
  // Names the first differing byte instead of letting the test print two very large vectors.
  EXPECT_TRUE(differs.first == built.end()) << "first difference at byte " << (differs.first - built.begin());
}

TEST(FileIndexBuilder, AScanIsBuiltAsItsPathsWouldBe) {
  // The scan's own list is read without whole-path strings; the file must be the one its paths
  // as strings give, across roots (the filesystem root among them), nested folders and names
  // that need the folding table or the full path.
  ScannedPaths scanned;
  // Each root or folder answers a handle that later calls take as the parent, so full paths are
  // never passed in.
  const ScannedPaths::Folder home = scanned.addRoot("/home/u");
  scanned.append(home, "Readme");
  const ScannedPaths::Folder docs = scanned.addFolder(home, "Dokumenter");
  scanned.append(docs, "Caf\xc3\xa9.txt");
  scanned.append(docs, "e\xcc\x81t\xc3\xa9");
  const ScannedPaths::Folder deep = scanned.addFolder(docs, "\xc3\x85rsrapport 2024");
  scanned.append(deep, "\xf0\x9f\x98\x80 fest.png");
  scanned.append(deep, std::string(70000, 'q'));
  // Below this root the joined path must not get a second slash: the last one has to read
  // "/etc/hosts".
  const ScannedPaths::Folder root = scanned.addRoot("/");
  scanned.append(root, "etc");
  // Adding a folder gives no path by itself, so "etc" is appended as an entry as well. The seven
  // paths are exactly the seven append calls.
  const ScannedPaths::Folder etc = scanned.addFolder(root, "etc");
  scanned.append(etc, "hosts");

  const std::vector<std::string> paths = scanned.strings();
  ASSERT_EQ(paths.size(), 7u);
  EXPECT_EQ(paths[6], "/etc/hosts");
  testing::TemporaryFolder folder;
  ASSERT_EQ(FileIndexBuilder::buildFromScan(scanned, folder / "scan.kvfi").value(), paths.size());
  ASSERT_EQ(FileIndexBuilder::build(paths, folder / "strings.kvfi").value(), paths.size());
  EXPECT_EQ(readAll(folder / "scan.kvfi"), readAll(folder / "strings.kvfi"));
}

TEST(FileIndexBuilder, FailuresCarryTheirDanishText) {
  testing::TemporaryFolder folder;
  std::filesystem::path missing = folder / "no/such/i.kvfi";
  auto r = FileIndexBuilder::build({}, missing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FileIndexBuilder::WriteError::Kind::couldNotOpen);
  // The parent folders do not exist and the builder does not create them, so opening the file
  // fails with ENOENT.
  EXPECT_EQ(r.error().code, ENOENT);
  EXPECT_EQ(r.error().description(), "indeksfilen " + missing.string() + " kunne ikke åbnes: No such file or directory");

  using Kind = FileIndexBuilder::WriteError::Kind;
  // These errors are built by hand to check the text alone. A stalled write has no system code and
  // gets no suffix, while a code unknown to the system is shown as its number.
  EXPECT_EQ((FileIndexBuilder::WriteError{Kind::couldNotWrite, "/x", ENOSPC}.description()),
            "indeksfilen /x kunne ikke skrives: No space left on device");
  EXPECT_EQ((FileIndexBuilder::WriteError{Kind::stalled, "/x", 0}.description()), "indeksfilen /x tog ingen bytes imod");
  EXPECT_EQ((FileIndexBuilder::WriteError{Kind::couldNotOpen, "/x", 99999}.description()),
            "indeksfilen /x kunne ikke åbnes: errno 99999");
}

TEST(FileIndexBuilder, AFailedWriteLeavesNoFile) {
  // A file-size limit makes the kernel refuse the write past it (EFBIG): a real write failure.
  testing::TemporaryFolder folder;
  std::filesystem::path target = folder / "i.kvfi";
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit also sends SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns EFBIG instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. 20000 bytes leave room
  // for the header page but not for the 114688 bytes of the whole file, so opening succeeds and
  // writing fails.
  small.rlim_cur = 20000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = FileIndexBuilder::build(std::vector<std::string>{"/Users/u/Docs/Report.pdf"}, target);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and signal handling apply to the whole process and are restored before the checks, since
  // a failed ASSERT leaves the test at once and later tests would run under the limit.
  std::signal(SIGXFSZ, previous);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FileIndexBuilder::WriteError::Kind::couldNotWrite);
  EXPECT_EQ(r.error().code, EFBIG);
  // The file had already been opened for writing when the error came, so its absence shows that
  // the builder removed it.
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace kivo
