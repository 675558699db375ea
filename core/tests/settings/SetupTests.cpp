#include "core/settings/Setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <cmath>
#include <vector>

namespace kivo {
namespace {

// The text "yes" does not count as done, so markDone still has something to write and returns
// true. The second call finds the stored true and returns false.
TEST(Setup, SetupDoneIsOnlyAStoredTrueAndIsMarkedOnce) {
  auto defaults = platform::makeMemoryDefaults({{"setupDone", "yes"}});
  EXPECT_FALSE(Setup::isDone(*defaults));
  EXPECT_TRUE(Setup::markDone(*defaults));
  EXPECT_TRUE(Setup::isDone(*defaults));
  EXPECT_FALSE(Setup::markDone(*defaults));
}

TEST(Setup, AdoptsOnlyAUserWithoutAnySetupValueWhoHasSeenTheIntro) {
  struct Case {
    platform::PlistDictionary stored;
    bool adopts;
  };
  // A stored setupDone blocks adoption even when it is false, because it shows that setup has
  // already been met. In the last case the number 1 is not accepted as a seen intro.
  const Case cases[] = {
      {{}, false},
      {{{"introSeen", true}}, true},
      {{{"introSeen", true}, {"setupDone", false}}, false},
      {{{"introSeen", 1}}, false},
  };
  for (const Case& test : cases) {
    auto defaults = platform::makeMemoryDefaults(test.stored);
    EXPECT_EQ(Setup::adoptExistingUser(*defaults), test.adopts);
    // Adoption stores true; otherwise the defaults stay as they were. The third case keeps its
    // false, and the first and fourth still have no value.
    EXPECT_EQ(defaults->boolean("setupDone"),
              test.adopts ? std::optional(true) : (test.stored.contains("setupDone") ? std::optional(false) : std::nullopt));
  }
}

TEST(Setup, FirstStartFollowsSetupThenIntro) {
  // The argument of setup is true while the intro has not been seen, and false once it has.
  EXPECT_EQ(Setup::firstStart(*platform::makeMemoryDefaults()), Setup::FirstStart::setup(true));
  EXPECT_EQ(Setup::firstStart(*platform::makeMemoryDefaults({{"introSeen", true}})), Setup::FirstStart::setup(false));
  // The text "true" is not a boolean true, so the intro is still to come.
  EXPECT_EQ(Setup::firstStart(*platform::makeMemoryDefaults({{"setupDone", true}, {"introSeen", "true"}})),
            Setup::FirstStart::intro());
  EXPECT_EQ(Setup::firstStart(*platform::makeMemoryDefaults({{"setupDone", true}, {"introSeen", true}})),
            Setup::FirstStart::nothing());
}

TEST(Setup, FolderProbeListsEachFolderUnderHome) {
  std::vector<std::filesystem::path> asked;
  auto folders = Setup::Folders::probe("/home/ana", [&](const std::filesystem::path& folder) {
    // Recording the calls pins down the paths, their order and that each folder is asked about
    // once.
    asked.push_back(folder);
    return folder.filename() != "Downloads";
  });
  EXPECT_EQ(folders, (Setup::Folders{true, true, false}));
  EXPECT_EQ(asked, (std::vector<std::filesystem::path>{"/home/ana/Desktop", "/home/ana/Documents", "/home/ana/Downloads"}));
}

TEST(Setup, FolderProbeOnTheRealFileSystem) {
  // The process id keeps test runs that happen at the same time out of each other's folders.
  auto home = std::filesystem::temp_directory_path() / ("kivo-setup-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "Desktop");
  std::filesystem::create_directories(home / "Documents");
  // Downloads was not created, so only the third flag is false.
  EXPECT_EQ(Setup::Folders::probe(home), (Setup::Folders{true, true, false}));
  std::filesystem::remove_all(home);
}

TEST(Setup, FolderProbeListsTheFoldersTheDesktopNames) {
  // A Danish desktop: its three folders exist by their own names, and English ones do not.
  auto home = std::filesystem::temp_directory_path() / ("kivo-setup-da-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, such as a folder that
  // should be missing.
  std::filesystem::remove_all(home);
  for (const char* name : {"Skrivebord", "Dokumenter", "Hentet", ".config"}) std::filesystem::create_directories(home / name);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the probe reads it. Downloads stands before documents in the file, so entries must be
  // matched by key and not by position.
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   "XDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\n"
                                                   "XDG_DOWNLOAD_DIR=\"$HOME/Hentet\"\n"
                                                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n";
  EXPECT_EQ(Setup::Folders::probe(home), (Setup::Folders{true, true, true}));
  std::filesystem::remove_all(home / "Hentet");
  // The file still names Hentet, but a name is not enough: the folder has to exist.
  EXPECT_EQ(Setup::Folders::probe(home), (Setup::Folders{true, true, false}));
  std::filesystem::remove_all(home);
}

TEST(Setup, FoldersBridgeFormNeedsAllThreeNumbers) {
  Setup::Folders folders{true, false, true};
  EXPECT_EQ(Setup::Folders::fromPropertyList(folders.propertyList()), folders);
  // Any mix of integer, real and boolean will do: 1 and true read as true, 0.0 as false.
  EXPECT_EQ(Setup::Folders::fromPropertyList(platform::PlistDictionary{{"desktop", 1}, {"documents", 0.0}, {"downloads", true}}),
            (Setup::Folders{true, false, true}));
  EXPECT_EQ(Setup::Folders::fromPropertyList(platform::PlistDictionary{{"desktop", true}, {"documents", true}}), std::nullopt);
  EXPECT_EQ(Setup::Folders::fromPropertyList(platform::PlistDictionary{{"desktop", true}, {"documents", true}, {"downloads", "no"}}),
            std::nullopt);
  EXPECT_EQ(Setup::Folders::fromPropertyList(platform::PlistArray{}), std::nullopt);
}

TEST(Setup, LauncherWatchWaitsFourSecondsAndTenBetweenRestarts) {
  struct Step {
    bool running;
    double now;
    bool relaunch;
  };
  // In the first run the launcher is down from 100, so 103.9 is too early and 104.0 is due; the
  // next restart waits for 104 + 10 = 114. In the second, being seen running at 102 ends the first
  // wait, and a new one runs from 103 to 107. In the third, a time that is not a number must not
  // cause a restart.
  const std::vector<std::vector<Step>> runs = {
      {{false, 100.0, false}, {false, 103.9, false}, {false, 104.0, true}, {false, 110.0, false}, {false, 114.0, true}},
      {{false, 100, false}, {true, 102, false}, {false, 103, false}, {false, 106.9, false}, {false, 107, true}},
      {{false, 100, false}, {false, std::nan(""), false}},
  };
  for (const auto& run : runs) {
    // The watch remembers earlier calls, so each run needs its own, with times that go forward.
    Setup::LauncherWatch watch;
    for (const Step& step : run) {
      EXPECT_EQ(watch.shouldRelaunch(step.running, step.now), step.relaunch) << "at " << step.now;
    }
  }
}

}  // namespace
}  // namespace kivo
