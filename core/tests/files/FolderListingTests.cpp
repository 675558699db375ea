/*
 * Checks how the contents of a folder become result rows, and which single notice row takes their
 * place while a read is pending, after it failed or when the folder is empty. A listing can start
 * without entries and be filled once. A stack keeps listings together with the state to hand back
 * on pop, and passes a finished read to its top listing only if the path matches. The last test
 * covers a small bounded cache of yes or no answers by path.
 */
#include "core/files/FolderListing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kivo::AppEntry;
using kivo::FolderAnswers;
using kivo::FolderListing;
using kivo::FolderStack;

std::vector<AppEntry> files(const std::string& folder, std::initializer_list<const char*> names) {
  std::vector<AppEntry> entries;
  for (const char* name : names) entries.push_back(AppEntry::forFile(folder + "/" + name, {}));
  return entries;
}

std::vector<std::string> titles(const std::vector<kivo::SearchResult>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.entry.name);
  return names;
}

TEST(FolderListing, NoticesStandInForMissingContent) {
  EXPECT_EQ(titles(FolderListing::loading("/x", true, false).results("", "/Kivo.app")),
            std::vector<std::string>{"Loading…"});
  // An absent list means the read failed; the empty list below means it succeeded and found
  // nothing. The two must stay distinct to get different notices.
  EXPECT_EQ(titles(FolderListing("/x", std::nullopt, true, false).results("", "/Kivo.app")),
            std::vector<std::string>{"Can’t Open Folder"});
  auto empty = FolderListing("/x", std::vector<AppEntry>{}, true, false);
  auto rows = empty.results("", "/Kivo.app");
  ASSERT_EQ(titles(rows), std::vector<std::string>{"Empty Folder"});
  EXPECT_TRUE(rows[0].entry.opens.isNotice());
  // A notice has no file of its own, so its row carries the path given as the second argument.
  EXPECT_EQ(rows[0].entry.path, "/Kivo.app");
  EXPECT_EQ(empty.subtitle, std::nullopt);
}

TEST(FolderListing, FiltersEntriesAndCarriesTheFolderLine) {
  const char* previousHome = std::getenv("HOME");
  // Copied at once, because a later setenv may overwrite the storage that getenv points to.
  std::string saved = previousHome ? previousHome : "";
  ::setenv("HOME", "/Users/a", 1);
  // HOME has to be "/Users/a" while the listing is built, since the folder line is shortened to
  // "~/Docs" at that moment. It is put back before the checks, so a failing ASSERT cannot leave it
  // changed.
  FolderListing listing("/Users/a/Docs", files("/Users/a/Docs", {"notes.txt", "plan.pdf", "photo.png"}), true, true);
  ::setenv("HOME", saved.c_str(), 1);
  ASSERT_TRUE(listing.subtitle);
  EXPECT_EQ(listing.subtitle->text, "~/Docs");
  EXPECT_EQ(listing.title(), "Docs");
  EXPECT_EQ(FolderListing("/", std::nullopt, false, false).title(), "/");

  auto all = listing.results("", "/k");
  EXPECT_EQ(titles(all), (std::vector<std::string>{"notes.txt", "plan.pdf", "photo.png"}));
  EXPECT_EQ(all[0].subtitle, listing.subtitle);
  EXPECT_EQ(titles(listing.results("plan", "/k")), std::vector<std::string>{"plan.pdf"});
  EXPECT_TRUE(listing.results("zzz", "/k").empty());    // all filtered away: no notice either
  EXPECT_TRUE(listing.results("   ", "/k").empty());    // spaces are a query that folds to nothing
  EXPECT_EQ(titles(listing.results(".png", "/k")), std::vector<std::string>{"photo.png"});

  std::vector<AppEntry> many;
  for (int i = 0; i < 80; ++i) many.push_back(AppEntry::forFile("/d/f" + std::to_string(i), {}));
  // 80 entries go in and 50 rows come out: the results are capped.
  EXPECT_EQ(FolderListing("/d", many, false, false).results("", "/k").size(), 50u);
}

TEST(FolderListing, FillsOnceAndTheStackDropsLateReads) {
  auto listing = FolderListing::loading("/Users/a/Docs", false, false);
  EXPECT_TRUE(listing.fill(files("/Users/a/Docs", {"a"})));
  // The second fill is refused and leaves the first entries in place, so a repeated read cannot
  // replace rows already shown.
  EXPECT_FALSE(listing.fill(files("/Users/a/Docs", {"b", "c"})));
  EXPECT_EQ(titles(listing.results("", "/k")), std::vector<std::string>{"a"});

  FolderStack stack;
  EXPECT_FALSE(stack.pop());
  FolderStack::Return below{"do", 2, 0, std::nullopt};
  stack.push(FolderListing::loading("/Users/a/Docs", false, false), below);
  // Paths are compared exactly, case included. A read that does not belong to the top listing is
  // dropped and the listing stays open for the right one.
  EXPECT_FALSE(stack.fillTop("/users/a/docs", files("/Users/a/Docs", {"a"})));
  EXPECT_TRUE(stack.fillTop("/Users/a/Docs", files("/Users/a/Docs", {"a"})));
  EXPECT_EQ(stack.depth(), 1u);
  EXPECT_EQ(stack.pop(), below);
  EXPECT_EQ(stack.depth(), 0u);
  EXPECT_EQ(stack.top(), nullptr);
  EXPECT_EQ(FolderListing::containingFolder("/a/b.txt", false), "/a");
  // With true the path is itself a folder and comes back unchanged; with false its last component
  // is removed.
  EXPECT_EQ(FolderListing::containingFolder("/a/b", true), "/a/b");
}

TEST(FolderAnswers, ClearsWhenItWouldGrowPastFifty) {
  FolderAnswers answers;
  for (int i = 0; i < 50; ++i) answers.remember(true, "/p" + std::to_string(i));
  // "/p7" is already known, so this overwrites its answer without growing the cache, and nothing
  // is cleared at 50.
  answers.remember(false, "/p7");
  EXPECT_EQ(answers.answers.size(), 50u);
  EXPECT_EQ(answers.answer("/p7"), false);
  // A 51st path empties the whole cache before it is stored, which leaves 1 answer. A forgotten
  // path then gives no value, which is not the same as false.
  answers.remember(true, "/new");
  EXPECT_EQ(answers.answers.size(), 1u);
  EXPECT_EQ(answers.answer("/p1"), std::nullopt);
}

}  // namespace
