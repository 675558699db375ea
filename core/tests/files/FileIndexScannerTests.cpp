#include "core/files/FileIndexScanner.h"

#include <gtest/gtest.h>

#include "core/tests/files/FileIndexTestSupport.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

class ScannerTest : public ::testing::Test {
 protected:
  void TearDown() override { FileIndexScanner::setPackageFlag({}); }

  std::string at(const std::string& relative) const { return (root.path() / relative).string(); }
  void file(const std::string& relative) { testing::touch(root / relative); }
  void folder(const std::string& relative) { fs::create_directories(root / relative); }
  std::vector<std::string> scan(const std::vector<FileIndexRule>& rules) {
    return FileIndexScanner::scan(rules, files, root.path().string());
  }
  std::vector<std::string> under(std::initializer_list<const char*> relative) const {
    std::vector<std::string> out;
    for (const char* r : relative) out.push_back(at(r));
    return out;
  }
  FileIndexRule rule(const std::string& relative, std::int64_t levels, FileTypeCollection types = FileTypeCollection::everything,
                     std::set<std::string> skip = FileIndexRule::standardSkips()) const {
    return FileIndexRule(relative.empty() ? root.path().string() : at(relative), levels, types, std::move(skip));
  }

  testing::TemporaryFolder root;
  platform::SystemFileManager files;
};

TEST_F(ScannerTest, LevelsBoundTheDepth) {
  file("r/a");
  file("r/b/c");
  file("r/b/d/e");
  EXPECT_EQ(scan({rule("r", 0)}), under({"r/a", "r/b"}));
  EXPECT_EQ(scan({rule("r", 1)}), under({"r/a", "r/b", "r/b/c", "r/b/d"}));
  EXPECT_EQ(scan({rule("r", -1)}), under({"r/a", "r/b", "r/b/c", "r/b/d", "r/b/d/e"}));
  EXPECT_EQ(scan({rule("r", -7)}), under({"r/a", "r/b"}));

  folder("x/y/z/w");
  EXPECT_EQ(scan({rule("x", 2, FileTypeCollection::folders)}), under({"x/y", "x/y/z", "x/y/z/w"}));
  // The home rule's levels count below the root's own entries: home/x/y/z but not .../w.
  folder("h/x/y/z/w");
  EXPECT_EQ(scan({rule("h", 2, FileTypeCollection::folders)}), under({"h/x", "h/x/y", "h/x/y/z"}));
}

TEST_F(ScannerTest, KindsFilterWhatIsListedButNotWhatIsEntered) {
  file("r/Photos/p.png");
  file("r/Photos/notes.txt");
  EXPECT_EQ(scan({rule("r", -1, FileTypeCollection::images)}), under({"r/Photos/p.png"}));
}

TEST_F(ScannerTest, OrderIsSortedDepthFirstAndPathsComeOnce) {
  file("r/NB");
  file("r/aa");
  file("r/Ab/in");
  file("r/.hidden/x");
  file("r/.dot");
  file("r/node_modules/pkg/index.js");
  file("r/Node_Modules2");
  EXPECT_EQ(scan({rule("r", -1)}), under({"r/Ab", "r/Ab/in", "r/NB", "r/Node_Modules2", "r/aa"}));
  // Two rules reaching the same file emit it once, where the first rule put it.
  EXPECT_EQ(scan({rule("r/Ab", -1), rule("r", -1)}), under({"r/Ab/in", "r/Ab", "r/NB", "r/Node_Modules2", "r/aa"}));
  // The outer rule first, then one inside it and the outer one again: nothing new comes.
  EXPECT_EQ(scan({rule("r", -1), rule("r/Ab", -1), rule("r", 0)}),
            under({"r/Ab", "r/Ab/in", "r/NB", "r/Node_Modules2", "r/aa"}));
  // A sibling whose name merely starts like a root is no repeat.
  file("rr/Ab/in");
  EXPECT_EQ(scan({rule("r/Ab", -1), rule("rr", -1)}), under({"r/Ab/in", "rr/Ab", "rr/Ab/in"}));
}

TEST_F(ScannerTest, PackagesLinksAndMediaLibrariesAreNotEntered) {
  file("r/Tool.app/Contents/Info.plist");
  file("r/Foo.bar/inside");
  file("r/Notes.old/inside");
  file("r/target.txt");
  folder("r/real");
  file("r/real/deep");
  fs::create_directory_symlink(at("r/real"), at("r/linkdir"));
  fs::create_symlink(at("r/target.txt"), at("r/linkfile"));
  fs::create_symlink(at("r/missing"), at("r/dangling"));
  file("Music/Music/song.mp3");
  FileIndexScanner::setPackageFlag([this](const std::string& p) { return p == at("r/Foo.bar"); });
  EXPECT_EQ(scan({rule("r", -1)}), under({"r/Foo.bar", "r/Notes.old", "r/Notes.old/inside", "r/Tool.app", "r/linkdir",
                                          "r/linkfile", "r/real", "r/real/deep", "r/target.txt"}));
  EXPECT_EQ(scan({rule("r", -1, FileTypeCollection::folders)}),
            under({"r/Foo.bar", "r/Notes.old", "r/Tool.app", "r/linkdir", "r/real"}));
  EXPECT_EQ(scan({rule("", -1, FileTypeCollection::everything, {"r"})}), under({"Music", "Music/Music"}));
  EXPECT_TRUE(FileIndexScanner::isPackageName("X.PhotosLibrary"));
  EXPECT_FALSE(FileIndexScanner::isPackage(at("r/Notes.old")));
  EXPECT_FALSE(FileIndexScanner::isPackage(at("r/real")));
}

TEST_F(ScannerTest, ChildRootsAndUnlistableFolders) {
  file("m/AppA/Documents/a.txt");
  file("m/AppA/Other/b.txt");
  file("m/AppB/c.txt");
  file("m/.Hidden/Documents/d.txt");
  file("m/Plain");
  FileIndexRule parent = rule("m", -1);
  parent.childRoot = "Documents";
  EXPECT_EQ(FileIndexScanner::roots(parent, files), under({"m/AppA/Documents"}));
  EXPECT_EQ(scan({parent}), under({"m/AppA/Documents/a.txt"}));

  // A folder that cannot be listed yields nothing and the walk goes on with the next root.
  struct Refusing : platform::SystemFileManager {
    std::string refused;
    platform::FileResult<std::vector<platform::DirectoryEntry>> list(const fs::path& folder) override {
      if (folder == refused) return std::unexpected(platform::FileFailure{EACCES, "list", folder});
      return SystemFileManager::list(folder);
    }
  } refusing;
  refusing.refused = at("m/AppA");
  file("n/x");
  EXPECT_EQ(FileIndexScanner::scan({rule("m/AppA", -1), rule("n", -1)}, refusing, root.path().string()), under({"n/x"}));
  EXPECT_TRUE(scan({rule("does/not/exist", -1)}).empty());
}

}  // namespace
}  // namespace kivo
