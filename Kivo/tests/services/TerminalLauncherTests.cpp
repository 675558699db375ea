/*
 * Starts terminals through desktop entries and checks what they receive, which terminal is chosen,
 * and what is logged when a start fails. The entries live in a temporary desktop folder and point
 * to a script that appends its working folder and arguments to a record file. These are real
 * processes, so the tests poll that file against the real clock while draining the main loop.
 * Command files are checked on disk, for their content as well as their permissions.
 */
#include "Kivo/services/TerminalLauncher.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "Kivo/tests/support/DesktopFolder.h"
#include "core/files/EditorApplication.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Terminals of the test's own desktop: each is a script that writes down the folder it was
// started in and the words it was given, as a real terminal would receive them.
class TerminalLauncherTest : public ::testing::Test {
 protected:
  // The launcher is built last, from the test desktop's environment and a command folder that is
  // only named, not created. One test relies on that folder's absence to show that nothing was
  // written.
  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::setLogSink(log);
    record = desktop.root() / "record";
    // Writes the folder, one line per argument, then "---" as the end mark. The braces give the
    // whole block one redirection, and appending keeps earlier starts. An argument containing a
    // line break would be read back as two.
    terminalProgram = desktop.addScript(
        "fake-terminal", "{ pwd; for word in \"$@\"; do printf '%s\\n' \"$word\"; done; echo ---; } >> '" +
                             record.string() + "'\n");
    TerminalLauncher::Options options;
    options.environment = desktop.environment();
    options.commandFolder = desktop.root() / "private" / "Commands";
    launcher.emplace(workspace, options);
  }
  void TearDown() override {
    launcher.reset();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
  }

  // The "--from-entry" word marks what comes from the entry's own command line, so a test can see
  // that it is kept and stands before the words the launcher adds.
  void addTerminal(const std::string& id, const std::string& categories = "System;TerminalEmulator;") {
    desktop.addEntry(id, {{"Name", id}, {"Exec", terminalProgram.string() + " --from-entry"}, {"Categories", categories}});
  }
  // The starts recorded so far, each its folder then its words; waits for `count` of them.
  std::vector<std::vector<std::string>> starts(std::size_t count) {
    std::vector<std::vector<std::string>> result;
    // Five seconds of real time is only the upper limit. When it passes, the starts found so far
    // are returned, so callers check the size before they index.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      loop.drain();
      // Each pass reads the file again from the beginning, so the result must be emptied or
      // earlier starts would be counted twice.
      result.clear();
      std::ifstream in(record);
      std::vector<std::string> current;
      for (std::string line; std::getline(in, line);) {
        // Only a closed block counts. A start that is still being written stays in current and is
        // dropped at the end of the pass.
        if (line == "---") {
          result.push_back(std::move(current));
          // A moved-from vector has no promised content, so it is cleared before the next block.
          current.clear();
        } else {
          current.push_back(line);
        }
      }
      if (result.size() >= count) break;
      std::this_thread::sleep_for(5ms);
    }
    return result;
  }
  std::vector<std::string> terminalLines() { return log->messages("terminal"); }

  // Declared first and so destroyed last, after the launcher and the other members.
  platform::RunLoop loop;
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
  testing::DesktopFolder desktop;
  platform::SimulatedWorkspace workspace;
  fs::path record;
  fs::path terminalProgram;
  std::optional<TerminalLauncher> launcher;
};

TEST_F(TerminalLauncherTest, FoldersOpenByTheTerminalsOwnOptionOrAsItsWorkingDirectory) {
  addTerminal("kitty.desktop");
  addTerminal("xterm.desktop");
  // The leading dash could be taken for an option and the space would split the name in a shell,
  // so the name arrives whole only if it is passed as a single word.
  fs::path folder = desktop.root() / "-odd name";
  fs::create_directories(folder);

  launcher->openInTerminal(Terminals::openFolderRequest(Terminal::kitty, folder.string()), Terminal::kitty);
  // Waits for the first start before asking for the second; two processes running at once could
  // write their records in either order.
  ASSERT_EQ(starts(1).size(), 1u);
  launcher->openInTerminal(Terminals::openFolderRequest(Terminal::terminal, folder.string()), Terminal::terminal);
  auto seen = starts(2);
  ASSERT_EQ(seen.size(), 2u);
  // kitty is told the folder as one word after its option, never through a shell; it starts in
  // the home folder, as from the desktop's menu.
  EXPECT_EQ(seen[0],
            (std::vector<std::string>{platform::Folders::home().string(), "--from-entry", "--directory", folder.string()}));
  // The desktop's own terminal starts in the folder.
  EXPECT_EQ(seen[1], (std::vector<std::string>{folder.string(), "--from-entry"}));
  EXPECT_TRUE(terminalLines().empty());
}

// No entry is added, so neither terminal can be found. The fallback must not be used either: its
// command file would have created the private folder.
TEST_F(TerminalLauncherTest, ATerminalThatIsNotInstalledIsOneLineAndNothingElse) {
  TerminalRequest fallback{TerminalRequest::CommandFile{"#!/bin/sh\n"}};
  launcher->openInTerminal(TerminalRequest{TerminalRequest::AppleEvent{TerminalEvent{TerminalEvent::ITermWindow{"ls"}}}},
                           Terminal::iTerm2, fallback);
  launcher->openInTerminal(Terminals::openFolderRequest(Terminal::ghostty, "/"), Terminal::ghostty);
  loop.drain();
  EXPECT_EQ(terminalLines(), (std::vector<std::string>{"iTerm2 er ikke installeret", "Ghostty er ikke installeret"}));
  EXPECT_FALSE(fs::exists(desktop.root() / "private"));
}

TEST_F(TerminalLauncherTest, CommandFilesArePrivateExclusiveAndRunByTheTerminal) {
  addTerminal("Alacritty.desktop");
  // The folder's apostrophe and space need quoting in a shell script, so the file is compared with
  // the complete text from commandFileText.
  EditorLaunch launch(Editor::neovim, "/usr/bin/nvim", "/work/it's here", false, "/bin/sh");
  // An Apple event reaches no one here: its line, then the fallback's command file.
  launcher->openInTerminal(TerminalRequest{TerminalRequest::AppleEvent{TerminalEvent{TerminalEvent::GhosttyWindow{"/", "ls"}}}},
                           Terminal::alacritty, TerminalRequest{TerminalRequest::CommandFile{launch.commandFileText()}});
  auto seen = starts(1);
  ASSERT_EQ(seen.size(), 1u);
  // The four words are the working folder, "--from-entry", "-e" and the path of the command file.
  ASSERT_EQ(seen[0].size(), 4u);
  EXPECT_EQ(seen[0][2], "-e");
  fs::path file = seen[0][3];
  EXPECT_EQ(file.parent_path(), desktop.root() / "private" / "Commands");
  EXPECT_TRUE(file.filename().string().starts_with("kivo-"));
  EXPECT_EQ(file.extension(), ".command");
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(), launch.commandFileText());
  struct stat facts {};
  ASSERT_EQ(::stat(file.c_str(), &facts), 0);
  // The mask leaves out the file type bits. Owner-only access is required of the file and, below,
  // of its folder, and the owner needs the execute bit for the terminal to run it.
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
  // The failed event is logged even though the fallback then succeeded.
  EXPECT_EQ(terminalLines(), std::vector<std::string>{"Apple Eventet til Alacritty fejlede med -1708"});
}

TEST_F(TerminalLauncherTest, FailuresEndInTheirLines) {
  // A command folder that is a link to somewhere else is not written into.
  fs::create_directories(desktop.root() / "elsewhere");
  fs::create_directories(desktop.root() / "private");
  // The link takes the command folder's exact place, so a write that followed it would end up in
  // "elsewhere", which is checked at the end.
  fs::create_directory_symlink(desktop.root() / "elsewhere", desktop.root() / "private" / "Commands");
  addTerminal("kitty.desktop");
  launcher->openInTerminal(TerminalRequest{TerminalRequest::CommandFile{"#!/bin/sh\n"}}, Terminal::kitty);
  // An entry whose program is missing cannot start.
  desktop.addEntry("org.wezfurlong.wezterm.desktop", {{"Name", "WezTerm"}, {"Exec", "/nonexistent/wezterm"}});
  launcher->openInTerminal(Terminals::openFolderRequest(Terminal::wezTerm, "/"), Terminal::wezTerm);
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // Drains until both lines are there or the time is up, since a failed start need not be reported
  // before openInTerminal returns.
  while (terminalLines().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    loop.drain();
    std::this_thread::sleep_for(5ms);
  }
  auto lines = terminalLines();
  // The order in which the two failures are logged is not part of the test.
  std::ranges::sort(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"kommandofilen kunne ikke skrives: NSPOSIXErrorDomain 13",
                                             "terminalen kunne ikke startes: NSPOSIXErrorDomain 2"}));
  EXPECT_TRUE(fs::is_empty(desktop.root() / "elsewhere"));
}

TEST_F(TerminalLauncherTest, APreferredTerminalIsARunningOneElseTheFirstInstalled) {
  // With nothing installed the answer is still a terminal, the desktop's own.
  EXPECT_EQ(launcher->preferredTerminal(), Terminal::terminal);
  addTerminal("kitty.desktop");
  addTerminal("Alacritty.desktop");
  addTerminal("xterm.desktop");
  EXPECT_EQ(launcher->preferredTerminal(), Terminal::kitty);
  // xterm was installed last, yet it wins over kitty because it is running. In these tests its
  // entry stands for Terminal::terminal.
  workspace.launch({.processIdentifier = 0, .bundleIdentifier = "xterm.desktop"});
  EXPECT_EQ(launcher->preferredTerminal(), Terminal::terminal);
  // Both xterm and Alacritty are running now, and Alacritty is preferred.
  workspace.launch({.processIdentifier = 0, .bundleIdentifier = "Alacritty.desktop"});
  EXPECT_EQ(launcher->preferredTerminal(), Terminal::alacritty);
}

TEST_F(TerminalLauncherTest, TheLoginShellAndExecutablesComeFromTheSystem) {
  // The shell depends on the account that runs the tests, so only an absolute path is required.
  std::string shell = TerminalLauncher::loginShell();
  EXPECT_TRUE(shell.starts_with("/")) << shell;
  EXPECT_TRUE(TerminalLauncher::isExecutable(terminalProgram.string()));
  // No terminal was started in this test, so the record file does not exist and the path counts as
  // not executable.
  EXPECT_FALSE(TerminalLauncher::isExecutable((desktop.root() / "record").string()));
}

}  // namespace
}  // namespace kivo
