/*
 * Runs the file manager against real files in a temporary folder, mostly to show that a write,
 * move or copy that fails loses no data. Two subclasses override single system steps, such as
 * open, write, sync and rename, which the inherited operations call in turn: one makes a chosen
 * step fail, the other clears temporaries in the middle of a write. The fixture gives each test a
 * fresh folder and removes it afterwards, and counting that folder's entries reveals temporary
 * files left behind.
 */
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::FileFailure;
using platform::FileResult;
using platform::SystemFileManager;

namespace {

// The real file manager with one step made to fail, as a full disk or a refusal would.
class FailingFileManager final : public SystemFileManager {
 public:
  enum class Step { none, write, sync, rename, open };
  Step failing = Step::none;
  int code = EIO;

  FileResult<int> open(const fs::path& path, int flags, unsigned mode) override {
    // Only an open that may create a file fails; plain reads still go through while this step is
    // set.
    if (failing == Step::open && (flags & O_CREAT)) return std::unexpected(FileFailure{code, "open", path});
    return SystemFileManager::open(path, flags, mode);
  }
  FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) override {
    if (failing == Step::write) {
      // Half the bytes reach the disk before the failure, as they would when it fills up.
      (void)SystemFileManager::write(descriptor, bytes.first(bytes.size() / 2));
      return std::unexpected(FileFailure{code, "write", {}});
    }
    return SystemFileManager::write(descriptor, bytes);
  }
  FileResult<void> sync(int descriptor) override {
    struct stat info{};
    ::fstat(descriptor, &info);
    // Only the sync of a regular file fails; a folder's descriptor is still synced for real.
    if (failing == Step::sync && S_ISREG(info.st_mode)) return std::unexpected(FileFailure{code, "fsync", {}});
    return SystemFileManager::sync(descriptor);
  }
  FileResult<void> rename(const fs::path& from, const fs::path& to, bool noReplace) override {
    // Failing before the real call leaves both names as they were, as a refused rename does.
    if (failing == Step::rename) return std::unexpected(FileFailure{code, "rename", from});
    return SystemFileManager::rename(from, to, noReplace);
  }
};

// With failing left at Step::none, the manager here behaves as the real one, so tests that need no
// failure share the same fixture.
class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = files.makeTemporaryDirectory("kivo-files-test");
    ASSERT_TRUE(made.has_value());
    folder = *made;
  }
  void TearDown() override { (void)files.removeItem(folder); }

  // A failed read gives a marker text, so a comparison fails with something readable instead of
  // throwing.
  std::string read(const fs::path& path) { return files.text(path).value_or("<missing>"); }
  std::size_t entryCount() { return files.list(folder).value().size(); }

  FailingFileManager files;
  fs::path folder;
};

TEST_F(FileManagerTest, AtomicWriteReplacesAndKeepsPermissions) {
  fs::path target = folder / "store.json";
  ASSERT_TRUE(files.writeAtomically(target, std::string_view("first"), 0600));
  EXPECT_EQ(files.status(target)->mode, 0600u);
  // The mode asked for counts only when the file is new: 0600 was set by the first write, and 0644
  // is ignored here because a file is being replaced.
  ASSERT_TRUE(files.writeAtomically(target, std::string_view("second"), 0644));
  EXPECT_EQ(read(target), "second");
  EXPECT_EQ(files.status(target)->mode, 0600u);
  EXPECT_EQ(entryCount(), 1u);  // no temporary file left behind
}

TEST_F(FileManagerTest, InterruptedAtomicWriteLeavesTheOldFileWhole) {
  fs::path target = folder / "store.json";
  ASSERT_TRUE(files.writeAtomically(target, std::string_view("the old contents")));
  for (auto step : {FailingFileManager::Step::write, FailingFileManager::Step::sync,
                    FailingFileManager::Step::rename, FailingFileManager::Step::open}) {
    // The failure is armed for this one call, so the setup before the loop and the checks after it
    // run on the real steps.
    files.failing = step;
    auto written = files.writeAtomically(target, std::string_view("the new contents, never seen"));
    files.failing = FailingFileManager::Step::none;
    ASSERT_FALSE(written.has_value());
    // The code of the step that failed must reach the caller; tidying up the temporary must not
    // replace it with another error.
    EXPECT_EQ(written.error().code, EIO);
    EXPECT_EQ(read(target), "the old contents");
    EXPECT_EQ(entryCount(), 1u) << "temporary file left after failing step " << static_cast<int>(step);
  }
}

// Between its write and its rename, another store of this process opens beside the file and
// clears every temporary, however young: the write in progress keeps its own.
class OpeningDuringTheWrite final : public SystemFileManager {
 public:
  fs::path target;
  // -1 means the removal has not run yet, -2 that it failed, and zero or more is the number of
  // files removed.
  int removed = -1;
  FileResult<void> sync(int descriptor) override {
    struct stat info{};
    ::fstat(descriptor, &info);
    // At this sync the temporary has its bytes but has not yet been renamed over the target. An
    // age of zero seconds means that youth protects no file, so the one being written survives
    // only if the manager knows it as its own. Once a count is stored, later syncs skip the
    // removal.
    if (S_ISREG(info.st_mode) && removed < 0) removed = removeStaleTemporaries(target, std::chrono::seconds(0)).value_or(-2);
    return SystemFileManager::sync(descriptor);
  }
};

TEST_F(FileManagerTest, StaleTemporariesGoButNeverOneThisProcessIsWriting) {
  fs::path target = folder / "store.json";
  ASSERT_TRUE(files.writeAtomically(target, std::string_view("old")));
  // The name has the shape of a temporary belonging to store.json: a dot, the file's name, sixteen
  // hex digits and .tmp. This write has finished by the time the removal runs, so nothing in the
  // process still claims the file.
  ASSERT_TRUE(files.writeAtomically(folder / ".store.json.0123456789abcdef.tmp", std::string_view("left by a kill")));
  OpeningDuringTheWrite opening;
  opening.target = target;
  // Had the removal taken the temporary in progress too, the count would be 2 and the rename would
  // find no source.
  ASSERT_TRUE(opening.writeAtomically(target, std::string_view("new")));
  EXPECT_EQ(opening.removed, 1) << "only the one left by the kill went";
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(entryCount(), 1u);
  // A store of many files names the ones that are its own.
  for (const char* name : {".a1.0123456789abcdef.tmp", ".b2.0123456789abcdef.tmp", ".a1.0123456789abcdef.tmp.x"}) {
    ASSERT_TRUE(files.writeAtomically(folder / name, std::string_view("x")));
  }
  // The predicate sees the name without its leading dot, so .a1 matches 'a'. Of the three files,
  // .b2 is turned down by the predicate and the one ending in .tmp.x is no temporary, which leaves
  // one to remove.
  auto removed = files.removeStaleTemporaries(folder, [](std::string_view name) { return name.starts_with('a'); },
                                              std::chrono::seconds(0));
  EXPECT_EQ(removed.value_or(-1), 1);
  // What stays is store.json, the .b2 temporary and the .tmp.x file.
  EXPECT_EQ(entryCount(), 3u);
}

TEST_F(FileManagerTest, NoReplaceMoveAndCopyRefuseAnExistingTargetAndLoseNothing) {
  fs::path source = folder / "a", target = folder / "b";
  ASSERT_TRUE(files.writeAtomically(source, std::string_view("A")));
  ASSERT_TRUE(files.writeAtomically(target, std::string_view("B")));

  // With no further argument, moving refuses a taken name rather than replacing it as a bare POSIX
  // rename would.
  auto moved = files.moveItem(source, target);
  ASSERT_FALSE(moved.has_value());
  EXPECT_TRUE(moved.error().isExisting());
  auto copied = files.copyItem(source, target);
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().code, EEXIST);
  EXPECT_EQ(read(source), "A");
  EXPECT_EQ(read(target), "B");

  fs::path fresh = folder / "c";
  ASSERT_TRUE(files.copyItem(source, fresh));
  EXPECT_EQ(read(fresh), "A");
  // Onto a free name both operations succeed, and they differ in the source: the copy above left
  // it in place, the move takes it away.
  ASSERT_TRUE(files.moveItem(source, folder / "d"));
  EXPECT_FALSE(files.fileExists(source));
  EXPECT_EQ(read(folder / "d"), "A");
}

TEST_F(FileManagerTest, MovingAsideNeverOverwritesAnEarlierCorruptFile) {
  fs::path store = folder / "clips.json";
  ASSERT_TRUE(files.writeAtomically(store, std::string_view("bad 1")));
  EXPECT_EQ(files.moveAside(store).value(), folder / "clips.json.corrupt");
  ASSERT_TRUE(files.writeAtomically(store, std::string_view("bad 2")));
  // The plain .corrupt name is taken by the first file, so numbering begins at 2 and the earlier
  // contents stay as they were.
  EXPECT_EQ(files.moveAside(store).value(), folder / "clips.json.corrupt.2");
  EXPECT_EQ(read(folder / "clips.json.corrupt"), "bad 1");
  EXPECT_EQ(read(folder / "clips.json.corrupt.2"), "bad 2");
  // The second move took the store away, so there is nothing left to set aside and the error says
  // so.
  EXPECT_TRUE(files.moveAside(store).error().isNotFound());
}

TEST_F(FileManagerTest, StatusListingFoldersAndRealPaths) {
  fs::path nested = folder / "one" / "two";
  ASSERT_TRUE(files.createDirectory(nested));
  ASSERT_TRUE(files.createDirectory(nested));  // an existing folder is no failure
  // Both levels were made by the one call, and the parent created on the way gets the same private
  // mode as the last folder.
  EXPECT_EQ(files.status(nested)->mode, 0700u);
  EXPECT_EQ(files.status(folder / "one")->mode, 0700u);

  ASSERT_TRUE(files.writeAtomically(nested / "file", std::string_view("12345")));
  ASSERT_EQ(::symlink((nested / "file").c_str(), (folder / "link").c_str()), 0);
  auto followed = files.status(folder / "link");
  auto link = files.linkStatus(folder / "link");
  ASSERT_TRUE(followed && link);
  EXPECT_TRUE(followed->isRegular());
  EXPECT_EQ(followed->size, 5u);
  EXPECT_TRUE(link->isSymbolicLink());
  // Both sides are resolved, because the temporary folder's own path may lead through a link, as
  // it does on macOS.
  EXPECT_EQ(files.realPath(folder / "link").value(), files.realPath(nested / "file").value());

  auto entries = files.list(folder).value();
  // A folder's entries come in no promised order, so they are sorted before being compared by
  // position.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (platform::DirectoryEntry{"link", platform::FileType::symbolicLink}));
  EXPECT_EQ(entries[1], (platform::DirectoryEntry{"one", platform::FileType::directory}));

  // Nanosecond times come through.
  timespec times[2] = {{1000, 123456789}, {2000, 987654321}};
  // utimensat takes the access time first and the modification time second, so 2000 s belongs to
  // modified and 1000 s to accessed.
  ASSERT_EQ(::utimensat(AT_FDCWD, (nested / "file").c_str(), times, 0), 0);
  auto status = files.status(nested / "file").value();
  EXPECT_EQ(status.modified, (platform::FileTime{2000, 987654321}));
  EXPECT_EQ(status.accessed, (platform::FileTime{1000, 123456789}));

  auto missing = files.status(folder / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().isNotFound());
  EXPECT_NE(missing.error().message().find("nothing"), std::string::npos);

  // The folder still holds two/file, so this also shows that removal takes the whole tree.
  ASSERT_TRUE(files.removeItem(folder / "one"));
  EXPECT_FALSE(files.fileExists(nested));
}

// The walk by handle: a folder opened within its parent, its entries with the listing's types, an
// entry's status within the open folder; a link is refused where it must not be followed.
TEST_F(FileManagerTest, FoldersWalkedByHandle) {
  ASSERT_TRUE(files.createDirectory(folder / "sub"));
  ASSERT_TRUE(files.writeAtomically(folder / "sub" / "file", std::string_view("abc")));
  ASSERT_EQ(::symlink((folder / "sub").c_str(), (folder / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  // wholePath takes the place of a parent handle when the path is not relative to an open folder.
  // The separate full path serves error messages, as the last check of this test shows.
  auto top = files.openFolder(platform::FileManager::wholePath, folder.c_str(), folder.string(), true);
  ASSERT_TRUE(top);
  platform::FolderEntries listing;
  listing.append("kept", platform::FileType::regular);  // reading appends to what is there
  ASSERT_TRUE(files.readFolder(*top, folder.string(), listing));
  std::map<std::string, platform::FileType> types;
  for (const auto& entry : listing.entries) {
    types[std::string(listing.name(entry))] = entry.type;
    // The byte after the name must be a terminator, so that the name can go straight to a C call:
    // for "sub", of length 3, it is at index 3.
    EXPECT_EQ(listing.terminatedName(entry)[entry.nameLength], '\0');
  }
  using platform::FileType;
  // The link is listed as a link and not as the folder it points to, a pipe counts as other, and
  // the entries "." and ".." do not appear.
  EXPECT_EQ(types, (std::map<std::string, FileType>{{"kept", FileType::regular},
                                                    {"link", FileType::symbolicLink},
                                                    {"pipe", FileType::other},
                                                    {"sub", FileType::directory}}));

  auto sub = files.openFolder(*top, "sub", (folder / "sub").string(), false);
  ASSERT_TRUE(sub);
  EXPECT_EQ(files.statusAt(*sub, "file", (folder / "sub" / "file").string(), false)->size, 3u);
  // The last argument decides whether a link is followed: the same name is a link with false and a
  // directory with true.
  EXPECT_TRUE(files.statusAt(*top, "link", (folder / "link").string(), false)->isSymbolicLink());
  EXPECT_TRUE(files.statusAt(*top, "link", (folder / "link").string(), true)->isDirectory());
  // Each handle that openFolder returns belongs to the caller, who must close it.
  files.close(*sub);

  auto throughLink = files.openFolder(*top, "link", (folder / "link").string(), false);
  ASSERT_FALSE(throughLink);
  EXPECT_EQ(throughLink.error().code, ENOTDIR);  // what the system says for a link it does not follow
  auto followed = files.openFolder(*top, "link", (folder / "link").string(), true);
  ASSERT_TRUE(followed);
  files.close(*followed);
  auto missing = files.statusAt(*top, "nothing", (folder / "nothing").string(), false);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().isNotFound());
  EXPECT_NE(missing.error().message().find((folder / "nothing").string()), std::string::npos);
  files.close(*top);
}

TEST_F(FileManagerTest, DefaultFileManagerCanBeReplaced) {
  platform::setDefaultFileManager(&files);
  EXPECT_EQ(&platform::defaultFileManager(), &files);
  // The default is held by address and not owned. It must be reset before the fixture destroys
  // files, or later callers would reach a dead object; null brings back a manager other than this
  // one.
  platform::setDefaultFileManager(nullptr);
  EXPECT_NE(&platform::defaultFileManager(), &files);
}

}  // namespace
