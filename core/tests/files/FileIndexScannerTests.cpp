#include "core/files/FileIndexScanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>

#include "core/tests/files/FileIndexTestSupport.h"
#include "platform/foundation/TextServices.h"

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
    return FileIndexScanner::scan(rules, files, root.path().string()).strings();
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
    platform::FileResult<int> openFolder(int parent, const char* name, std::string_view path, bool follow) override {
      if (path == refused) return std::unexpected(platform::FileFailure{EACCES, "open", path});
      return SystemFileManager::openFolder(parent, name, path, follow);
    }
  } refusing;
  refusing.refused = at("m/AppA");
  file("n/x");
  EXPECT_EQ(FileIndexScanner::scan({rule("m/AppA", -1), rule("n", -1)}, refusing, root.path().string()).strings(),
            under({"n/x"}));
  EXPECT_TRUE(scan({rule("does/not/exist", -1)}).empty());
}

// The walk as plainly as it can be read: every folder listed by its whole path, every entry's
// status asked by its whole path (lstat, then stat for a link), a set of the paths emitted.
struct PlainScan {
  const std::string home;
  std::set<std::string> emitted{};
  std::vector<std::string> out{};

  void walk(const FileIndexRule& rule, const std::string& folder, std::int64_t levels) {
    std::error_code error;
    std::vector<std::string> names;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    if (error) return;
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      std::string x = platform::TextServices::nfc(a), y = platform::TextServices::nfc(b);
      return x != y ? x < y : a < b;
    });
    for (const std::string& name : names) {
      if (name.starts_with(".") || rule.skips(name)) continue;
      const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
      struct stat own{}, target{};
      if (::lstat(path.c_str(), &own) != 0) continue;
      const bool link = S_ISLNK(own.st_mode);
      if (link && ::stat(path.c_str(), &target) != 0) continue;
      const bool directory = S_ISDIR(link ? target.st_mode : own.st_mode);
      if (rule.accepts(name, directory) && emitted.insert(path).second) out.push_back(path);
      const bool enters = levels == -1 || levels >= 1;
      if (directory && !link && enters && !FileIndexScanner::isPackage(path) && path != home + "/Music/Music" &&
          path != home + "/Movies/TV") {
        walk(rule, path, levels == -1 ? -1 : levels - 1);
      }
    }
  }
  std::vector<std::string> scan(const std::vector<FileIndexRule>& rules, platform::FileManager& files) {
    for (const FileIndexRule& rule : rules) {
      for (const std::string& root : FileIndexScanner::roots(rule, files)) walk(rule, root, rule.subfolderLevels);
    }
    return out;
  }
};

// The handle walk (folders opened within their parent, entry types from the listing, names kept
// under folders) gives exactly the plain walk's list over a tree with every kind of entry: links
// of each sort and loops, a pipe (whose type asks for a status call), names that sort only after
// normalisation, skipped names in other cases, and a chain of folders deeper than the walk keeps open.
TEST_F(ScannerTest, HandleWalkGivesThePlainWalksList) {
  file("r/NB");
  file("r/aa");
  file("r/Ab/in.png");
  file("r/\xC3\xA9" "a");  // é composed
  file("r/e\xCC\x81" "b");  // é decomposed: sorts with the composed one after normalisation
  file("r/\xC3\x89mile/x.txt");
  file("r/NODE_MODULES/skipped");
  file("r/.hidden/x");
  file("r/Tool.app/Contents/Info.plist");
  file("Music/Music/song.mp3");
  ASSERT_EQ(::mkfifo(at("r/pipe").c_str(), 0600), 0);
  fs::create_directory_symlink(at("r/Ab"), at("r/toAb"));
  fs::create_directory_symlink(root.path(), at("r/Ab/up"));  // a link to an ancestor is no loop for the walk
  fs::create_symlink(at("r/NB"), at("r/toNB"));
  fs::create_symlink(at("r/gone"), at("r/dangling"));
  fs::create_symlink(at("r/loopB"), at("r/loopA"));
  fs::create_symlink(at("r/loopA"), at("r/loopB"));
  std::string deep = "r/deep";
  for (int i = 0; i < 110; ++i) deep += i % 10 == 0 ? "/D" + std::to_string(i) : "/d";
  file(deep + "/bottom.png");
  fs::create_symlink(at("r/NB"), at(deep + "/link"));
  ASSERT_EQ(::mkfifo(at(deep + "/pipe").c_str(), 0600), 0);

  const std::vector<std::vector<FileIndexRule>> ruleSets = {
      {rule("r", -1)},
      {rule("r", -1, FileTypeCollection::folders)},
      {rule("r", -1, FileTypeCollection::images)},
      {rule("r", 2)},
      {rule("r/Ab", -1), rule("r", -1), rule("r/deep", 3)},
      {rule("", -1, FileTypeCollection::everything, {"r"})},
      {rule("", 1, FileTypeCollection::everything, {})},
  };
  for (const auto& rules : ruleSets) {
    PlainScan plain{root.path().string()};
    std::vector<std::string> expected = plain.scan(rules, files);
    EXPECT_EQ(scan(rules), expected) << "rules from " << rules.front().folder;
    EXPECT_FALSE(expected.empty());
  }
}

// A file manager whose folder steps a test can make fail or use to change the disk mid-walk.
struct ChangingFileManager : platform::SystemFileManager {
  std::function<void(std::string_view)> whileReading;
  std::string failingRead, failingStatus;
  platform::FileResult<void> readFolder(int folder, std::string_view path, platform::FolderEntries& into) override {
    if (path == failingRead) return std::unexpected(platform::FileFailure{EIO, "getdents64", path});
    auto read = SystemFileManager::readFolder(folder, path, into);
    if (whileReading) whileReading(path);
    return read;
  }
  platform::FileResult<platform::FileStatus> statusAt(int folder, const char* name, std::string_view path,
                                                      bool follow) override {
    if (path == failingStatus) return std::unexpected(platform::FileFailure{EACCES, "stat", path});
    return SystemFileManager::statusAt(folder, name, path, follow);
  }
};

TEST_F(ScannerTest, FoldersThatFailOrChangeMidWalkAreLeftOutAndTheWalkGoesOn) {
  file("r/a/x");
  file("r/b/y");
  file("r/c/z");
  file("r/d/w");
  file("r/e/v");
  file("r/target.txt");
  fs::create_symlink(at("r/target.txt"), at("r/f"));
  ChangingFileManager changing;
  changing.failingRead = at("r/d");
  changing.failingStatus = at("r/f");
  // While r/a is read, r/b goes away and r/c is replaced by a link to r/a: both were listed as
  // folders, so both are still emitted, but neither is entered: the link is not walked through.
  changing.whileReading = [&](std::string_view path) {
    if (path != at("r/a")) return;
    fs::remove_all(at("r/b"));
    fs::remove_all(at("r/c"));
    fs::create_directory_symlink(at("r/a"), at("r/c"));
  };
  EXPECT_EQ(FileIndexScanner::scan({rule("r", -1)}, changing, root.path().string()).strings(),
            under({"r/a", "r/a/x", "r/b", "r/c", "r/d", "r/e", "r/e/v", "r/target.txt"}));
}

TEST(ScannedPathsTests, PathsComeBackWholeAcrossFoldersAndRoots) {
  ScannedPaths list;
  auto slash = list.addRoot("/");
  list.append(slash, "etc");
  auto usr = list.addFolder(slash, "usr");
  auto lib = list.addFolder(usr, "lib");
  list.append(lib, "libc.so");
  list.append(usr, "bin");  // back up one folder
  auto home = list.addRoot("/home/u");
  const ScannedPaths::Mark mark = list.mark();
  auto docs = list.addFolder(home, "Docs");
  list.append(docs, "a.txt");
  list.append(docs, "b.txt");
  list.append(lib, "late");  // a folder of an earlier root again
  list.append(home, "c");
  const std::vector<std::string> expected = {"/etc",          "/usr/lib/libc.so", "/usr/bin",    "/home/u/Docs/a.txt",
                                             "/home/u/Docs/b.txt", "/usr/lib/late",    "/home/u/c"};
  EXPECT_EQ(list.strings(), expected);
  std::uint64_t total = 0;
  for (const std::string& p : expected) total += p.size();
  EXPECT_EQ(list.textSize(), total);
  std::vector<std::string> fromMark;
  for (auto it = list.from(mark), end = list.end(); it != end; ++it) fromMark.emplace_back(*it);
  EXPECT_EQ(fromMark, std::vector<std::string>(expected.begin() + 3, expected.end()));
}

}  // namespace
}  // namespace kivo
