/*
 * Drives the launcher's action list through ModesLauncher: a row is opened for its actions, an
 * action is chosen by name, and the test looks at the mode, the rows, the stores on disk or the
 * requests the simulated workspace took down. A row comes either from a typed query through
 * showActions() or straight from openActions(), and that difference decides whether rank actions
 * are offered. Lists that are filled in the background need waitFor() or settle() before their
 * rows can be read. The last test goes further and runs the editor's command file in a real shell.
 */
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/search/ManualRanking.h"
#include "platform/foundation/FileManager.h"

namespace kivo {
namespace {

using testing::choose;
using testing::fileRow;
using testing::ModesLauncher;
using testing::slurp;
namespace fs = std::filesystem;
using Mode = LauncherController::Mode;

TEST(LauncherActionPanelTests, OpensForARowAndLeavesExactlyAsTheListWas) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  l.type("a");
  ASSERT_GE(l.rowNames().size(), 2u);
  // The second row, not the first: a list that merely came back with its default selection would
  // fail the check on the subject below.
  l.controller->content().results().select(1);
  std::string subject = l.controller->content().results().selectedResult()->entry.path;
  EXPECT_TRUE(l.controller->showActions());
  EXPECT_EQ(l.controller->mode(), Mode::actions);
  EXPECT_EQ(l.controller->field().stringValue(), "");
  EXPECT_EQ(l.controller->content().results().footer(), ResultsView::Footer::back);
  auto names = l.rowNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Open") << "the row's own verb first";
  // A plainly typed query offers rank actions for an app.
  EXPECT_NE(std::find(names.begin(), names.end(), "Rank Higher"), names.end());
  // Typing filters the actions; Escape at the top level puts query and selection back.
  l.type("show");
  EXPECT_EQ(l.rowNames(), std::vector<std::string>{"Show in Folder"});
  l.command("cancelOperation:");
  EXPECT_EQ(l.controller->mode(), Mode::apps);
  EXPECT_FALSE(l.controller->actionPanel());
  EXPECT_EQ(l.controller->field().stringValue(), "a");
  EXPECT_EQ(l.controller->content().results().selectedResult()->entry.path, subject);
  // The actions command toggles the panel; pressed again it leaves it.
  EXPECT_TRUE(l.controller->showActions());
  // Both calls answer true, the one that opens the panel and the one that leaves it, so the mode
  // has to tell them apart.
  EXPECT_TRUE(l.controller->showActions());
  EXPECT_EQ(l.controller->mode(), Mode::apps);
  // A third Escape closes the launcher.
  l.command("cancelOperation:");
  EXPECT_TRUE(l.controller->isClosing());
}

TEST(LauncherActionPanelTests, RankMarksAndWhereTheyAreOffered) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  std::string notes = l.apps[2].path;
  // A launch from "no" makes "no" an abbreviation habit of Notes.
  l.type("no");
  l.selectRow("Notes");
  l.controller->runSelection();
  l.settle();
  // The habit must be on disk before the cases start, or its absence after "Rank Lower" would
  // prove nothing.
  ASSERT_NE(slurp(l.folder / "data" / AbbreviationHabitsStore::fileName).find("Notes"), std::string::npos);
  l.ui.advance(2);
  // The cases run in this order on one launcher, each on what the last one stored. Reset has the
  // mark of "Rank Higher" to remove, and "Rank Lower" comes last because it drops the habit the
  // other two must find kept.
  struct Case {
    const char* action;
    // Empty means that the store holds no direction for Notes.
    std::optional<ManualRanking::Direction> mark;
    bool habitKept;
  };
  // Higher keeps the habit; lower drops it and saves both stores.
  for (const Case& c : std::vector<Case>{{"Rank Higher", ManualRanking::Direction::higher, true},
                                         {"Reset Ranking", std::nullopt, true},
                                         {"Rank Lower", ManualRanking::Direction::lower, false}}) {
    l.controller->toggleLauncher();
    l.type("no");
    l.selectRow("Notes");
    l.controller->showActions();
    choose(l, c.action);
    EXPECT_EQ(l.controller->mode(), Mode::apps) << c.action << ": a rank action leaves the panel";
    EXPECT_EQ(l.controller->field().stringValue(), "no");
    l.settle();
    // A new store reads the file afresh, so the mark is checked as saved and not as the controller
    // remembers it.
    auto stored = ManualRankingStore(l.folder / "data" / ManualRankingStore::fileName).load();
    EXPECT_EQ(stored.direction(notes), c.mark) << c.action;
    bool kept = !slurp(l.folder / "data" / AbbreviationHabitsStore::fileName).empty() &&
                slurp(l.folder / "data" / AbbreviationHabitsStore::fileName).find("Notes") != std::string::npos;
    EXPECT_EQ(kept, c.habitKept) << c.action;
    // The rank action leaves the launcher open in apps mode; without this close the next round's
    // toggle would shut it instead of showing it.
    l.controller->close(LauncherController::ClosingStyle::cancel);
    l.ui.advance(1);
  }
  // The same row reached in emoji mode or through a row opened without typing offers none.
  l.controller->toggleLauncher();
  // The field is empty here: the row is handed over directly, so there is no query a rank could
  // belong to.
  l.controller->openActions(l.controller->content().results().rows().front());
  auto names = l.rowNames();
  EXPECT_EQ(std::find(names.begin(), names.end(), "Rank Higher"), names.end()) << "no typed query, no rank";
}

TEST(LauncherActionPanelTests, SubLevelsGoBackToTheRowThatOpenedThem) {
  // Declared before the launcher and captured by reference, because the script's path is known
  // only once the fixture has a folder to write it in.
  std::string editorScript;
  ModesLauncher l([&](LauncherController::Environment& env) {
    env.preferredTerminal = [] { return Terminal::terminal; };
    env.installedEditors = [&] { return std::vector<InstalledEditor>{{Editor::neovim, editorScript}}; };
    env.locateApplication = [](const std::string&) { return std::nullopt; };
  });
  editorScript = l.file("bin/nvim");
  std::string report = l.file("Documents/report.txt");
  l.file("Archive/old.txt");
  l.controller->toggleLauncher();
  l.controller->openActions(fileRow(report));
  ASSERT_EQ(l.controller->mode(), Mode::actions);
  struct Case {
    const char* opener;
    const char* backTo;
  };
  for (const Case& c : std::vector<Case>{{"Open With\u2026", "Open With\u2026"},
                                         {"Open in Editor\u2026", "Open in Editor\u2026"},
                                         {"Move to\u2026", "Move to\u2026"},
                                         {"Copy to\u2026", "Copy to\u2026"},
                                         {"Rename\u2026", "Rename\u2026"}}) {
    // Taken before the choice, so that the comparison below sees the step this one level change
    // makes.
    std::int64_t load = l.controller->actionLoad();
    choose(l, c.opener);
    EXPECT_GT(l.controller->actionLoad(), load) << c.opener << ": a level change moves the generation";
    EXPECT_FALSE(std::holds_alternative<ActionList::ActionsLevel>(l.controller->actionPanel()->list.level)) << c.opener;
    l.settle();
    // One Escape goes up one level only: from the sub-level to the actions, with the panel still
    // open.
    l.command("cancelOperation:");
    ASSERT_TRUE(l.controller->actionPanel()) << c.opener;
    EXPECT_TRUE(std::holds_alternative<ActionList::ActionsLevel>(l.controller->actionPanel()->list.level));
    auto selected = l.controller->content().results().selectedResult();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->entry.name, c.backTo) << c.opener;
    // The actions come back unfiltered, whatever the field held on the way into the sub-level.
    EXPECT_EQ(l.controller->field().stringValue(), "");
  }
}

TEST(LauncherActionPanelTests, OpenWithListsTheDefaultFirstAndOpensWithTheChosenApp) {
  ModesLauncher l;
  std::string report = l.file("Documents/report.kivorapport");
  // Notes is both the default and a candidate, and it is added after Mail. The expected rows,
  // Notes then Mail, therefore show that the default leads whatever the order of adding and that
  // it is not listed twice.
  l.workspace.setDefaultApplication("kivorapport", l.apps[2].path);
  l.workspace.addApplicationToOpen("kivorapport", l.apps[1].path);
  l.workspace.addApplicationToOpen("kivorapport", l.apps[2].path);
  l.controller->toggleLauncher();
  l.controller->openActions(fileRow(report));
  choose(l, "Open With\u2026");
  // The level switches at once with its loading row, then fills.
  EXPECT_EQ(l.rowNames(), std::vector<std::string>{"Loading\u2026"});
  ASSERT_TRUE(l.waitFor([&] { return l.rowNames().size() == 2; }));
  EXPECT_EQ(l.rowNames(), (std::vector<std::string>{"Notes", "Mail"}));
  choose(l, "Mail");
  auto requests = l.workspace.openRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].application, fs::path(l.apps[1].path));
  ASSERT_EQ(requests[0].urls.size(), 1u);
  EXPECT_EQ(requests[0].urls[0].absoluteString(), platform::URL::fileURL(report).absoluteString());
  EXPECT_TRUE(l.controller->isClosing());
  // A late list for a level left meanwhile is dropped.
  l.controller->toggleLauncher();
  l.controller->openActions(fileRow(report));
  choose(l, "Open With\u2026");
  l.command("cancelOperation:");
  // At least 20 times 5 ms of real time for the late list to arrive, with the loop drained each
  // round so that it would be delivered. The actions level must still stand afterwards.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    l.ui.loop.drain();
  }
  EXPECT_TRUE(std::holds_alternative<ActionList::ActionsLevel>(l.controller->actionPanel()->list.level));
}

// Show in Folder hands the file manager the row's own path, once.
TEST(LauncherActionPanelTests, ShowInFinderRevealsTheRowsFile) {
  ModesLauncher l;
  std::string report = l.file("Documents/report.kivorapport");
  l.controller->toggleLauncher();
  l.controller->openActions(fileRow(report));
  choose(l, "Show in Folder");
  auto reveals = l.workspace.revealRequests();
  ASSERT_EQ(reveals.size(), 1u);
  // One request holding one path.
  EXPECT_EQ(reveals[0], std::vector<fs::path>{fs::path(report)});
  EXPECT_TRUE(l.controller->isClosing());
}

// The editor's command file quotes every word: a name with quotes, blanks, $(…) and a line
// break reaches the editor as one argument and runs nothing.
TEST(LauncherActionPanelTests, TheEditorCommandFileKeepsAHostileNameOneWord) {
  std::optional<TerminalRequest> fallback;
  std::string editorScript;
  ModesLauncher l([&](LauncherController::Environment& env) {
    env.preferredTerminal = [] { return Terminal::terminal; };
    env.installedEditors = [&] { return std::vector<InstalledEditor>{{Editor::neovim, editorScript}}; };
    env.locateApplication = [](const std::string&) { return std::nullopt; };
    env.loginShell = [] { return std::string("/bin/sh"); };
    // Nothing is opened: the test keeps the command-file form of the request, which it can run
    // itself.
    env.openInTerminal = [&](const TerminalRequest&, Terminal, const std::optional<TerminalRequest>& commandFile) {
      fallback = commandFile;
    };
  });
  fs::path marker = l.folder / "marker";
  // The script changes to the file's folder, so a "touch pwned" taken from the name would leave
  // its file here.
  fs::path sentinel = l.home / "Work" / "pwned";
  // This editor writes down its working folder, its argument count and then each argument on a
  // line, which is what the last check compares.
  editorScript = l.file("bin/nvim", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$#\" \"$@\" > '" + marker.string() + "'\n");
  // The script is started as a program, so it needs the execute bit.
  fs::permissions(editorScript, fs::perms::owner_all);
  std::string name = "it's \"a\" $(touch pwned) `touch pwned`\nfile.txt";
  std::string hostile = l.file("Work/" + name);
  l.controller->toggleLauncher();
  l.controller->openActions(fileRow(hostile));
  choose(l, "Open in Editor\u2026");
  ASSERT_TRUE(l.waitFor([&] { return l.rowNames().size() == 1 && l.rowNames().front() == "Neovim"; }));
  choose(l, "Neovim");
  ASSERT_TRUE(l.waitFor([&] { return fallback.has_value(); }));
  const auto* file = std::get_if<TerminalRequest::CommandFile>(&fallback->value);
  ASSERT_NE(file, nullptr);
  fs::path script = l.folder / "command";
  // The unnamed stream closes at the end of the statement, so the whole text is on disk before the
  // shell reads it.
  std::ofstream(script) << file->text;
  // std::system returns when the shell has ended, so the checks below need no waiting.
  int status = std::system(("/bin/sh '" + script.string() + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(sentinel)) << "nothing of the name ran";
  EXPECT_FALSE(fs::exists(script)) << "the command file deletes itself";
  std::string recorded = slurp(marker);
  // A count of 1 shows that the name was not split at its blanks or its line break. That break
  // makes the record four lines long.
  EXPECT_EQ(recorded, (l.home / "Work").string() + "\n1\n" + hostile + "\n");
}

}  // namespace
}  // namespace kivo
