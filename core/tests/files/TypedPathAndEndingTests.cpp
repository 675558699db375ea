/*
 * Checks two readers of typed search text: one splits a path into a folder and a filter for its
 * entries, the other takes a file ending off the front and tests names against it. Both give an
 * empty optional for text that isn't theirs, so the cases mix accepted and refused input.
 */
#include <gtest/gtest.h>

#include "core/files/FileEnding.h"
#include "core/files/TypedPath.h"

namespace kivo {
namespace {

TEST(TypedPath, ReadsFolderAndFilter) {
  struct Case {
    const char* text;
    std::optional<TypedPath> want;
  };
  // The last slash divides folder from filter. Leading spaces are dropped but trailing ones stay
  // in the filter, and a text must start with a slash or the home mark to count as a path.
  const std::vector<Case> cases = {
      {"~", TypedPath{"/Users/a", ""}},
      {"~/", TypedPath{"/Users/a", ""}},
      {"~/Doc", TypedPath{"/Users/a", "Doc"}},
      {"~/Documents/re", TypedPath{"/Users/a/Documents", "re"}},
      {"/", TypedPath{"/", ""}},
      {"//usr", TypedPath{"/", "usr"}},
      {"/usr//", TypedPath{"/usr", ""}},
      {"  /etc/ho", TypedPath{"/etc", "ho"}},
      {"/etc/ho ", TypedPath{"/etc", "ho "}},
      {"~user/x", std::nullopt},
      {"etc/hosts", std::nullopt},
      {"./x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TypedPath::parse(c.text, "/Users/a"), c.want) << c.text;
}

TEST(FileEnding, ParsesALeadingEndingWord) {
  auto e = FileEnding::parse(".PDF  invoice 2024 ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ending, ".pdf");
  EXPECT_EQ(e->folded, (std::vector<std::string>{".", "p", "d", "f"}));
  EXPECT_EQ(e->rest, "invoice 2024");
  auto alone = FileEnding::parse("  .pdf");
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->rest, "");
  for (const char* none : {".", "invoice .pdf", ".tar.gz", ".x+y", ".my-file", "", "pdf"}) {
    EXPECT_FALSE(FileEnding::parse(none)) << none;
  }
  auto accented = FileEnding::parse(".Ñ2");
  ASSERT_TRUE(accented);
  EXPECT_EQ(accented->ending, ".n2");
}

TEST(FileEnding, MatchesNamesEndingWithIt) {
  auto jpg = FileEnding::parse(".jpg").value();
  EXPECT_TRUE(jpg.matches("Photo.JPG"));
  EXPECT_TRUE(jpg.matches("a.jpg"));
  // Something must stand before the ending, so a bare ".jpg" doesn't match.
  EXPECT_FALSE(jpg.matches(".jpg"));
  EXPECT_FALSE(jpg.matches("jpg"));
  std::vector<std::string> e = {".", "e"};
  EXPECT_TRUE(FileEnding::matches("café.É", e));
  EXPECT_TRUE(FileEnding::isASCII(std::vector<std::string>{".", "m", "d", "\r\n"}));
  EXPECT_FALSE(FileEnding::isASCII(std::vector<std::string>{".", "ñ"}));
}

}  // namespace
}  // namespace kivo
