/*
 * Covers choosing the target folder of a move or copy, first from a start list and then inside
 * entered folders. Listings are handed in through fillStart and fillTop, which refuse entries made
 * for the other kind of transfer. From that state and the typed text, rows produces a loading
 * notice, a refusal, folders or index hits. goBack clears a refusal and, inside a folder, leaves
 * it and answers the place to return to.
 */
#include "core/files/DestinationPicker.h"

#include <gtest/gtest.h>

#include "core/files/FolderReader.h"

namespace {

using kivo::AppEntry;
using kivo::DestinationPicker;
using kivo::FileTransfer;

// The openings come from the given picker and so carry its kind, move or copy. Passing one
// picker's entries to another is how the tests provoke a refused fill.
std::vector<AppEntry> folders(const DestinationPicker& picker, const std::string& base, int count,
                              const std::string& prefix = "Folder") {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return kivo::FolderReader::entries(base, names,
                                     [&](const std::string& path) { return picker.destinationOpening(path); });
}

std::vector<std::string> titles(const std::vector<kivo::SearchResult>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.entry.name);
  return out;
}

TEST(DestinationPicker, InsideAFolderTheHereRowLeadsAtMostFortyNineFolders) {
  DestinationPicker picker(FileTransfer::Kind::move, "/home/u", false, false);
  picker.enterFolder("/home/u/A", {});
  EXPECT_EQ(titles(picker.rows("", "/Kivo.app")), std::vector<std::string>{"Loading…"});
  ASSERT_TRUE(picker.fillTop(folders(picker, "/home/u/A", 3), "/home/u/A"));
  auto rows = picker.rows("", "/Kivo.app");
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"Move Here", "Folder0", "Folder1", "Folder2"}));
  EXPECT_EQ(rows[0].entry.opens,
            kivo::Opening::action(kivo::RowAction{kivo::RowAction::Destination{"/home/u/A", FileTransfer::Kind::move}}));
  EXPECT_EQ(picker.currentPath(), "/home/u/A");

  picker.enterFolder("/home/u/A/Empty", {});
  // An empty folder is still a valid target, so the here row stands alone instead of an empty
  // notice.
  ASSERT_TRUE(picker.fillTop(std::vector<AppEntry>{}, "/home/u/A/Empty"));
  EXPECT_EQ(titles(picker.rows("", "/Kivo.app")), std::vector<std::string>{"Move Here"});

  DestinationPicker copy(FileTransfer::Kind::copy, "/home/u", false, false);
  copy.enterFolder("/home/u/Big", {});
  // Of the 80 folders 49 are shown, which together with the here row makes 50.
  ASSERT_TRUE(copy.fillTop(folders(copy, "/home/u/Big", 80), "/home/u/Big"));
  rows = copy.rows("", "/Kivo.app");
  EXPECT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[0].entry.name, "Copy Here");
  // The here row stays at index 0 while filtering, so the best match is at index 1, ahead of
  // Folder70 to Folder79.
  EXPECT_EQ(copy.rows("Folder7", "/Kivo.app").at(1).entry.name, "Folder7");
  // A read for the other kind is refused.
  copy.enterFolder("/home/u/Other", {});
  EXPECT_FALSE(copy.fillTop(folders(picker, "/home/u/Other", 2), "/home/u/Other"));
  copy.enterFolder("/home/u/Gone", {});
  // A missing listing means that the folder could not be read. It is accepted as the answer,
  // unlike an empty listing it leaves no here row.
  EXPECT_TRUE(copy.fillTop(std::nullopt, "/home/u/Gone"));
  EXPECT_EQ(titles(copy.rows("", "/Kivo.app")), std::vector<std::string>{"Can’t Open Folder"});
}

TEST(DestinationPicker, StartFolderFiltersOrShowsIndexHits) {
  DestinationPicker picker(FileTransfer::Kind::move, "/home/u", true, true);
  // The refused copy entries leave the picker waiting, so the next fill succeeds. Once filled, the
  // start list takes no second listing.
  EXPECT_FALSE(picker.fillStart(folders(DestinationPicker(FileTransfer::Kind::copy, "/", false, false), "/home/u", 2)));
  ASSERT_TRUE(picker.fillStart(folders(picker, "/home/u", 3, "Doc")));
  EXPECT_FALSE(picker.fillStart(folders(picker, "/home/u", 3)));
  EXPECT_EQ(picker.start.subtitle, kivo::Subtitle::path("/home/u"));

  EXPECT_FALSE(picker.needsSearch(""));
  EXPECT_TRUE(picker.needsSearch("proj"));
  std::vector<kivo::FileIndexHit> hits;
  // 60 hits with falling scores, enough to exceed the limit of 50 rows.
  for (int i = 0; i < 60; ++i) hits.push_back({"/srv/p/proj" + std::to_string(i), "proj" + std::to_string(i), 90 - i, {0, 1}});
  // The hits are stored together with their query: "proj" is now answered, while "proje" still
  // needs a search of its own.
  picker.destinationRows("proj", hits);
  EXPECT_FALSE(picker.needsSearch("proj"));
  EXPECT_TRUE(picker.needsSearch("proje"));
  auto rows = picker.rows("proj", "/Kivo.app");
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[0].entry.name, "proj0");
  // Score and matched positions are passed on from the hit, and the subtitle is its parent folder.
  // The entry needs no haystack, since it is not matched again here.
  EXPECT_EQ(rows[0].score, 90);
  EXPECT_EQ(rows[0].matched, (std::vector<int>{0, 1}));
  EXPECT_EQ(rows[0].subtitle, kivo::Subtitle::path("/srv/p"));
  EXPECT_TRUE(rows[0].entry.haystack.empty());
  // The previous hits stay while a newer search runs; an emptied field lists the folders again.
  EXPECT_EQ(picker.rows("proje", "/Kivo.app").size(), 50u);
  EXPECT_EQ(titles(picker.rows("", "/Kivo.app")), (std::vector<std::string>{"Doc0", "Doc1", "Doc2"}));

  // Inside a folder typed text asks for no index search, even with a picker that searches from its
  // start list.
  picker.enterFolder("/home/u/Doc0", {"do", 1, 0, std::nullopt});
  EXPECT_FALSE(picker.needsSearch("new"));

  // With both flags off the stored hits are ignored, and the text filters the start folders.
  DestinationPicker plain(FileTransfer::Kind::move, "/home/u", false, false);
  ASSERT_TRUE(plain.fillStart(folders(plain, "/home/u", 3, "Doc")));
  plain.destinationRows("x", hits);
  EXPECT_EQ(titles(plain.rows("Doc1", "/Kivo.app")), std::vector<std::string>{"Doc1"});
}

TEST(DestinationPicker, ARefusalReplacesTheRowsUntilClearedOrLeft) {
  DestinationPicker picker(FileTransfer::Kind::move, "/home/u", false, false);
  ASSERT_TRUE(picker.fillStart(folders(picker, "/home/u", 2)));
  picker.refusal = FileTransfer::Refusal{FileTransfer::AlreadyThere{"x.txt", "u"}};
  auto rows = picker.rows("", "/Kivo.app");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].entry.name, "“x.txt” is already in “u”");
  EXPECT_TRUE(rows[0].entry.opens.isNotice());
  // There is no folder to leave at the start, so nothing is answered, but the refusal is cleared
  // and the two folders return.
  EXPECT_EQ(picker.goBack(), std::nullopt);
  EXPECT_EQ(picker.refusal, std::nullopt);
  EXPECT_EQ(picker.rows("", "/Kivo.app").size(), 2u);

  kivo::FolderStack::Return below{"Fo", 1, 0, std::nullopt};
  picker.enterFolder("/home/u/Folder1", below);
  picker.refusal = FileTransfer::Refusal{FileTransfer::IntoItself{"x"}};
  // One step back both clears the refusal and leaves the folder, answering the place that was
  // saved on entering.
  EXPECT_EQ(picker.goBack(), below);
  EXPECT_EQ(picker.refusal, std::nullopt);
  EXPECT_EQ(picker.currentPath(), std::nullopt);
}

}  // namespace
