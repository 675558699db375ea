#include <algorithm>
#include <cctype>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/files/FolderBrowsing.h"

namespace kivo {
namespace {

using testing::ModesLauncher;
namespace fs = std::filesystem;
using Mode = LauncherController::Mode;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A launcher whose file search answers from the paths of a small home by their names.
struct Browsing : ModesLauncher {
  std::vector<std::string> paths;
  Browsing()
      : ModesLauncher([this](LauncherController::Environment& env) {
          env.fileSearchSettings = FileSearchSettings{};
          env.fileSearch = [this]() -> PanelResults::FileSearch {
            return [this](const std::string& query, const std::optional<FileEnding>&, int limit,
                          const PanelResults::HabitBonus&) {
              std::vector<FileIndexHit> hits;
              for (const auto& path : paths) {
                std::string name = fs::path(path).filename().string();
                if (lower(name).find(lower(query)) == std::string::npos) continue;
                hits.push_back({path, name, 100, {}});
                if (static_cast<int>(hits.size()) >= limit) break;
              }
              return hits;
            };
          };
        }) {
    paths = {file("Projects/Kivo/plan.txt"), file("Projects/readme.txt"), file("Prospectus.txt")};
    paths.push_back((home / "Projects").string());
    paths.push_back((home / "Projects" / "Kivo").string());
    controller->toggleLauncher();
  }
  bool inFolderMode() {
    return waitFor([&] { return controller->mode() == Mode::folder && !controller->isFolderPending(); });
  }
  std::string selectedName() const { return controller->content().results().selectedResult()->entry.name; }
};

// A folder entered from the apps rows still shows the launcher: its shortcut closes the panel.
// A show from elsewhere (the tray) leaves the folder for the idle rows.
TEST(LauncherFolderTests, TheLauncherShortcutOverAFolderClosesAndAShowLeavesIt) {
  Browsing b;
  b.type("proj");
  b.selectRow("Projects");
  ASSERT_TRUE(b.command("moveRight:"));
  ASSERT_TRUE(b.inFolderMode());
  b.controller->showLauncher(false);
  EXPECT_EQ(b.controller->mode(), Mode::apps);
  EXPECT_FALSE(b.controller->folderPanel());
  EXPECT_EQ(b.controller->content().results().rows(), b.controller->idleResults());
  b.type("proj");
  b.selectRow("Projects");
  ASSERT_TRUE(b.command("moveRight:"));
  ASSERT_TRUE(b.inFolderMode());
  b.type("ki");
  b.controller->toggleLauncher();
  EXPECT_TRUE(b.controller->isClosing()) << "the panel stayed up over the folder";
}

TEST(LauncherFolderTests, RightEntersLeftReturnsWithQueryAndSelection) {
  Browsing b;
  b.type("proj");
  b.selectRow("Projects");
  ASSERT_TRUE(b.command("moveRight:"));
  ASSERT_TRUE(b.inFolderMode());
  EXPECT_EQ(b.controller->field().stringValue(), "");
  EXPECT_EQ(b.rowNames(), (std::vector<std::string>{"Kivo", "readme.txt"}));
  EXPECT_EQ(b.controller->content().results().footer(), ResultsView::Footer::folder);
  // Typing filters the folder's rows; a deeper folder is a second layer.
  b.type("ki");
  EXPECT_EQ(b.rowNames(), std::vector<std::string>{"Kivo"});
  ASSERT_TRUE(b.command("moveRight:"));
  ASSERT_TRUE(b.waitFor([&] { return b.controller->folderPanel() && b.controller->folderPanel()->stack.depth() == 2; }));
  EXPECT_EQ(b.rowNames(), std::vector<std::string>{"plan.txt"});
  EXPECT_TRUE(b.command("moveLeft:"));
  EXPECT_EQ(b.controller->field().stringValue(), "ki");
  EXPECT_EQ(b.selectedName(), "Kivo");
  // Left browses back only with the caret at the start of the text.
  EXPECT_FALSE(b.command("moveLeft:"));
  b.type("");
  EXPECT_TRUE(b.command("moveLeft:"));
  EXPECT_EQ(b.controller->mode(), Mode::apps);
  EXPECT_FALSE(b.controller->folderPanel());
  EXPECT_EQ(b.controller->field().stringValue(), "proj");
  EXPECT_EQ(b.selectedName(), "Projects");
  // The folder was learned as launched with its abbreviation.
  EXPECT_TRUE(b.controller->history().records.contains((b.home / "Projects").string()));
}

TEST(LauncherFolderTests, TheGatesOfRightArrow) {
  Browsing b;
  b.type("prosp");
  b.selectRow("Prospectus.txt");
  // A file is no folder: the key is taken, nothing appears.
  EXPECT_TRUE(b.command("moveRight:"));
  ASSERT_TRUE(b.waitFor([&] { return !b.controller->isFolderPending(); }));
  EXPECT_EQ(b.controller->mode(), Mode::apps);
  // With the caret inside the text the editor moves it.
  b.type("proj");
  b.selectRow("Projects");
  b.controller->field().currentEditor()->setSelectedRange({1, 0});
  EXPECT_FALSE(b.command("moveRight:"));
  // Folder browsing switched off: nothing to enter.
  FolderBrowsing::setEnabled(false, *b.defaults);
  b.type("proj");
  b.selectRow("Projects");
  EXPECT_FALSE(b.command("moveRight:"));
  FolderBrowsing::setEnabled(true, *b.defaults);
  // A keystroke while the entry is on its way abandons it: the folder never shows.
  b.type("proj");
  b.selectRow("Projects");
  EXPECT_TRUE(b.command("moveRight:"));
  b.type("proj");
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b.ui.loop.drain();
  }
  b.ui.advance(1);
  b.ui.loop.drain();
  EXPECT_EQ(b.controller->mode(), Mode::apps);
}

TEST(LauncherFolderTests, EnteringTheSubjectOfTheActionPanelReturnsToTheListBelowIt) {
  Browsing b;
  b.type("proj");
  b.selectRow("Projects");
  b.controller->showActions();
  ASSERT_EQ(b.controller->mode(), Mode::actions);
  ASSERT_TRUE(b.command("moveRight:"));
  ASSERT_TRUE(b.inFolderMode());
  EXPECT_FALSE(b.controller->actionPanel());
  EXPECT_EQ(b.rowNames(), (std::vector<std::string>{"Kivo", "readme.txt"}));
  EXPECT_TRUE(b.command("cancelOperation:")) << "Escape steps back a folder too";
  EXPECT_EQ(b.controller->mode(), Mode::apps);
  EXPECT_EQ(b.controller->field().stringValue(), "proj");
  EXPECT_EQ(b.selectedName(), "Projects");
}

TEST(LauncherFolderTests, ThePickerAnswersATypedQueryWithFoldersOfTheIndexOnly) {
  Browsing b;
  b.paths.push_back(b.app("Tool"));
  b.controller->openActions(SearchResult::fromEntry(AppEntry::forFile(b.paths[2], {})));
  ASSERT_GE(b.selectRow("Copy to\u2026"), 0);
  b.controller->runSelection();
  b.type("o");
  ASSERT_TRUE(b.waitFor([&] {
    const auto* picker = b.controller->actionPanel()->list.destination();
    return picker && picker->found;
  }));
  // Folders only: no files, at most fifty.
  EXPECT_EQ(b.rowNames(), (std::vector<std::string>{"Projects", "Kivo"}));
  // An answer for an older query never lands on a newer one.
  b.type("ki");
  b.type("kiv");
  ASSERT_TRUE(b.waitFor([&] { return b.controller->actionPanel()->list.destination()->found->query == "kiv"; }));
  EXPECT_EQ(b.rowNames(), (std::vector<std::string>{"Kivo"}));
}

}  // namespace
}  // namespace kivo
