/*
 * Takes files through the launcher's row actions, from the folder picker to rename and open,
 * against real files on disk. A test opens the actions of one row, chooses an action by its title,
 * then reads the outcome from the panel's rows, the log and the disk. Effects that arrive later
 * are awaited with waitFor before they are checked. Refusals and failures both show as a single
 * row, so the row count tells them from a folder listing.
 */
#include <cerrno>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "platform/foundation/FileManager.h"

namespace kivo {
namespace {

using testing::choose;
using testing::fileRow;
using testing::ModesLauncher;
using testing::slurp;
namespace fs = std::filesystem;
using Mode = LauncherController::Mode;

// A file manager whose renames fail as a read-only volume makes them fail.
struct ReadOnlyRenames final : platform::SystemFileManager {
  // The failure carries EROFS and the destination path; the failed-move test finds that errno
  // again in the log line.
  platform::FileResult<void> rename(const fs::path&, const fs::path& to, bool) override {
    return std::unexpected(platform::FileFailure{EROFS, "rename", to});
  }
  // Clears the default before this object is gone, or later file work would go through a dangling
  // pointer. Installing it is left to the test.
  ~ReadOnlyRenames() override { platform::setDefaultFileManager(nullptr); }
};

struct Picker : ModesLauncher {
  // Member initializers run after the base is built and before the constructor body, so the report
  // is on disk before the launcher is shown. The older report in Archive sets up the name clash.
  std::string report = file("Documents/report.txt", "the report");
  Picker() {
    file("Archive/report.txt", "an older report");
    file("Projects/Kivo/notes.txt");
    file("loose.txt");
    controller->toggleLauncher();
  }
  // Chooses one action of an item, then waits until the picker has more than one row. A failed
  // ASSERT leaves just this helper, so the calling test runs on.
  void open(const char* action, const std::string& item) {
    controller->openActions(fileRow(item));
    choose(*this, action);
    ASSERT_TRUE(waitFor([&] { return rowNames().size() > 1; })) << "the home folder's folders";
  }
};

TEST(LauncherTransferTests, ThePickerListsFoldersWalksInAndBackAndRefusesWhatCannotBe) {
  Picker p;
  p.open("Move to\u2026", p.report);
  // Folders only, each a destination of the picker's kind.
  auto names = p.rowNames();
  EXPECT_EQ(std::find(names.begin(), names.end(), "loose.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Projects"), names.end());
  // Right arrow walks into a folder; Left arrow comes back to the same row.
  p.selectRow("Projects");
  EXPECT_TRUE(p.command("moveRight:"));
  // The walk into a folder shows its rows later, hence the wait. Kivo is there because Projects
  // holds Kivo/notes.txt.
  ASSERT_TRUE(p.waitFor([&] {
    auto shown = p.rowNames();
    return std::find(shown.begin(), shown.end(), "Kivo") != shown.end();
  }));
  EXPECT_EQ(p.controller->actionPanel()->list.destination()->currentPath(), (p.home / "Projects").string());
  EXPECT_TRUE(p.command("moveLeft:"));
  EXPECT_EQ(p.controller->content().results().selectedResult()->entry.name, "Projects");
  // False means the command was not taken, which leaves the key to the text field.
  EXPECT_FALSE(p.command("moveLeft:")) << "at the start folder the caret moves";

  struct Refused {
    const char* folder;
    std::string text;
  };
  // Refusals keep the panel and show why; the next keystroke shows the rows again.
  for (const Refused& r : std::vector<Refused>{
           {"Documents", "\u201creport.txt\u201d is already in \u201cDocuments\u201d"},
           {"Archive", "\u201cArchive\u201d already has an item named \u201creport.txt\u201d"}}) {
    // Calls transfer directly, so each refusal is tried without walking the picker to that folder.
    p.controller->transfer(p.report, (p.home / r.folder).string(), FileTransfer::Kind::move);
    EXPECT_EQ(p.rowNames(), std::vector<std::string>{r.text}) << r.folder;
    EXPECT_EQ(p.controller->mode(), Mode::actions);
    // Setting the empty text again still counts as a keystroke and brings the folder rows back.
    p.type("");
    EXPECT_GT(p.rowNames().size(), 1u) << "the refusal went with the keystroke";
  }
  EXPECT_EQ(slurp(p.home / "Archive" / "report.txt"), "an older report") << "nothing was overwritten";
  EXPECT_EQ(slurp(p.report), "the report");
  // A folder into itself, of the picker's kind.
  p.controller->transfer((p.home / "Projects").string(), (p.home / "Projects" / "Kivo").string(),
                         FileTransfer::Kind::move);
  EXPECT_EQ(p.rowNames(), std::vector<std::string>{"Can\u2019t move \u201cProjects\u201d into itself"});
}

TEST(LauncherTransferTests, AChosenFolderTakesTheFileAndTheLauncherCloses) {
  Picker p;
  p.open("Move to\u2026", p.report);
  choose(p, "Projects");
  // Closing starts with the choice itself; the file may arrive later, so the disk is checked after
  // a wait.
  EXPECT_TRUE(p.controller->isClosing());
  ASSERT_TRUE(p.waitFor([&] { return fs::exists(p.home / "Projects" / "report.txt"); }));
  EXPECT_FALSE(fs::exists(p.report));
  EXPECT_EQ(slurp(p.home / "Projects" / "report.txt"), "the report");
  // The text stops before the apostrophe and so matches the start of a "Couldn’t move" line; none
  // may be logged.
  EXPECT_EQ(p.logged("Couldn"), 0);
}

TEST(LauncherTransferTests, AFailedMoveReopensTheLauncherWithOneRowNamingIt) {
  Picker p;
  ReadOnlyRenames files;
  platform::setDefaultFileManager(&files);
  p.open("Move to\u2026", p.report);
  choose(p, "Projects");
  // The picker had more than one row, so a shown panel with exactly one row can't be the old list.
  ASSERT_TRUE(p.waitFor([&] { return p.controller->isPanelShown() && p.rowNames().size() == 1; }));
  EXPECT_EQ(p.rowNames(), std::vector<std::string>{"Couldn\u2019t move \u201creport.txt\u201d"});
  auto row = p.controller->content().results().selectedResult();
  ASSERT_TRUE(row && row->subtitle);
  EXPECT_NE(row->subtitle->text.find("Read-only"), std::string::npos) << row->subtitle->text;
  // 30 is the value of EROFS on Linux, passed on from the failing rename. The count of 1 also
  // rules out a second report of the same failure.
  EXPECT_EQ(p.logged("Couldn\u2019t move \u201creport.txt\u201d: file 30"), 1);
  // Choosing the failure row does nothing.
  p.controller->runSelection();
  EXPECT_TRUE(p.controller->isPanelShown());
  EXPECT_TRUE(fs::exists(p.report));
}

TEST(LauncherTransferTests, RenameSelectsTheStemChecksTheNameAndRenames) {
  Picker p;
  p.controller->openActions(fileRow(p.report));
  choose(p, "Rename\u2026");
  EXPECT_EQ(p.controller->field().stringValue(), "report.txt");
  auto* editor = p.controller->field().currentEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedRange().location, 0u);
  // "report" is six characters, so typing replaces the stem and keeps ".txt".
  EXPECT_EQ(editor->selectedRange().length, 6u) << "the name up to its extension";
  struct Case {
    const char* name;
    std::string shown;
  };
  // An empty name and the unchanged name get the same prompt. "a/b:c" holds both forbidden
  // characters, and the slash is the one reported. The valid name must stay last, because the
  // selection run after the loop acts on it.
  for (const Case& c : std::vector<Case>{{"", "Type a new name"},
                                         {"report.txt", "Type a new name"},
                                         {"a/b:c", "A name can\u2019t contain \u201c/\u201d"},
                                         {"a:b", "A name can\u2019t contain \u201c:\u201d"},
                                         {"summary.txt", "Rename to \u201csummary.txt\u201d"}}) {
    p.type(c.name);
    EXPECT_EQ(p.rowNames(), std::vector<std::string>{c.shown}) << c.name << " field " << p.controller->field().stringValue();
  }
  p.controller->runSelection();
  EXPECT_TRUE(p.controller->isClosing());
  ASSERT_TRUE(p.waitFor([&] { return fs::exists(p.home / "Documents" / "summary.txt"); }));
  EXPECT_FALSE(fs::exists(p.report));
}

TEST(LauncherTransferTests, AFolderNameWithADotIsSelectedWhole) {
  ModesLauncher l;
  l.file("v1.2 drafts/a.txt");
  l.controller->toggleLauncher();
  l.controller->openActions(fileRow((l.home / "v1.2 drafts").string()));
  choose(l, "Rename\u2026");
  auto* editor = l.controller->field().currentEditor();
  ASSERT_NE(editor, nullptr);
  // All 11 characters are selected. Treating ".2 drafts" as an extension would select just "v1",
  // two characters.
  EXPECT_EQ(editor->selectedRange().length, std::string("v1.2 drafts").size());
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// A file whose name is not UTF-8 is found by the index under a path that spells those bytes
// as U+FFFD, which names no file. Opening it, or acting on it, tells the person its name cannot
// be read, in one row like any other failure, and asks the workspace for nothing.
TEST(LauncherTransferTests, AHitWhoseNameDoesNotReadSaysSoInsteadOfFailingSilently) {
  Picker p;
  const std::string real = (p.home / "Documents/needlebad\xff\xfe.txt").string();
  std::ofstream(real) << "unreadable name";
  // EF BF BD is U+FFFD in UTF-8, one for each of the two bad bytes, so this path differs from the
  // real one.
  const std::string hit = (p.home / "Documents/needlebad\xEF\xBF\xBD\xEF\xBF\xBD.txt").string();
  const std::string row = "The name of \u201cneedlebad\uFFFD\uFFFD.txt\u201d can\u2019t be read";
  for (const char* action : {"Open", "Move to Trash", "Show in Folder"}) {
    p.controller->openActions(fileRow(hit));
    choose(p, action);
    ASSERT_TRUE(p.waitFor([&] { return p.controller->isPanelShown() && p.rowNames().size() == 1; })) << action;
    EXPECT_EQ(p.rowNames(), std::vector<std::string>{row}) << action;
    auto shown = p.controller->content().results().selectedResult();
    ASSERT_TRUE(shown && shown->subtitle);
    EXPECT_NE(shown->subtitle->text.find("valid UTF-8"), std::string::npos);
  }
  // One log line for each of the three actions; the request lists below must stay empty because
  // each action stops before reaching the workspace.
  EXPECT_EQ(p.logged(row + ": file name not UTF-8"), 3);
  EXPECT_TRUE(p.workspace.openRequests().empty());
  EXPECT_TRUE(p.workspace.recycleRequests().empty());
  EXPECT_TRUE(p.workspace.revealRequests().empty());
  EXPECT_TRUE(fs::exists(real));
  // A name that holds U+FFFD itself is a name like any other, and opens.
  const std::string plain = (p.home / "Documents/odd\xEF\xBF\xBDname.txt").string();
  std::ofstream(plain) << "a real name";
  p.controller->openActions(fileRow(plain));
  choose(p, "Open");
  EXPECT_EQ(p.logged("odd\uFFFDname.txt\u201d can\u2019t be read"), 0);
}

}  // namespace
}  // namespace kivo
