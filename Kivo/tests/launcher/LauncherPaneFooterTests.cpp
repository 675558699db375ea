#include <gtest/gtest.h>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/files/FileSearch.h"
#include "core/files/FileSearchSettings.h"
#include "core/files/FolderBrowsing.h"

namespace kivo {
namespace {

using testing::ModesLauncher;
using Footer = ResultsView::Footer;

// A launcher whose file search finds a folder and a document under the fixture home.
struct FilesLauncher : ModesLauncher {
  explicit FilesLauncher(bool showsCard = true, bool fixedSettings = true)
      : ModesLauncher([this, showsCard, fixedSettings](LauncherController::Environment& env) {
          FolderBrowsing::setEnabled(true, *defaults);
          PanelLayout layout;
          layout.showsResultCard = showsCard;
          PanelLayout::save(layout, *defaults);
          if (fixedSettings) env.fileSearchSettings = FileSearchSettings{};
          env.fileSearch = [this] {
            return [this](const std::string& query, const std::optional<FileEnding>&, int,
                          const PanelResults::HabitBonus&) {
              std::vector<FileIndexHit> hits;
              for (const auto& name : {"Projekter", "projektplan.txt"}) {
                if (std::string(name).find(query) != std::string::npos || query == "proj") {
                  hits.push_back({(home / name).string(), name, 100, {}});
                }
              }
              return hits;
            };
          };
        }) {
    std::filesystem::create_directories(home / "Projekter");
    file("projektplan.txt");
  }
};

TEST(LauncherPaneFooterTests, TheFooterOffersBrowsingOnceTheFolderAnswersYes) {
  FilesLauncher l;
  l.controller->toggleLauncher();
  l.type("proj");
  // A first selection of a folder shows the plain footer until the probe says yes.
  l.selectRow("Projekter");
  EXPECT_EQ(l.controller->content().results().footer(), Footer::actions);
  ASSERT_TRUE(l.waitFor([&] { return l.controller->content().results().footer() == Footer::browse; }));
  // A document is no folder; back on the folder, its known answer brings the footer at once.
  l.selectRow("projektplan.txt");
  ASSERT_TRUE(l.waitFor([&] {
    return l.controller->folderAnswers().answer((l.home / "projektplan.txt").string()).has_value();
  }));
  EXPECT_EQ(l.controller->content().results().footer(), Footer::actions);
  l.selectRow("Projekter");
  EXPECT_EQ(l.controller->content().results().footer(), Footer::browse);
}

TEST(LauncherPaneFooterTests, AProbeForARowLeftMeanwhileChangesNothing) {
  FilesLauncher l;
  l.controller->toggleLauncher();
  l.type("proj");
  l.selectRow("Projekter");
  l.selectRow("projektplan.txt");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->folderAnswers().answer((l.home / "Projekter").string()).has_value(); }));
  l.settle();
  EXPECT_EQ(l.controller->content().results().footer(), Footer::actions);
}

// Folder answers belong to the panel that asked: a close drops them, and a probe still running
// for the closed panel answers nothing into the next one.
TEST(LauncherPaneFooterTests, AClosedPanelForgetsItsFolderAnswers) {
  FilesLauncher l;
  std::string folder = (l.home / "Projekter").string();
  l.controller->toggleLauncher();
  l.type("proj");
  l.selectRow("Projekter");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->folderAnswers().answer(folder).has_value(); }));
  l.controller->close(LauncherController::ClosingStyle::cancel);
  EXPECT_FALSE(l.controller->folderAnswers().answer(folder)) << "dropped as the close begins";
  l.ui.advance(1);
  l.settle();
  EXPECT_FALSE(l.controller->folderAnswers().answer(folder));

  // A probe started just before a close comes back to nobody.
  l.controller->toggleLauncher();
  l.type("proj");
  l.selectRow("Projekter");
  l.controller->close(LauncherController::ClosingStyle::cancel);
  l.ui.advance(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  l.settle();
  EXPECT_FALSE(l.controller->folderAnswers().answer(folder));
}

TEST(LauncherPaneFooterTests, TheCardFollowsTheSelectionOnlyWhenItIsShown) {
  {
    FilesLauncher l;
    l.controller->toggleLauncher();
    l.type("proj");
    l.selectRow("projektplan.txt");
    auto shown = l.controller->content().resultPane().result();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->entry.name, "projektplan.txt");
  }
  FilesLauncher off(false);
  off.controller->toggleLauncher();
  off.type("proj");
  off.selectRow("projektplan.txt");
  EXPECT_FALSE(off.controller->content().resultPane().result()) << "a card switched off is never given a row";
}

TEST(LauncherFileSettingsTests, StoredFileSearchSettingsHoldFromTheNextKey) {
  FilesLauncher l(true, false);
  l.controller->toggleLauncher();
  auto fileRows = [&] {
    int n = 0;
    for (const auto& row : l.controller->content().results().rows()) n += row.entry.path.starts_with(l.home.string());
    return n;
  };
  l.type("proj");
  EXPECT_EQ(fileRows(), 2);
  // The settings program takes files out of the list: the next key shows none.
  FileSearch::setShowsFilesInList(false, *l.defaults);
  l.type("proj");
  EXPECT_EQ(fileRows(), 0);
}

TEST(LauncherPaneFooterTests, MovingOffTheTourRowWithdrawsAStandingInvitationOnce) {
  ModesLauncher l;
  bool stands = false;
  int withdrawn = 0;
  l.controller->invitationStands = [&] { return stands; };
  l.controller->withdrawInvitation = [&] {
    stands = false;
    ++withdrawn;
  };
  l.controller->toggleLauncher();
  std::vector<SearchResult> rows{SearchResult::fromEntry(AppEntry("Take Intro Tour", "kivo:tour", Opening::IntroTour{})),
                                 SearchResult::fromEntry(l.apps.front())};
  l.controller->content().results().setRows(rows);
  EXPECT_TRUE(l.controller->isTourRowSelected());
  // The invitation is offered on the selected tour row.
  stands = true;
  EXPECT_EQ(withdrawn, 0);
  l.controller->content().results().select(1);
  EXPECT_EQ(withdrawn, 1);
  EXPECT_EQ(l.logged("Invitationen er væk, fordi rækken mistede markeringen"), 1);
  l.controller->content().results().select(0);
  l.controller->content().results().select(1);
  EXPECT_EQ(withdrawn, 1) << "a withdrawn invitation is not withdrawn again";
}

}  // namespace
}  // namespace kivo
