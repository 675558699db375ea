/*
 * Checks how a launch history reaches the disk and comes back through LaunchHistoryStore, using
 * real files in temporary folders. Three file managers derived from the system one each inject a
 * failure: a refused rename, a refused open, a full disk. The store keeps a mayOverwrite flag that
 * load settles and save obeys. Several cases therefore load, save, and then read with a fresh
 * store, which proves what is in the file and not what the first store remembers.
 */
#include "core/search/JSONLogFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/search/LaunchHistory.h"
#include "core/tests/search/TemporaryFolder.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace kivo {
namespace {

using testing::readText;
using testing::TemporaryFolder;
using testing::writeText;

constexpr platform::PlistDate now{800000000};

// Holds two records: Safari with count 2 at now, and note with count 1 half a second earlier. The
// half second makes a round trip fail if dates lose their fraction.
LaunchHistory sampleHistory() {
  LaunchHistory history;
  history.record("/Applications/Safari.app", now);
  history.record("/Applications/Safari.app", now);
  history.record("note", platform::PlistDate{now.secondsSinceReferenceDate - 0.5});
  return history;
}

TEST(JSONStores, FirstSaveCreatesTheFolderAndWritesCompactJson) {
  TemporaryFolder temporary;
  auto url = temporary.path() / "data" / "dk.brenvald.kivo" / "launches.json";
  LaunchHistoryStore store(url);
  EXPECT_EQ(store.load(now), LaunchHistory::empty());
  EXPECT_TRUE(store.file().mayOverwrite);

  EXPECT_TRUE(store.save(LaunchHistory::empty(), now));
  EXPECT_EQ(readText(url), "{\"records\":{}}");

  EXPECT_TRUE(store.save(sampleHistory(), now));
  std::string text = readText(url);
  EXPECT_NE(text.find("\"\\/Applications\\/Safari.app\":{"), std::string::npos) << text;
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // A second save of an equal history must leave identical bytes, so member order and number
  // format cannot vary between saves.
  EXPECT_TRUE(store.save(sampleHistory(), now));
  EXPECT_EQ(readText(url), text);
  EXPECT_EQ(LaunchHistoryStore(url).load(now), sampleHistory());
  // Only the file itself is left: the temporary one was renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(url.parent_path()), {}), 1);
}

TEST(JSONStores, ReadsBothFormsOfSlashAndIgnoresUnknownMembers) {
  TemporaryFolder temporary;
  auto url = temporary.path() / "launches.json";
  // Both spellings decode to one slash, and count may be written 1.0 because its value is whole;
  // 1.5 makes a file unreadable in the next test.
  writeText(url,
            "{\"extra\":1,\"records\":{\"\\/a\\/b\":{\"count\":2,\"lastUsed\":800000000,\"x\":true},"
            "\"/c\":{\"count\":1.0,\"lastUsed\":799999999.5}}}");
  auto history = LaunchHistoryStore(url).load(now);
  EXPECT_EQ(history.records.size(), 2u);
  EXPECT_EQ(history.records["/a/b"], (LaunchRecord{2, now}));
  EXPECT_EQ(history.records["/c"], (LaunchRecord{1, {799999999.5}}));
}

TEST(JSONStores, UnreadableFileIsMovedAsideAndReplacedAtTheNextSave) {
  // In order: no records member, text cut off mid number, a date as a string, a fractional count,
  // a missing count, records as an array, an array at the top, and an empty file. One bad record
  // is enough to reject the whole file.
  const char* unreadable[] = {
      "{}",
      "{\"records\":{\"/a\":{\"count\":1,\"lastUsed\":8000",
      "{\"records\":{\"/a\":{\"count\":1,\"lastUsed\":\"2026-01-01\"}}}",
      "{\"records\":{\"/a\":{\"count\":1.5,\"lastUsed\":1}}}",
      "{\"records\":{\"/a\":{\"lastUsed\":1}}}",
      "{\"records\":[]}",
      "[]",
      "",
  };
  for (const char* contents : unreadable) {
    TemporaryFolder temporary;
    auto url = temporary.path() / "launches.json";
    auto aside = temporary.path() / "launches.json.corrupt";
    // An aside copy already exists, so the move has to replace it; the check below expects the new
    // contents under that name.
    writeText(aside, "an older quarantined copy");
    writeText(url, contents);
    LaunchHistoryStore store(url);
    EXPECT_EQ(store.load(now), LaunchHistory::empty()) << contents;
    EXPECT_EQ(readText(aside), contents);
    EXPECT_FALSE(std::filesystem::exists(url));
    EXPECT_TRUE(store.file().mayOverwrite);
    EXPECT_TRUE(store.save(sampleHistory(), now));
    EXPECT_EQ(LaunchHistoryStore(url).load(now), sampleHistory());
  }
}

// Refuses every rename onto a quarantine name while `refuse` is set.
class RefusingQuarantine final : public platform::SystemFileManager {
 public:
  bool refuse = true;
  platform::FileResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                    bool noReplace) override {
    // extension() yields the last suffix, so launches.json.corrupt matches while a rename onto
    // launches.json itself still goes through. A failed save therefore comes from the store's own
    // refusal.
    if (refuse && to.extension() == ".corrupt") {
      return std::unexpected(platform::FileFailure{EACCES, "rename", to});
    }
    return SystemFileManager::rename(from, to, noReplace);
  }
};

TEST(JSONStores, FailedMoveAsideStopsEveryWriteForTheRun) {
  TemporaryFolder temporary;
  auto url = temporary.path() / "launches.json";
  writeText(url, "{not json");
  // Declared before the store because the store keeps using this object: clearing refuse below
  // changes what its next load can do.
  RefusingQuarantine files;
  LaunchHistoryStore store(url, files);
  EXPECT_EQ(store.load(now), LaunchHistory::empty());
  EXPECT_FALSE(store.file().mayOverwrite);
  EXPECT_FALSE(store.save(sampleHistory(), now)) << "a save that writes nothing says so";
  EXPECT_FALSE(store.save(sampleHistory(), now));
  EXPECT_EQ(readText(url), "{not json");

  // A later load that can move the file aside allows writing again.
  files.refuse = false;
  store.load(now);
  EXPECT_TRUE(store.file().mayOverwrite);
  EXPECT_TRUE(store.save(sampleHistory(), now));
  EXPECT_EQ(LaunchHistoryStore(url).load(now), sampleHistory());
  EXPECT_EQ(readText(temporary.path() / "launches.json.corrupt"), "{not json");
}

// Refuses to open one path for reading, as a file the user may not read would.
class RefusingRead final : public platform::SystemFileManager {
 public:
  explicit RefusingRead(std::filesystem::path refused) : refused_(std::move(refused)) {}
  platform::FileResult<int> open(const std::filesystem::path& path, int flags, unsigned mode) override {
    // O_RDONLY is zero on the usual systems, so a plain bit test would not detect it; masking with
    // O_ACCMODE separates the access mode from flags such as O_CLOEXEC.
    if (path == refused_ && (flags & O_ACCMODE) == O_RDONLY) {
      return std::unexpected(platform::FileFailure{EACCES, "open", path});
    }
    return SystemFileManager::open(path, flags, mode);
  }

 private:
  std::filesystem::path refused_;
};

TEST(JSONStores, FileThatCannotBeReadIsLeftAloneAndNeverOverwritten) {
  TemporaryFolder temporary;
  auto url = temporary.path() / "launches.json";
  writeText(url, "{\"records\":{}}");
  RefusingRead files(url);
  LaunchHistoryStore store(url, files);
  // The content is valid, but a file that cannot be opened does not show that. Load gives an empty
  // history and, unlike with undecodable text, the file is not moved aside.
  EXPECT_EQ(store.load(now), LaunchHistory::empty());
  EXPECT_FALSE(store.file().mayOverwrite);
  EXPECT_FALSE(std::filesystem::exists(temporary.path() / "launches.json.corrupt"));
  auto saved = store.save(sampleHistory(), now);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, EACCES) << "the answer names why the file is kept";
  EXPECT_EQ(readText(url), "{\"records\":{}}");
}

// Fails every write while the disk is "full"; everything else is the real system.
class FullDisk final : public platform::SystemFileManager {
 public:
  bool full = true;
  platform::FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) override {
    // The failure carries no path, so the file name checked in the log message below must come
    // from elsewhere than this failure.
    if (full) return std::unexpected(platform::FileFailure{ENOSPC, "write", {}});
    return SystemFileManager::write(descriptor, bytes);
  }
};

// Redirects the log to memory for its lifetime. The member is built before the constructor body
// runs, so a live sink is installed. The destructor sets none rather than the earlier sink, so two
// of these must not overlap.
class CapturedLog {
 public:
  CapturedLog() { platform::setLogSink(sink_); }
  ~CapturedLog() { platform::setLogSink(nullptr); }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& entry : sink_->entries())
      if (entry.level == platform::LogLevel::error) out.push_back(entry.message);
    return out;
  }

 private:
  std::shared_ptr<platform::MemoryLogSink> sink_ = std::make_shared<platform::MemoryLogSink>();
};

// Saves on a full disk were answered by nothing and logged by nothing: the launch history
// simply stopped growing on disk.
TEST(JSONStores, SaveOnAFullDiskFailsIsLoggedOnceAndKeepsTheOldFile) {
  TemporaryFolder temporary;
  auto url = temporary.path() / "launches.json";
  FullDisk files;
  files.full = false;
  LaunchHistoryStore store(url, files);
  ASSERT_TRUE(store.save(LaunchHistory::empty(), now));
  const std::string before = readText(url);
  CapturedLog log;
  files.full = true;
  // Three failures in a row may add one log entry between them, yet each call still returns
  // ENOSPC.
  for (int round = 0; round < 3; ++round) {
    auto saved = store.save(sampleHistory(), now);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, ENOSPC);
  }
  EXPECT_EQ(readText(url), before);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("launches.json"), std::string::npos) << log.errors()[0];
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temporary.path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"launches.json"}) << "no temporary is left";
  files.full = false;
  EXPECT_TRUE(store.save(sampleHistory(), now));
  EXPECT_EQ(LaunchHistoryStore(url).load(now), sampleHistory());
}

// A write killed before its rename leaves ".launches.json.<16 hex>.tmp" beside the file; 300
// kills left 69 of them (10.9 MB) for ever.
TEST(JSONStores, OpeningRemovesOnlyStaleTemporariesOfItsOwnFile) {
  TemporaryFolder temporary;
  const auto folder = temporary.path();
  // value() throws if this save failed, so the test cannot go on without the file it needs.
  LaunchHistoryStore(folder / "launches.json").save(sampleHistory(), now).value();
  const std::vector<std::string> others = {
      ".launches.json.0123456789abcdef.tmp",  // this store's: stale, goes
      ".launches.json.fedcba9876543210.tmp",  // this store's: stale, goes
      ".usage.json.0123456789abcdef.tmp",     // another store's: its own opening decides
      ".launches.json.0123456789ABCDEF.tmp",  // not a name the writer makes
      ".launches.json.tmp",
      "launches.json.corrupt",
      "notes.tmp",
  };
  for (const auto& name : others) writeText(folder / name, "left by a killed write");
  // Backdating covers launches.json and the other names too, so their survival shows that the name
  // decides as well as the age. It has to run before the fresh temporary is written, or that one
  // would be aged as well.
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::last_write_time(entry.path(), old);
  // One of this very moment may be another Kivo's write in progress: it stays.
  writeText(folder / ".launches.json.00000000000000aa.tmp", "being written");

  EXPECT_EQ(LaunchHistoryStore(folder / "launches.json").load(now), sampleHistory());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order is unspecified, hence the sort. Nine files existed; the two stale ones with
  // lowercase hex names are gone.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".launches.json.00000000000000aa.tmp", ".launches.json.0123456789ABCDEF.tmp",
                                             ".launches.json.tmp", ".usage.json.0123456789abcdef.tmp", "launches.json",
                                             "launches.json.corrupt", "notes.tmp"}));
}

TEST(JSONStores, SavePrunesTheCopyOnly) {
  TemporaryFolder temporary;
  auto url = temporary.path() / "launches.json";
  LaunchHistory history = sampleHistory();
  // 200 days is past the 180 day limit on recent records, so save drops this one from what it
  // writes.
  history.record("old", platform::PlistDate{now.secondsSinceReferenceDate - 200 * 86400.0});
  LaunchHistoryStore store(url);
  EXPECT_TRUE(store.save(history, now));
  EXPECT_TRUE(history.records.contains("old"));
  EXPECT_EQ(store.load(now), sampleHistory());
}

TEST(JSONStores, AppSupportFileIsInTheDataFolder) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string before setenv runs, because that call may invalidate the pointer getenv
  // returned.
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_DATA_HOME", "/tmp/kivo-data", 1);
  EXPECT_EQ(appSupportFileURL("dk.brenvald.kivo", "launches.json"),
            std::filesystem::path("/tmp/kivo-data/dk.brenvald.kivo/launches.json"));
  // Working out the path must not create the folder; that is left to the first save.
  EXPECT_FALSE(std::filesystem::exists("/tmp/kivo-data/dk.brenvald.kivo"));
  if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kivo
