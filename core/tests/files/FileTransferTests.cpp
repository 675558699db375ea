/*
 * Checks the rules that decide whether an item may be moved, copied or renamed, and the text shown
 * when it may not. A check returns an optional refusal: absence means the action may go ahead, and
 * the wording is made afterwards from the refusal and the kind of transfer. Most tests pass small
 * functions in place of the disk, so the outcome depends only on the paths written in the test.
 * The last test passes the functions that ask the real disk and works in a temporary folder.
 */
#include "core/files/FileTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/foundation/FileManager.h"

namespace {

using kivo::FileTransfer;
using Kind = kivo::FileTransfer::Kind;

// An accepted check becomes "", so a table can hold one expected text per row and use the empty
// text for "allowed".
std::string message(const std::optional<FileTransfer::Refusal>& refusal, Kind kind) {
  return refusal ? refusal->message(kind) : "";
}

TEST(FileTransfer, ChecksMovesAndCopiesAgainstAFixedDisk) {
  // "/Users/b" is left out on purpose of the set, yet the last row below copies into it and is
  // accepted: the check does not ask that the target folder exists, only whether the new path is
  // taken.
  const std::set<std::string> onDisk = {"/Users/a/x.txt", "/NAME", "/Users/a/Docs"};
  auto exists = [&](const std::string& path) { return onDisk.contains(path); };
  // One link: /Users/a/Link points at /Users/a/Docs.
  auto resolve = [](const std::string& path) {
    // 13 is the length of "/Users/a/Link", so "/Users/a/Link/Sub" becomes "/Users/a/Docs" +
    // "/Sub".
    if (path.starts_with("/Users/a/Link")) return "/Users/a/Docs" + path.substr(13);
    return path;
  };
  struct Case {
    Kind kind;
    std::string item, folder, expected;
  };
  // Docs2 is allowed although its path begins with the text of Docs, so containment must be judged
  // by whole components. Extra slashes and "." steps must not hide it either. For an item's own
  // folder the kind picks the refusal: a move says it is already there, a copy reports the name as
  // taken.
  const std::vector<Case> cases = {
      {Kind::move, "/Users/a/Docs", "/Users/a/Docs/Old", "Can’t move “Docs” into itself"},
      {Kind::copy, "/Users/a/Docs", "/Users/a/Docs", "Can’t copy “Docs” into itself"},
      {Kind::move, "/Users/a/Docs/", "/Users/a/./Docs//Old/", "Can’t move “Docs” into itself"},
      {Kind::move, "/Users/a/Docs", "/Users/a/Docs2", ""},
      {Kind::move, "/Users/a/x.txt", "/Users/a", "“x.txt” is already in “a”"},
      {Kind::copy, "/Users/a/x.txt", "/Users/a", "“a” already has an item named “x.txt”"},
      {Kind::move, "/Users/b/NAME", "/", "“/” already has an item named “NAME”"},
      {Kind::move, "/Users/a/Docs", "/Users/a/Link/Sub", "Can’t move “Docs” into itself"},
      {Kind::copy, "/Users/a/Docs", "/Users/b", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message(FileTransfer::check(c.kind, c.item, c.folder, exists, resolve), c.kind), c.expected)
        << c.item << " -> " << c.folder;
  }
  EXPECT_EQ(FileTransfer::destinationPath("/Users/a/x.txt", "/Users/b"), "/Users/b/x.txt");
  // The root already ends in a slash, so joining must not produce "//x.txt".
  EXPECT_EQ(FileTransfer::destinationPath("/Users/a/x.txt", "/"), "/x.txt");
  EXPECT_EQ(FileTransfer::folderName("/"), "/");
  EXPECT_EQ(FileTransfer::folderName("/Users/a"), "a");
  EXPECT_EQ(FileTransfer::title(Kind::move), "Move Here");
  EXPECT_EQ(FileTransfer::title(Kind::copy), "Copy Here");
}

TEST(FileTransfer, ChecksNewNames) {
  // "a:b/c" holds both forbidden characters and shows that the slash is reported first. The
  // unchanged name gets the same prompt as an empty one, while a change of case alone is a new
  // name. Spaces are not trimmed, so a name made of them passes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Type a new name"},
      {"a/b", "A name can’t contain “/”"},
      {"a:b/c", "A name can’t contain “/”"},
      {"a:b", "A name can’t contain “:”"},
      {"report.txt", "Type a new name"},
      {"Report.txt", ""},
      {"   ", ""},
  };
  // The kind only satisfies the helper here; none of these texts mentions moving or copying.
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(message(FileTransfer::checkName(name, "report.txt"), Kind::move), expected) << name;
  }
}

TEST(FileTransfer, RenameAllowsTheSameItemUnderAnotherSpelling) {
  // Answers as a disk that ignores case would: the item is report.txt, yet "Report.txt" is
  // reported as present. Only sameItem can tell that this hit is the item itself and not a second
  // file in the way.
  auto exists = [](const std::string& path) { return path == "/Users/a/Report.txt" || path == "/Users/a/b.txt"; };
  auto sameItem = [](const std::string& path) { return path == "/Users/a/Report.txt"; };
  EXPECT_EQ(FileTransfer::checkRename("/Users/a/report.txt", "Report.txt", exists, sameItem), std::nullopt);
  EXPECT_EQ(message(FileTransfer::checkRename("/Users/a/report.txt", "b.txt", exists, sameItem), Kind::move),
            "“a” already has an item named “b.txt”");
  // With everything present and nothing the same item, the rename is refused, and the root is
  // named "/" in the text.
  EXPECT_EQ(message(FileTransfer::checkRename("/b.txt", "b.txt2", [](auto&) { return true; },
                                              [](auto&) { return false; }),
                    Kind::move),
            "“/” already has an item named “b.txt2”");
  // The name rules apply inside checkRename too, so a caller need not run checkName first.
  EXPECT_EQ(FileTransfer::checkRename("/Users/a/report.txt", "", exists, sameItem),
            FileTransfer::Refusal{FileTransfer::EmptyName{}});
  EXPECT_EQ(FileTransfer::renamedPath("/Users/a/report.txt", "c.txt"), "/Users/a/c.txt");
  EXPECT_EQ(FileTransfer::renamedPath("/report.txt", "c.txt"), "/c.txt");
}

TEST(FileTransfer, StemLengthCountsUtf16UnitsBeforeTheLastDot) {
  EXPECT_EQ(FileTransfer::stemLength("report.txt", false), 6);
  // With true as the second argument the dot has no meaning and the whole name counts, all 10
  // units.
  EXPECT_EQ(FileTransfer::stemLength("report.txt", true), 10);
  // A leading dot does not begin an extension, so the full 7 units are the stem.
  EXPECT_EQ(FileTransfer::stemLength(".hidden", false), 7);
  EXPECT_EQ(FileTransfer::stemLength("a.tar.gz", false), 5);
  // The emoji lies outside the Basic Multilingual Plane and takes a surrogate pair: 2 units,
  // though it is one character and four UTF-8 bytes.
  EXPECT_EQ(FileTransfer::stemLength("😀.txt", false), 2);
  EXPECT_EQ(FileTransfer::stemLength("plain", false), 5);
}

TEST(FileTransfer, DiskAnswersSeeLinksAndSameItems) {
  namespace fs = std::filesystem;
  auto made = platform::defaultFileManager().makeTemporaryDirectory("transfer");
  ASSERT_TRUE(made);
  const std::string root = made->string();
  fs::create_directories(root + "/Docs/Old");
  std::ofstream(root + "/x.txt") << "x";
  fs::create_directory_symlink(root + "/Docs", root + "/Link");
  fs::create_hard_link(root + "/x.txt", root + "/y.txt");
  // "New" does not exist, so the resolver has to follow Link even when the end of the path is
  // missing. Only then does the target turn out to lie inside Docs.
  EXPECT_EQ(message(FileTransfer::check(Kind::move, root + "/Docs", root + "/Link/Old/New", FileTransfer::existsOnDisk,
                                        FileTransfer::resolvedOnDisk),
                    Kind::move),
            "Can’t move “Docs” into itself");
  EXPECT_TRUE(FileTransfer::existsOnDisk(root + "/Link"));
  EXPECT_FALSE(FileTransfer::existsOnDisk(root + "/missing"));
  // A hard link gives one file two names, so comparing paths could not find this match.
  EXPECT_TRUE(FileTransfer::sameItemOnDisk(root + "/x.txt", root + "/y.txt"));
  EXPECT_FALSE(FileTransfer::sameItemOnDisk(root + "/x.txt", root + "/Docs"));
  EXPECT_TRUE(kivo::FullDiskAccess::canOpen(root + "/x.txt"));
  EXPECT_FALSE(kivo::FullDiskAccess::canOpen(root + "/missing"));
  EXPECT_TRUE(kivo::FullDiskAccess::isGranted());
  (void)platform::defaultFileManager().removeItem(root);
}

}  // namespace
