/*
 * Exercises the actions offered for one file as levels: the top level shows the actions, and the
 * applications, rename, editors and destination levels each take its place until popLevel returns
 * to it. popLevel answers the action that opened the level, and rowIndex finds that action's row
 * in the top list again. Levels whose content arrives later show a loading row first and accept
 * their content once. Small helpers reduce rows to titles and labels so that whole lists can be
 * compared.
 */
#include "core/files/ActionList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/search/PanelResults.h"

namespace {

using kivo::ActionList;
using kivo::AppEntry;
using kivo::RowAction;
using kivo::SearchResult;

constexpr const char* icon = "/opt/Kivo.app";

SearchResult subjectRow(const std::string& path) { return SearchResult::fromEntry(AppEntry::forFile(path, {})); }

// The order of these actions matters to the tests: Open With sits at index 1 and Open in Editor at
// index 2, which the rowIndex checks expect.
ActionList makeList(const std::vector<kivo::InstalledEditor>& editors = {}) {
  return ActionList(subjectRow("/home/u/report.txt"),
                    {RowAction{RowAction::Primary{}}, RowAction{RowAction::OpenWith{}},
                     RowAction{RowAction::OpenInEditor{kivo::Terminal::kitty}}, RowAction{RowAction::MoveTo{}},
                     RowAction{RowAction::Rename{}}},
                    editors, icon);
}

std::vector<std::string> titles(const std::vector<SearchResult>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.entry.name);
  return out;
}

// A row without a subtitle reads as "", so a missing label can be compared like any other text.
std::string label(const SearchResult& row) { return row.subtitle ? row.subtitle->text : ""; }

// Turns days into seconds, so day(100) and day(99) lie exactly 86400 seconds apart and ages can be
// written in whole days.
platform::PlistDate day(double days) { return {days * 86400.0}; }

TEST(ActionList, TopLevelListsTheActionsWithTheirLabels) {
  ActionList list = makeList();
  auto rows = list.rows("");
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"Open", "Open With…", "Open in Editor…", "Move to…", "Rename…"}));
  EXPECT_EQ(rows[0].entry.path, icon);
  EXPECT_EQ(label(rows[2]), "kitty");
  EXPECT_EQ(label(rows[1]), "");
  EXPECT_EQ(titles(list.rows("renam")), std::vector<std::string>{"Rename…"});
  // At the top there is no level to leave, so no opening action is answered.
  EXPECT_EQ(list.popLevel(), std::nullopt);
}

TEST(ActionList, ApplicationsLevelListsTheDefaultFirstAndOnce) {
  auto name = [](const std::string& path) { return AppEntry::lastPathComponent(path); };
  // Zed is both the default and a list member, yet appears once, at the front. The others sort
  // without regard to case and with digits read as numbers: alpha2 comes before Alpha10, where a
  // plain byte comparison would put Alpha10 first.
  auto entries = ActionList::applicationEntries("/apps/Zed", {"/apps/beta", "/apps/Zed", "/apps/Alpha10", "/apps/alpha2"}, name);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "alpha2", "Alpha10", "beta"}));
  // With no default the sorting alone decides, and beta precedes Zed although 'Z' is the smaller
  // byte.
  auto plain = ActionList::applicationEntries(std::nullopt, {"/apps/Zed", "/apps/beta"}, name);
  EXPECT_EQ(plain[0].name, "beta");

  ActionList list = makeList();
  list.showApplicationsLoading();
  EXPECT_EQ(titles(list.rows("")), std::vector<std::string>{"Loading…"});
  ASSERT_TRUE(list.setApplications(entries));
  EXPECT_FALSE(list.setApplications({}));  // already loaded
  auto rows = list.rows("");
  EXPECT_EQ(label(rows[0]), "Default");
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(label(rows[i]), "");
  EXPECT_EQ(list.popLevel(), RowAction{RowAction::OpenWith{}});
  EXPECT_EQ(ActionList::rowIndex(RowAction{RowAction::OpenWith{}}, list.rows("")), 1u);
  EXPECT_FALSE(list.setApplications(entries));  // the level was left

  list.showApplicationsLoading();
  // An empty list counts as loaded: the call is accepted and a notice replaces the loading row.
  ASSERT_TRUE(list.setApplications({}));
  EXPECT_EQ(titles(list.rows("")), std::vector<std::string>{"No Applications"});
}

TEST(ActionList, RenameLevelOffersTheRowOrARefusal) {
  ActionList list = makeList();
  list.beginRename();
  EXPECT_TRUE(list.isRenaming());
  // The unchanged name and an empty field give the same hint, a slash is refused, and any other
  // name in this table becomes part of the row's title.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.txt", "Type a new name"},
      {"", "Type a new name"},
      {"a/b", "A name can’t contain “/”"},
      {"summary.txt", "Rename to “summary.txt”"},
  };
  for (const auto& [typed, shown] : cases) EXPECT_EQ(titles(list.rows(typed)), std::vector<std::string>{shown}) << typed;
  // The leading space reaches the RenameTo action as typed; the name is not trimmed on the way.
  auto row = list.rows(" summary.txt").at(0);
  EXPECT_EQ(row.entry.opens, kivo::Opening::action(RowAction{RowAction::RenameTo{" summary.txt"}}));
  EXPECT_FALSE(row.entry.opens.isNotice());
  // The refusal takes the place of the rename row that "b.txt" would otherwise get.
  list.setRenameRefusal(kivo::FileTransfer::Refusal{kivo::FileTransfer::NameTaken{"b.txt", "u"}});
  EXPECT_EQ(titles(list.rows("b.txt")), std::vector<std::string>{"“u” already has an item named “b.txt”"});
  EXPECT_EQ(list.popLevel(), RowAction{RowAction::Rename{}});
  list.setRenameRefusal(std::nullopt);  // off the level: no effect
  EXPECT_FALSE(list.isRenaming());
}

TEST(ActionList, EditorsLevelOrdersByHabitAndNotesChoices) {
  const kivo::InstalledEditor nvim{kivo::Editor::neovim, "/usr/bin/nvim"};
  const kivo::InstalledEditor hx{kivo::Editor::helix, "/usr/bin/hx"};
  ActionList list = makeList({nvim, hx});
  list.showEditorsLoading(kivo::Terminal::kitty);
  EXPECT_EQ(titles(list.rows("")), std::vector<std::string>{"Loading…"});

  const platform::PlistDate read = day(100);
  kivo::LaunchHistory history;
  // Helix has 3 launches, the last one day before the reading; Code has 100, the last at the
  // reading itself.
  history.records["/usr/bin/hx"] = {3, day(99)};
  history.records["/apps/code"] = {100, read};
  ASSERT_TRUE(list.loadEditors({{"/apps/code", "Code"}, {"/apps/zed", "Zed"}}, history, read));
  EXPECT_FALSE(list.loadEditors({}, history, read));
  // Habit decides first, so Code and then Helix lead. Neovim and Zed have no launches and follow
  // in name order.
  EXPECT_EQ(titles(list.rows("")), (std::vector<std::string>{"Code", "Helix", "Neovim", "Zed"}));

  // Index 1 is Helix by the order just checked. The reference points into the list's current
  // level, so it must not be used once that level is left.
  const AppEntry& helix = std::get<ActionList::LoadedEditors>(std::get<ActionList::EditorsLevel>(list.level).state).entries[1];
  const double weight = ActionList::habitWeight(helix, history, read);
  // Three launches give log(4)/log(13) = 0.5405, and one day of age gives 2^(-1/14) = 0.9517; the
  // product is 0.5144. The count thus grows logarithmically while age halves the weight every 14
  // days.
  EXPECT_NEAR(weight, std::log(4.0) / std::log(13.0) * std::pow(2.0, -1.0 / 14.0), 1e-9);
  EXPECT_NEAR(weight, 0.5144, 1e-4);

  // The bonus: round(8·w) capped at 8, only while a query is typed.
  auto rows = list.rows("e");
  // Ranking the same entries without history gives the base scores; subtracting them leaves just
  // the habit bonus. For Helix 8 · 0.5144 = 4.12 rounds to 4, Code reaches the cap of 8, and
  // Neovim without launches gets 0.
  std::map<std::string, std::int64_t> bonus;
  auto plain = kivo::PanelResults::rankList("e", std::get<ActionList::LoadedEditors>(
                                                     std::get<ActionList::EditorsLevel>(list.level).state).entries);
  for (const auto& row : rows) bonus[row.entry.name] = row.score;
  for (const auto& row : plain) bonus[row.entry.name] -= row.score;
  EXPECT_EQ(bonus["Helix"], 4);
  EXPECT_EQ(bonus["Code"], 8);
  EXPECT_EQ(bonus["Neovim"], 0);
  // The bonus can change the order of the matches, so the rows must be sorted by the final score.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].score, rows[i].score);

  // The answer is the updated history: Helix goes from 3 launches to 4, and the first choice of
  // Zed below starts its count at 1. An action that opens no editor answers nothing.
  auto noted = list.noteEditorChoice(RowAction{RowAction::Editor{hx, kivo::Terminal::kitty}}, day(101));
  ASSERT_TRUE(noted);
  EXPECT_EQ(noted->records.at("/usr/bin/hx").count, 4);
  EXPECT_EQ(list.noteEditorChoice(RowAction{RowAction::OpenWithApplication{"/apps/zed", false}}, read)
                ->records.at("/apps/zed").count, 1);
  EXPECT_EQ(list.noteEditorChoice(RowAction{RowAction::Rename{}}, read), std::nullopt);

  auto opener = list.popLevel();
  EXPECT_EQ(opener, RowAction{RowAction::OpenInEditor{kivo::Terminal::kitty}});
  EXPECT_EQ(ActionList::rowIndex(*opener, list.rows("")), 2u);
  // An action that is not among the rows falls back to the first row.
  EXPECT_EQ(ActionList::rowIndex(RowAction{RowAction::CopyTo{}}, list.rows("")), 0u);
  // The same choice that was counted before is ignored now, because the editors level has been
  // left.
  EXPECT_EQ(list.noteEditorChoice(RowAction{RowAction::Editor{hx, kivo::Terminal::kitty}}, read), std::nullopt);

  // Without a terminal only the applications are offered.
  list.showEditorsLoading(std::nullopt);
  ASSERT_TRUE(list.loadEditors({{"/apps/zed", "Zed"}}, {}, read));
  EXPECT_EQ(titles(list.rows("")), std::vector<std::string>{"Zed"});
}

TEST(ActionList, DestinationLevelUpdatesACopyAndPopsToItsKind) {
  ActionList list = makeList();
  // With no destination level open the answer is false, even though the callback would return
  // true.
  EXPECT_FALSE(list.updateDestination([](kivo::DestinationPicker&) { return true; }));
  list.showDestination(kivo::DestinationPicker(kivo::FileTransfer::Kind::copy, "/home/u", false, false));
  EXPECT_EQ(titles(list.rows("")), std::vector<std::string>{"Loading…"});
  // The callback works on a copy that is kept only when it returns true. Here it enters /x and
  // then returns false, so the picker in the list still has no current path.
  EXPECT_FALSE(list.updateDestination([](kivo::DestinationPicker& picker) {
    picker.enterFolder("/x", {});
    return false;
  }));
  EXPECT_EQ(list.destination()->currentPath(), std::nullopt);
  EXPECT_TRUE(list.updateDestination([](kivo::DestinationPicker& picker) { return picker.fillStart(std::vector<AppEntry>{}); }));
  EXPECT_EQ(titles(list.rows("")), std::vector<std::string>{"Empty Folder"});
  // The picker was made for copying, so leaving it answers CopyTo rather than MoveTo.
  EXPECT_EQ(list.popLevel(), RowAction{RowAction::CopyTo{}});
  EXPECT_EQ(ActionList::transferAction(kivo::FileTransfer::Kind::move), RowAction{RowAction::MoveTo{}});
}

TEST(ActionList, FindRowFallsBackToTheClampedOldPosition) {
  auto rows = std::vector<SearchResult>{subjectRow("/a"), subjectRow("/b"), subjectRow("/c")};
  // A row that still exists is found wherever it is now, whatever the old position. For a vanished
  // row the old position is kept but clamped: 7 in a list of three becomes 2, and an empty list
  // gives 0.
  EXPECT_EQ(ActionList::findRow(subjectRow("/b"), rows, 0), 1u);
  EXPECT_EQ(ActionList::findRow(subjectRow("/gone"), rows, 1), 1u);
  EXPECT_EQ(ActionList::findRow(subjectRow("/gone"), rows, 7), 2u);
  EXPECT_EQ(ActionList::findRow(subjectRow("/gone"), {}, 4), 0u);
}

}  // namespace
