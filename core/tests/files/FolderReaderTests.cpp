/*
 * Checks how folder names are read from disk, ordered and filtered, and how they become entries
 * that can be opened. The tests with a fixture build real files, folders and links under a
 * temporary root, because links and packages are judged by what is on disk. An absent result means
 * the folder could not be read, while an empty one means it had nothing to show. The last test
 * replaces the package test with a recording function, to prove which ancestors are asked and
 * which come from the cache.
 */
#include "core/files/FolderReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;
namespace FolderReader = kivo::FolderReader;

// Gives each test a fresh root, so names left by one test cannot change the counts or order seen
// by another.
class FolderReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = platform::defaultFileManager().makeTemporaryDirectory("folder-reader");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with an empty
    // root.
    ASSERT_TRUE(made);
    root = made->string();
  }
  void TearDown() override { (void)platform::defaultFileManager().removeItem(root); }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when the helper returns.
  void touch(const std::string& relative) { std::ofstream(root + "/" + relative) << "x"; }
  void folder(const std::string& relative) { fs::create_directories(root + "/" + relative); }
  std::string root;
};

TEST_F(FolderReaderTest, ReadsVisibleNamesInTheFileViewersOrder) {
  for (const char* name : {"file10", "File2", "file1", ".hidden"}) touch(name);
  // Case is ignored and digits compare as numbers. Plain byte order would give File2, file1,
  // file10.
  EXPECT_EQ(FolderReader::read(root, false), (std::vector<std::string>{"file1", "File2", "file10"}));
}

TEST_F(FolderReaderTest, HiddenOnlyIsEmptyAndAMissingFolderIsAbsent) {
  touch(".a");
  touch(".b");
  auto names = FolderReader::read(root, false);
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
  EXPECT_EQ(FolderReader::read(root + "/missing", false), std::nullopt);
  EXPECT_EQ(FolderReader::load(root + "/missing"), std::nullopt);
  touch("plain");
  // A path that is a plain file counts as unreadable, the same as a missing one.
  EXPECT_EQ(FolderReader::read(root + "/plain", false), std::nullopt);
}

TEST_F(FolderReaderTest, FoldersOnlyKeepsFoldersAndLinksToFoldersButNoPackages) {
  folder("Docs");
  folder("Mail.app");
  touch("notes.txt");
  fs::create_directory_symlink(root + "/Docs", root + "/LinkToDocs");
  fs::create_symlink(root + "/notes.txt", root + "/LinkToFile");
  fs::create_directory_symlink(root + "/Mail.app", root + "/LinkToPackage");
  fs::create_directory_symlink(root + "/gone", root + "/Dangling");
  // Links are judged by their target: the one to Docs stays, while those to a file, a package or
  // nothing are dropped.
  EXPECT_EQ(FolderReader::read(root, true), (std::vector<std::string>{"Docs", "LinkToDocs"}));
  // Without the filter all 7 names appear: two folders, one file and four links, the dangling one
  // included.
  EXPECT_EQ(FolderReader::read(root, false)->size(), 7u);
}

TEST_F(FolderReaderTest, LoadMakesPathEntriesAndEntriesUseTheMaker) {
  touch("notes.txt");
  touch("b.txt");
  auto loaded = FolderReader::load(root);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 2u);
  // Index 1, because "b.txt" sorts ahead of "notes.txt".
  const kivo::AppEntry& notes = (*loaded)[1];
  EXPECT_EQ(notes.name, "notes.txt");
  EXPECT_EQ(notes.path, root + "/notes.txt");
  EXPECT_EQ(notes.opens, kivo::Opening::path(root + "/notes.txt"));
  // Loading does not fill in the modification date; the entry keeps this placeholder.
  EXPECT_EQ(notes.modified, platform::Dates::distantPast);
  EXPECT_TRUE(notes.aliases.empty());
  EXPECT_EQ(notes.iconType, std::nullopt);

  // The maker may decline by returning nothing, and the entry then opens its own path, as "b" does
  // here.
  auto made = FolderReader::entries("/base", {"a", "b"}, [](const std::string& path) -> std::optional<kivo::Opening> {
    if (path == "/base/a") return kivo::Opening::web("x");
    return std::nullopt;
  });
  EXPECT_EQ(made[0].opens, kivo::Opening::web("x"));
  EXPECT_EQ(made[1].opens, kivo::Opening::path("/base/b"));
  // The name comes first and the folder second; joining to the root must not double the slash.
  EXPECT_EQ(FolderReader::join("c", "/"), "/c");
  EXPECT_EQ(FolderReader::join("c", "/a"), "/a/c");
}

TEST_F(FolderReaderTest, RealPathResolvesStepsAndKeepsMissingComponentsAsTyped) {
  folder("b/c");
  // "a" was never created, yet "a/.." still cancels out, so steps are resolved even through a
  // missing component.
  EXPECT_EQ(FolderReader::realPath(root + "/a/../b/./c"), root + "/b/c");
  // Stepping above the root stays at the root, and an empty path is treated as the root too.
  EXPECT_EQ(FolderReader::realPath("/.."), "/");
  EXPECT_EQ(FolderReader::realPath(""), "/");
  EXPECT_EQ(FolderReader::realPath(root + "//b/Missing"), root + "/b/Missing");
  touch("b/c/x");
  auto loaded = FolderReader::loadRealPath(root + "/b/../b/c/.");
  ASSERT_TRUE(loaded);
  // Entries are built on the resolved folder, not on the path as it was passed in.
  EXPECT_EQ(loaded->at(0).path, root + "/b/c/x");
}

TEST_F(FolderReaderTest, BrowsableFoldersAndPackages) {
  folder("Docs");
  folder("Tool.app");
  touch("file");
  fs::create_directory_symlink(root + "/Docs", root + "/link");
  EXPECT_TRUE(FolderReader::isBrowsableFolder(root + "/Docs"));
  EXPECT_TRUE(FolderReader::isBrowsableFolder(root + "/link"));
  EXPECT_FALSE(FolderReader::isBrowsableFolder(root + "/Tool.app"));
  EXPECT_FALSE(FolderReader::isBrowsableFolder(root + "/file"));
  EXPECT_FALSE(FolderReader::isBrowsableFolder(root + "/missing"));
  EXPECT_TRUE(FolderReader::isPackage(root + "/Tool.app"));
  EXPECT_FALSE(FolderReader::isPackage(root + "/Docs"));
  // The extension alone is not enough: a package has to exist on disk.
  EXPECT_FALSE(FolderReader::isPackage(root + "/Missing.app"));
}

TEST(FolderReader, InsideBundleAsksThePackageTestOncePerAncestor) {
  std::vector<std::string> asked;
  auto test = [&](const std::string& path) {
    asked.push_back(path);
    return path == "/Users/a/Thing.bundle";
  };
  FolderReader::BundleCache cache;
  EXPECT_TRUE(FolderReader::isInsideBundle("/Applications/Mail.app", cache, test));
  // The name ".app" settles it, so the costlier package test is not called.
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(FolderReader::isInsideBundle("/Applications/Mail.app/Contents/Resources", cache, test));
  // The walk starts at the parent, not at the path itself: Contents is asked, then Mail.app is
  // known by its name and ends the walk.
  EXPECT_EQ(asked, std::vector<std::string>{"/Applications/Mail.app/Contents"});
  asked.clear();
  EXPECT_FALSE(FolderReader::isInsideBundle("/Users", cache, test));
  // The only ancestor of "/Users" is the root, which is not asked about.
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(FolderReader::isInsideBundle("/Users/a/Thing.bundle/x/y", cache, test));
  // Ancestors are asked from the nearest upward, and the walk stops at the first that is a
  // package.
  EXPECT_EQ(asked, (std::vector<std::string>{"/Users/a/Thing.bundle/x", "/Users/a/Thing.bundle"}));
  asked.clear();
  // A second path in the same tree is answered from the cache.
  EXPECT_TRUE(FolderReader::isInsideBundle("/Users/a/Thing.bundle/x/z", cache, test));
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(FolderReader::isInsideBundle("/Users/a/b/c", cache, test));
  // No ancestor is a package, so each is asked up to "/Users". "/Users/a" was not cached, since
  // the earlier walk stopped below it.
  EXPECT_EQ(asked, (std::vector<std::string>{"/Users/a/b", "/Users/a", "/Users"}));
  // The recording function says no to this path, so the answer must come from the ".dSYM" name.
  EXPECT_TRUE(FolderReader::isInsideBundle("/x/Y.dSYM/z", cache, test));
}

}  // namespace
