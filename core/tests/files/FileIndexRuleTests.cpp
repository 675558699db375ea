/*
 * Checks FileIndexRule as a value: which names it accepts, whether its folder may be watched,
 * which rules a home gets by default, and how a rule survives its property-list form. Most cases
 * build a rule from literal paths and compare the answer, with a level count of -1 meaning no
 * limit. One test writes a user-dirs.dirs file into a temporary home, because the default folders
 * are read from it. Stored data that makes no sense must fall back or be dropped, not fail.
 */
#include "core/files/FileIndexRule.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace kivo {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

TEST(FileIndexRule, AcceptsByKindAndSkipsByName) {
  FileIndexRule images("/h/Pictures", -1, FileTypeCollection::images, FileIndexRule::standardSkips());
  EXPECT_TRUE(images.accepts("Photo.JPG", false));
  EXPECT_FALSE(images.accepts("notes.txt", false));
  // Refusing a folder here only keeps it out of the list; a scan for images still enters it and
  // finds the pictures inside.
  EXPECT_FALSE(images.accepts("Photos", true));
  FileIndexRule docs("/h/D", -1, FileTypeCollection::documents, FileIndexRule::standardSkips());
  EXPECT_FALSE(docs.accepts("Notes", true));
  EXPECT_FALSE(docs.accepts("Book.pages", true));  // a package folder is never tested by extension
  FileIndexRule all("/h/D", -1, FileTypeCollection::everything, FileIndexRule::standardSkips());
  EXPECT_TRUE(all.accepts("Notes", true));
  EXPECT_TRUE(all.accepts("Makefile", false));
  FileIndexRule folders("/h", 2, FileTypeCollection::folders, {});
  EXPECT_FALSE(folders.accepts("a.txt", false));
  // Skipped names lose under every kind, including those that accept ordinary folders, and case
  // does not matter.
  for (FileTypeCollection c : FileTypeCollections::allCases) {
    FileIndexRule r("/h", -1, c, FileIndexRule::standardSkips());
    EXPECT_FALSE(r.accepts("node_modules", true));
    EXPECT_FALSE(r.accepts("NODE_MODULES", true));
  }
}

TEST(FileIndexRule, WatchableUnlessLevelsZeroOrLibraryOrAbove) {
  auto rule = [](const char* folder, std::int64_t levels) {
    return FileIndexRule(folder, levels, FileTypeCollection::everything, {});
  };
  const std::string home = "/Users/a";
  // The home's Library, the home itself and its ancestors are refused whatever their levels. The
  // refusal is not by prefix: a folder inside Library is watchable as long as its levels are not
  // 0.
  EXPECT_FALSE(rule("/Users/a/Library", -1).isWatchable(home));
  EXPECT_FALSE(rule("/Users/a", -1).isWatchable(home));
  EXPECT_FALSE(rule("/Users", 2).isWatchable(home));
  EXPECT_FALSE(rule("/", -1).isWatchable(home));
  EXPECT_TRUE(rule("/Users/a/Library/Mobile Documents", 1).isWatchable(home));
  EXPECT_FALSE(rule("/Users/a/Library/Mobile Documents", 0).isWatchable(home));
  EXPECT_TRUE(rule("/Users/a/Desktop", -1).isWatchable(home));
  EXPECT_FALSE(rule("/Users/a/Desktop", 0).isWatchable(home));
}

TEST(FileIndexRule, DefaultsAndForFolder) {
  std::vector<FileIndexRule> d = FileIndexRule::defaults("/Users/a");
  // The desktop's folders for files, whole, and the home's first two levels of folders; nothing
  // of a synced container or a music library.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].folder, "/Users/a/Desktop");
  EXPECT_EQ(d[1].folder, "/Users/a/Documents");
  EXPECT_EQ(d[2].folder, "/Users/a/Downloads");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i].subfolderLevels, FileIndexRule::unlimited);
    EXPECT_EQ(d[i].skip, FileIndexRule::standardSkips());
    EXPECT_FALSE(d[i].hasChildRoot());
  }
  EXPECT_EQ(d[3].folder, "/Users/a");
  EXPECT_EQ(d[3].subfolderLevels, 2);
  EXPECT_EQ(d[3].types, FileTypeCollection::folders);
  // The trailing slash is trimmed before the lookup, so this finds the default Desktop rule.
  EXPECT_EQ(FileIndexRule::forFolder("/Users/a/Desktop/", "/Users/a"), d[0]);
  // Paths compare by case: this spelling is kept as given and gets the general rule.
  FileIndexRule other = FileIndexRule::forFolder("/Users/a/desktop", "/Users/a");
  EXPECT_EQ(other, FileIndexRule("/Users/a/desktop", -1, FileTypeCollection::everything, FileIndexRule::standardSkips()));
  EXPECT_EQ(trimmingTrailingSlashes("/"), "/");
  // The root keeps one slash, so trimming never turns it into an empty path.
  EXPECT_EQ(trimmingTrailingSlashes("///"), "/");
  EXPECT_EQ(trimmingTrailingSlashes("/a//"), "/a");
}

TEST(FileIndexRule, DefaultsFollowTheDesktopsOwnFolderNames) {
  fs::path home = fs::temp_directory_path() / ("kivo-user-dirs-" + std::to_string(::getpid()));
  fs::create_directories(home / ".config");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before defaults() reads it.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by the desktop\n"
                                                      << "XDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\n"
                                                      << "XDG_DOCUMENTS_DIR=\"/srv/papers/\"\n"
                                                      << "XDG_DOWNLOAD_DIR=\"$HOME\"\n";
  auto d = FileIndexRule::defaults(home.string());
  // Stops the test here on a wrong size, since the lines below index into the vector.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].folder, (home / "Skrivebord").string());
  // An absolute path outside the home is taken as it stands, less its trailing slash.
  EXPECT_EQ(d[1].folder, "/srv/papers");
  // A purpose set to the home itself is none: the usual name stands in.
  EXPECT_EQ(d[2].folder, (home / "Downloads").string());
  fs::remove_all(home);
}

TEST(FileIndexRule, PropertyListFormRoundTripsAndTolerates) {
  FileIndexRule rule("/h/Apps/", 3, FileTypeCollection::code, {"b", "a"}, std::string("Documents"));
  PlistDictionary d = rule.dictionary();
  EXPECT_EQ(d.at("folder"), PlistValue("/h/Apps"));
  // Given as b, a but written as a, b: the skips are a sorted set, so equal rules give equal
  // lists.
  EXPECT_EQ(d.at("skip"), PlistValue(PlistArray{"a", "b"}));
  EXPECT_EQ(d.at("types"), PlistValue("code"));
  EXPECT_EQ(FileIndexRule::fromDictionary(d), rule);
  // An empty child root counts as none, so its key is left out.
  FileIndexRule plain("/h", 0, FileTypeCollection::folders, {}, std::string(""));
  EXPECT_FALSE(plain.dictionary().contains("childRoot"));

  // The second and third entries have no usable folder and are dropped. In the last, each bad
  // value falls back by itself: the unknown kind to everything, the text "2" to unlimited levels,
  // and the skip list holding a number to no skips at all, not to just "x".
  PlistArray stored = {
      PlistDictionary{{"folder", "/one/"}},
      PlistDictionary{{"subfolderLevels", 2}},
      PlistDictionary{{"folder", ""}},
      PlistDictionary{{"folder", "/three"}, {"types", "nonsense"}, {"skip", PlistArray{"x", 1}}, {"subfolderLevels", "2"}},
  };
  std::vector<FileIndexRule> read = FileSearchRules::fromPropertyList(stored);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], FileIndexRule("/one", -1, FileTypeCollection::everything, {}));
  EXPECT_EQ(read[1], FileIndexRule("/three", -1, FileTypeCollection::everything, {}));
  EXPECT_TRUE(FileSearchRules::fromPropertyList(PlistValue("x")).empty());
  // One element that is not a dictionary voids the whole array, even though the entry before it is
  // valid.
  EXPECT_TRUE(FileSearchRules::fromPropertyList(PlistArray{PlistDictionary{{"folder", "/a"}}, 3}).empty());
}

TEST(FileIndexRule, RealLevelsCountOnlyInsideTheIntegerRange) {
  // Fractions are cut off, so 2.9 gives 2. Converting NaN, an infinity or a value beyond 64 bits
  // to an integer is undefined in C++, so those must become unlimited first; -1e19 lies below the
  // lowest value, about -9.22e18.
  const std::pair<double, std::int64_t> cases[] = {
      {2.0, 2},
      {2.9, 2},
      {std::numeric_limits<double>::quiet_NaN(), FileIndexRule::unlimited},
      {std::numeric_limits<double>::infinity(), FileIndexRule::unlimited},
      {1e300, FileIndexRule::unlimited},
      {-1e19, FileIndexRule::unlimited},
  };
  for (const auto& [stored, levels] : cases) {
    auto rule = FileIndexRule::fromDictionary(PlistDictionary{{"folder", "/a"}, {"subfolderLevels", stored}});
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->subfolderLevels, levels) << stored;
  }
}

}  // namespace
}  // namespace kivo
