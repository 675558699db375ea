/*
 * Covers the path from the shortcuts tool's printed list to launcher rows, and from a run's output
 * file to a classified result. A listing is parsed into name and identifier pairs, which become
 * entries. Output is first judged by what lies at the path, then by its bytes. The cache joins a
 * stamp of the library's files with the tool, running it again when the stamp moves, after an
 * invalidation, or once the wait after a failure is over.
 */
#include "core/sources/AppleShortcuts.h"

#include <gtest/gtest.h>

#include "core/tests/search/TemporaryFolder.h"

namespace {

namespace AppleShortcuts = kivo::AppleShortcuts;
using AppleShortcuts::Listed;
using Kind = AppleShortcuts::Output::Kind;
namespace fs = std::filesystem;

constexpr const char* id1 = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr const char* id2 = "F0E1D2C3-B4A5-4687-9281-736455463728";

TEST(AppleShortcuts, ParsesTheToolsList) {
  // The identifier is taken from the last brackets, so "Morning (work)" keeps its own pair. Lines
  // end at CR, LF or both. A line without a bracketed UUID or without a name is skipped and does
  // not use up its identifier, which is why Lights still gets id2, whereas Twice loses to the
  // earlier row with id1.
  std::string output = std::string("Morning (work) (") + id1 + ")\r\n\r\n" + "Not a uuid (1234)\n" +
                       "No bracket " + id2 + "\n (" + id2 + ")\n" + "Twice (" + id1 + ")\r" + "Lights (" + id2 + ")";
  EXPECT_EQ(AppleShortcuts::parseList(output),
            (std::vector<Listed>{{"Morning (work)", id1}, {"Lights", id2}}));
  EXPECT_TRUE(AppleShortcuts::parseList("").empty());

  auto rows = AppleShortcuts::makeEntries({{"Lights", id2}}, platform::PlistDate{5});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, std::string("apple-shortcut:") + id2);
  EXPECT_EQ(rows[0].opens, kivo::Opening(kivo::Opening::AppleShortcut{id2}));
  EXPECT_EQ(AppleShortcuts::runArguments(id1, "/tmp/out"),
            (std::vector<std::string>{"run", id1, "--output-path", "/tmp/out"}));

  auto defaults = platform::makeMemoryDefaults();
  EXPECT_TRUE(AppleShortcuts::isEnabled(*defaults));
  AppleShortcuts::setEnabled(false, *defaults);
  EXPECT_FALSE(AppleShortcuts::isEnabled(*defaults));
}

TEST(AppleShortcuts, ClassifiesWhatARunLeft) {
  kivo::testing::TemporaryFolder folder;
  const fs::path file = folder.path() / "out";
  EXPECT_EQ(AppleShortcuts::precheckOutput(file, 10), AppleShortcuts::Output::of(Kind::nothing));
  kivo::testing::writeText(file, std::string(10, 'x'));
  // An empty result means there is no verdict yet and the contents are to be read.
  EXPECT_FALSE(AppleShortcuts::precheckOutput(file, 10));  // exactly the limit is read
  EXPECT_EQ(AppleShortcuts::precheckOutput(file, 9), AppleShortcuts::Output::of(Kind::tooLarge));
  fs::create_directory(folder.path() / "several");
  EXPECT_EQ(AppleShortcuts::precheckOutput(folder.path() / "several", 10), AppleShortcuts::Output::of(Kind::several));
  // The link points at a file of acceptable size and is still refused, so the check judges the
  // link itself and does not follow it.
  fs::create_symlink(file, folder.path() / "link");
  EXPECT_EQ(AppleShortcuts::precheckOutput(folder.path() / "link", 10), AppleShortcuts::Output::of(Kind::unreadable));

  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(AppleShortcuts::decodeOutput(std::nullopt).kind, Kind::nothing);
  EXPECT_EQ(AppleShortcuts::decodeOutput(Bytes{}).kind, Kind::nothing);
  // FF FE is the UTF-16 byte order mark and is classed as rich text. C3 opens a two-byte UTF-8
  // sequence that 28 cannot continue, so the next case is unreadable. Valid text keeps its outer
  // space and newline.
  EXPECT_EQ(AppleShortcuts::decodeOutput(Bytes{0xFF, 0xFE, 'a'}).kind, Kind::richText);
  EXPECT_EQ(AppleShortcuts::decodeOutput(Bytes{0xC3, 0x28}).kind, Kind::unreadable);
  EXPECT_EQ(AppleShortcuts::decodeOutput(Bytes{' ', 'h', 0xC3, 0xA6, '\n'}),
            (AppleShortcuts::Output{Kind::text, AppleShortcuts::Output::Text{" hæ\n"}}));
}

TEST(AppleShortcuts, StampFollowsTheLibraryAndItsLog) {
  kivo::testing::TemporaryFolder folder;
  // A missing file leaves an empty slot and a missing app gives distantPast, so a file that
  // appears later changes the stamp. The second slot belongs to the write-ahead log.
  auto before = AppleShortcuts::stamp(folder.path(), (folder.path() / "none.app").string());
  EXPECT_EQ(before.files, (std::vector<std::optional<AppleShortcuts::FileStamp>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(before.app, platform::Dates::distantPast);
  kivo::testing::writeText(folder.path() / "Shortcuts.sqlite-wal", "log");
  auto after = AppleShortcuts::stamp(folder.path(), (folder.path() / "none.app").string());
  ASSERT_TRUE(after.files[1]);
  EXPECT_EQ(after.files[1]->size, 3);
  EXPECT_NE(before, after);
}

TEST(AppleShortcuts, CacheListsOncePerStampAndWaitsAfterAFailure) {
  AppleShortcuts::Stamp stamp{{std::nullopt, std::nullopt}, platform::PlistDate{1}};
  std::optional<std::string> answer = std::string("A (") + id1 + ")";
  int runs = 0;
  auto now = std::chrono::steady_clock::time_point{};
  // The lambdas capture by reference, so changing stamp, answer or now below steers what the cache
  // sees on its next call.
  kivo::AppleShortcutCache cache([&] { return stamp; },
                                 [&] {
                                   ++runs;
                                   return answer;
                                 },
                                 [&] { return now; });
  EXPECT_EQ(cache.entries().size(), 1u);
  EXPECT_EQ(cache.entries().size(), 1u);
  EXPECT_EQ(runs, 1);

  stamp.files[1] = AppleShortcuts::FileStamp{1, 2, 3};  // the log appeared
  answer.reset();                                       // and the tool fails
  EXPECT_EQ(cache.entries().size(), 1u);                // the last good rows go on
  EXPECT_EQ(runs, 2);
  // The failure happened at time zero. At 59 seconds the tool is left alone, and at 60 it runs
  // again although the stamp has not moved since.
  now += std::chrono::seconds(59);
  cache.entries();
  EXPECT_EQ(runs, 2);
  now += std::chrono::seconds(1);
  answer = "";
  EXPECT_TRUE(cache.entries().empty());  // no shortcuts is a listing, and it is kept
  EXPECT_EQ(runs, 3);
  cache.entries();
  EXPECT_EQ(runs, 3);
  // Neither the stamp nor the clock has changed here, so the fourth run comes from the
  // invalidation alone.
  cache.invalidate();
  cache.entries();
  EXPECT_EQ(runs, 4);
}

}  // namespace
