/*
 * Checks which recently opened files the launcher lists before anything is typed. The fixture
 * writes a launch history and the file search switches first and only then starts the controller;
 * the tests show the panel and read restingFiles().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/files/FileSearch.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using testing::ModesLauncher;

// Twelve files opened a minute apart, the oldest first; three of them gone since.
struct RestingLauncher {
  ModesLauncher l{ModesLauncher::Deferred{}};
  std::vector<std::string> paths;

  explicit RestingLauncher(bool searchOn, bool prefixOn) {
    LaunchHistory history;
    for (int i = 0; i < 12; ++i) {
      auto path = l.file("Documents/note" + std::to_string(i) + ".txt");
      // The path is still recorded below, so the history names files that are gone; 11 is also the
      // newest entry, at -3600 + 11 * 60 = -2940 seconds.
      if (i == 11 || i == 8 || i == 3) std::filesystem::remove(path);
      history.record(path, platform::PlistDate{-3600.0 + i * 60});
      paths.push_back(path);
    }
    std::ofstream(l.folder / "data" / LaunchHistoryStore::fileName) << history.toJson().dump();
    // The switches as the settings program stores them; the launcher reads them at each show.
    FileSearch::setEnabled(searchOn, *l.defaults);
    FileSearch::setPrefixEnabled(prefixOn, *l.defaults);
    l.begin({});
  }
  // Returns quietly after about ten seconds if nothing arrives, leaving the caller's own
  // comparison to fail.
  void showAndWait() {
    l.controller->showLauncher(false);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (l.controller->restingFiles().empty() && std::chrono::steady_clock::now() < deadline) {
      l.ui.loop.runUntil([&] { return !l.controller->restingFiles().empty(); }, 1s);
    }
  }
};

TEST(LauncherRestingTests, TheNineMostRecentFilesThatStillExistRest) {
  RestingLauncher t(true, true);
  t.showAndWait();
  std::vector<std::string> rows;
  for (const auto& row : t.l.controller->restingFiles()) rows.push_back(row.entry.path);
  std::vector<std::string> expected;
  // Newest first: 11 down to 0 without the removed 11, 8 and 3 leaves nine.
  for (int i : {10, 9, 7, 6, 5, 4, 2, 1, 0}) expected.push_back(t.paths[i]);
  EXPECT_EQ(rows, expected);
}

TEST(LauncherRestingTests, WithFileSearchOrItsPrefixOffNothingRests) {
  for (auto [searchOn, prefixOn] : {std::pair{true, false}, std::pair{false, true}}) {
    RestingLauncher t(searchOn, prefixOn);
    t.l.controller->showLauncher(false);
    // showAndWait() would use up its whole deadline here, since the list is expected to stay
    // empty.
    t.l.settle();
    EXPECT_TRUE(t.l.controller->restingFiles().empty()) << searchOn << prefixOn;
  }
}

}  // namespace
}  // namespace kivo
