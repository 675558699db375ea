/*
 * Checks which actions a result row offers, in what order, and how each action is titled and
 * described. A row is first turned into a target, such as a clip, file, application or web
 * address. The target picks the basic menu, and the facts passed beside it switch optional actions
 * on or change their wording. Since the facts are plain values, the menus can be tested without
 * running applications or real files. The later tests cover single actions, the main verb of each
 * kind of row, and the paths and addresses a target yields.
 */
#include "core/files/RowActions.h"

#include <gtest/gtest.h>

namespace {

using kivo::ActionFacts;
using kivo::ActionTarget;
using kivo::AppEntry;
using kivo::Opening;
using kivo::RowAction;
using kivo::SearchResult;
namespace RowActions = kivo::RowActions;

std::vector<std::string> titles(const std::vector<RowAction>& actions) {
  std::vector<std::string> list;
  for (const auto& action : actions) list.push_back(action.title());
  return list;
}

// Without facts every optional action is off, so the result is the bare menu for that kind of row.
std::vector<std::string> menu(const SearchResult& row, const ActionFacts& facts = {}) {
  return titles(RowActions::list(row, ActionTarget(row), facts));
}

// With no opening given, the target is worked out from the path; with one, the opening decides.
// That is why the clip below is a clip despite its application path.
SearchResult rowOf(std::string name, std::string path, std::optional<Opening> opening = std::nullopt) {
  return SearchResult::fromEntry(AppEntry(std::move(name), std::move(path), std::move(opening)));
}

TEST(RowActions, MenusFollowTheTargetAndTheFacts) {
  auto clip = rowOf("Hello", "/Kivo.app", Opening(Opening::Clip{7, "Text"}));
  ActionFacts plain;
  plain.hasPlainText = true;
  EXPECT_EQ(menu(clip, plain), (std::vector<std::string>{"Paste", "Paste as Plain Text", "Copy", "Delete"}));
  EXPECT_EQ(menu(clip), (std::vector<std::string>{"Paste", "Copy", "Delete"}));
  auto clipActions = RowActions::list(clip, ActionTarget(clip), plain);
  // Positions 2 and 3 hold only for the menu with "Paste as Plain Text", which pushes Copy and
  // Delete down by one.
  EXPECT_EQ(clipActions[2].detail(), "Ctrl+Enter");
  EXPECT_EQ(clipActions[3].detail(), "Ctrl+Backspace");

  EXPECT_EQ(menu(rowOf("grinning face", "emoji:😀", Opening(Opening::Emoji{"😀"}))),
            (std::vector<std::string>{"Insert", "Copy"}));
  EXPECT_EQ(menu(rowOf("alpha.test", "https://alpha.test", Opening::web("https://alpha.test"))),
            (std::vector<std::string>{"Open", "Open With…", "Copy URL"}));

  auto file = rowOf("notes.txt", "/Users/a/notes.txt");
  ActionFacts everything;
  everything.terminal = kivo::Terminal::ghostty;
  everything.hasEditors = true;
  everything.canRank = true;
  // The full menu for a file, with every fact it uses switched on. The order is part of the
  // contract, and the positions used further down rely on it.
  EXPECT_EQ(menu(file, everything),
            (std::vector<std::string>{"Open", "Open With…", "Open in Terminal", "Open in Editor…", "Show in Folder",
                                      "Copy Path", "Move to…", "Copy to…", "Rename…", "Rank Higher", "Rank Lower",
                                      "Move to Trash"}));
  // The row is now marked higher, so the action for that direction turns into a reset in the same
  // place, while the opposite direction stays available.
  everything.ranking = kivo::ManualRanking::Direction::higher;
  auto marked = RowActions::list(file, ActionTarget(file), everything);
  EXPECT_EQ(marked[9].title(), "Reset Ranking");
  EXPECT_EQ(marked[10].title(), "Rank Lower");
  // hasEditors is set but no editor is listed, so the action carries no particular editor.
  EXPECT_EQ(std::get<RowAction::OpenInEditor>(marked[3].value), RowAction::OpenInEditor{std::nullopt});  // no terminal editor
  ActionFacts noTerminal = everything;
  // Dropping the terminal removes both actions, although hasEditors is still true: here the editor
  // action depends on a terminal as well.
  noTerminal.terminal.reset();
  auto withoutTerminal = menu(file, noTerminal);
  EXPECT_EQ(std::count(withoutTerminal.begin(), withoutTerminal.end(), "Open in Terminal"), 0);
  EXPECT_EQ(std::count(withoutTerminal.begin(), withoutTerminal.end(), "Open in Editor…"), 0);

  auto app = rowOf("Mail", "/System/Applications/Mail.app");
  ActionFacts running;
  running.canQuit = RowActions::canQuit("/System/Applications/Mail.app", "/Applications/Kivo.app");
  // An application gets no file operations such as move, rename or trash, and Quit appears only
  // because canQuit is true.
  EXPECT_EQ(menu(app, running), (std::vector<std::string>{"Open", "Show in Folder", "Copy Path", "Quit"}));
  // The desktop's apps are desktop entries: their rows act on the app, with everything on.
  auto entry = rowOf("Fyrlogo", "/usr/share/applications/fyrlogo.desktop");
  EXPECT_TRUE(ActionTarget(entry).is<ActionTarget::Application>());
  ActionFacts appFacts = everything;
  // The terminal and editor facts remain set from before, and the expected menu shows that an
  // application ignores them.
  appFacts.canQuit = true;
  // Clears the mark set earlier; otherwise one of the two ranking lines would read "Reset
  // Ranking".
  appFacts.ranking.reset();
  EXPECT_EQ(menu(entry, appFacts), (std::vector<std::string>{"Open", "Show in Folder", "Copy Path", "Quit",
                                                               "Rank Higher", "Rank Lower"}));
  // Finder may not be quit, and neither may the application given as the second argument. Both
  // paths are written with extra steps or a trailing slash, so they have to be normalised before
  // they are compared.
  EXPECT_FALSE(RowActions::canQuit("/System/Library/CoreServices/../CoreServices/Finder.app", "/Applications/Kivo.app"));
  EXPECT_FALSE(RowActions::canQuit("/Applications/./Kivo.app/", "/Applications/Kivo.app"));

  auto several = rowOf("2 files", "/a", Opening(Opening::Files{{"/a/x", "/a/y"}}));
  EXPECT_EQ(menu(several), (std::vector<std::string>{"Open", "Show in Folder", "Copy Path"}));
  // Several paths are copied one per line, with no newline after the last.
  EXPECT_EQ(ActionTarget(several).copiedText(RowAction{RowAction::CopyPath{}}), "/a/x\n/a/y");

  // A notice carries an application's path but only informs, so it must offer nothing to do.
  EXPECT_TRUE(menu(SearchResult::notice("Loading…", "/Kivo.app")).empty());
}

TEST(RowAction, TitlesSymbolsAndFlags) {
  EXPECT_EQ((RowAction{RowAction::Destination{"/", kivo::FileTransfer::Kind::move}}).title(), "/");
  EXPECT_EQ((RowAction{RowAction::OpenWithApplication{"/Applications/Mail.app", true}}).title(), "Mail");
  // Only the ".app" extension is dropped from the title; a plain program shows its file name.
  EXPECT_EQ((RowAction{RowAction::OpenWithApplication{"/usr/bin/vim", false}}).title(), "vim");
  EXPECT_EQ((RowAction{RowAction::OpenWithApplication{"/Applications/Mail.app", true}}).detail(), "Default");
  EXPECT_EQ((RowAction{RowAction::OpenInTerminal{kivo::Terminal::wezTerm}}).detail(), "WezTerm");
  // A rank action without a direction is the reset.
  EXPECT_EQ((RowAction{RowAction::Rank{std::nullopt}}).symbolName(), "arrow.uturn.backward.circle");
  EXPECT_EQ((RowAction{RowAction::Destination{"/x", kivo::FileTransfer::Kind::copy}}).symbolName(), std::nullopt);
  EXPECT_TRUE((RowAction{RowAction::Rename{}}).keepsPanelOpen());
  EXPECT_FALSE((RowAction{RowAction::Quit{}}).keepsPanelOpen());
  EXPECT_TRUE((RowAction{RowAction::CopyEmoji{}}).countsAsLaunch());
  // Copying an emoji counts as a launch and copying a clip does not, so the two copy actions
  // cannot share one rule.
  EXPECT_FALSE((RowAction{RowAction::CopyClip{}}).countsAsLaunch());

  using Verb = RowAction::Verb;
  EXPECT_EQ(RowActions::primaryVerb(Opening(Opening::Calculation{"2", "1+1"})), Verb::copy);
  // The verb depends on the state inside the opening, not just on its kind: a pause row stops
  // something, and a focus row whose preset is gone leads to settings.
  EXPECT_EQ(RowActions::primaryVerb(Opening(Opening::NightLight{kivo::NightLightRow::pause()})), Verb::stop);
  EXPECT_EQ(RowActions::primaryVerb(Opening(Opening::FocusSession{{}, kivo::FocusSessionTarget::presetGone()})),
            Verb::openSettings);
  // A notice has no main verb, so callers must handle an absent value.
  EXPECT_EQ(RowActions::primaryVerb(Opening::action(RowAction::notice())), std::nullopt);
  EXPECT_EQ(RowActions::primaryVerb(Opening::path("/x")), Verb::open);
}

TEST(ActionTarget, PathsUrlsAndBrowsers) {
  ActionTarget file(rowOf("a b", "/tmp/a b"));
  // The space is percent-encoded while the slashes stay as separators.
  EXPECT_EQ(file.url(), "file:///tmp/a%20b");
  ActionTarget web(rowOf("x", "https://x.test", Opening::web("https://x.test")));
  EXPECT_EQ(web.path(), std::nullopt);
  EXPECT_EQ(web.browserPath(std::nullopt), std::nullopt);
  // The given browser is returned although nothing exists at that path, so the disk is not
  // consulted. Without one there is no answer, and a file target gives none in either case.
  EXPECT_EQ(web.browserPath(std::string("/nonexistent/Browser.app")), "/nonexistent/Browser.app");
  EXPECT_EQ(web.copiedText(RowAction{RowAction::CopyURL{}}), "https://x.test");
  EXPECT_EQ(file.browserPath(std::string("/x")), std::nullopt);
  // One installed editor already makes hasEditors true, so the function for applications must stay
  // uncalled. It reports a failure if it runs.
  ActionFacts lazy(false, false, std::nullopt, {kivo::InstalledEditor{}}, [] {
    ADD_FAILURE() << "the application test must not run when terminal editors exist";
    return false;
  }, {}, std::nullopt, false);
  EXPECT_TRUE(lazy.hasEditors);
}

}  // namespace
