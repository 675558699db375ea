/*
 * Checks how terminal editors and editor applications are found, how a launch is turned into a
 * command, and how each terminal is asked to run it. Lookups receive a function in place of the
 * disk or the application registry, so the tests control what is installed. An editor launch holds
 * a folder, a program, its arguments and a shell. From these come either separate words for
 * terminals that accept them, or one quoted command line for those that take text.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/files/EditorApplication.h"
#include "core/files/InstalledEditor.h"
#include "core/files/Terminal.h"

namespace {

using kivo::Editor;
using kivo::EditorApplication;
using kivo::EditorLaunch;
using kivo::InstalledEditor;
using kivo::Terminal;
using kivo::TerminalRequest;
namespace Terminals = kivo::Terminals;

TEST(Editors, FindsTheFirstFolderHoldingEachEditorInEditorOrder) {
  std::set<std::string> executables = {"/usr/local/bin/nvim", "/opt/homebrew/bin/nvim"};
  auto test = [&](const std::string& path) { return executables.contains(path); };
  // Both folders hold nvim but only one result is returned: the Homebrew folder is searched ahead
  // of /usr/local/bin, and the home folder added next comes ahead of both.
  EXPECT_EQ(InstalledEditor::findAll("/home/a", test),
            (std::vector<InstalledEditor>{{Editor::neovim, "/opt/homebrew/bin/nvim"}}));
  executables.insert("/home/a/.local/bin/nvim");
  EXPECT_EQ(InstalledEditor::findAll("/home/a", test).at(0).path, "/home/a/.local/bin/nvim");
  executables = {"/usr/bin/emacs", "/home/a/.cargo/bin/hx"};
  // Results follow the order of the editors, not of the folders or the set, so helix precedes
  // emacs.
  EXPECT_EQ(InstalledEditor::findAll("/home/a", test),
            (std::vector<InstalledEditor>{{Editor::helix, "/home/a/.cargo/bin/hx"}, {Editor::emacs, "/usr/bin/emacs"}}));
  EXPECT_EQ(kivo::editorFromRawValue("flowControl"), Editor::flowControl);
  EXPECT_EQ(kivo::editorFromRawValue("vim"), std::nullopt);
}

TEST(Editors, ApplicationsAreFoundOnceAndTitled) {
  EXPECT_EQ(EditorApplication::bundleIdentifiers().size(), 27u);
  EXPECT_EQ(EditorApplication::identifiers().size(), 27u);
  auto locate = [](const std::string& id) -> std::optional<std::string> {
    // Two identifiers lead to the same path, which must yield a single entry in the result.
    if (id == "code.desktop" || id == "codium.desktop") return "/usr/share/applications/code.desktop";
    if (id == "emacs.desktop") return "/opt/Emacs.app";
    if (id == "com.panic.Nova") return "/Applications/Nova.app";
    return std::nullopt;
  };
  EXPECT_EQ(EditorApplication::findAll(locate),
            (std::vector<EditorApplication>{{"/usr/share/applications/code.desktop", "code"},
                                            {"/Applications/Nova.app", "Nova"},
                                            {"/opt/Emacs.app", "Emacs.app"}}));
  EXPECT_TRUE(EditorApplication::anyInstalled(locate));
  EXPECT_FALSE(EditorApplication::anyInstalled([](const std::string&) { return std::nullopt; }));
  // In these rows the extension goes unless the rest is the name of a terminal editor, whatever
  // its case. "Emacs.app" and "helix.desktop" keep theirs and so differ from the terminal
  // versions, while "Helix Editor" is distinct already.
  for (const auto& [path, title] : std::vector<std::pair<std::string, std::string>>{
           {"/A/Emacs.app", "Emacs.app"}, {"/A/Zed.app", "Zed"}, {"/A/emacs.app", "emacs.app"},
           {"/A/Helix Editor.app", "Helix Editor"}, {"/usr/share/applications/helix.desktop", "helix.desktop"}}) {
    EXPECT_EQ(EditorApplication::titleOf(path), title) << path;
  }
}

TEST(Editors, LaunchPlansQuoteEveryWord) {
  EditorLaunch file(Editor::neovim, "/opt/homebrew/bin/nvim", "/Users/a/src/main.c", false, "/bin/bash");
  EXPECT_EQ(file.directory, "/Users/a/src");
  // "--" keeps a folder that starts with a dash from being read as an option, "&&" stops the
  // editor from starting in the wrong folder, and exec replaces the shell with the editor.
  EXPECT_EQ(file.script(), "cd -- '/Users/a/src' && exec '/opt/homebrew/bin/nvim' '/Users/a/src/main.c'");
  // For a folder kakoune gets no argument at all; the working directory alone tells it where it
  // is.
  EXPECT_EQ(EditorLaunch(Editor::kakoune, "/usr/bin/kak", "/Users/a/dir", true, "/bin/sh").arguments,
            std::vector<std::string>{});
  EditorLaunch emacs(Editor::emacs, "/usr/bin/emacs", "/Users/a/x.txt", false, "/usr/local/bin/fish");
  // "-nw" makes Emacs stay in the terminal instead of opening a window.
  EXPECT_EQ(emacs.arguments, (std::vector<std::string>{"-nw", "/Users/a/x.txt"}));
  EXPECT_EQ(emacs.directory, "/Users/a");
  // fish and tcsh are replaced by /bin/zsh, while bash is kept wherever it is installed.
  EXPECT_EQ(emacs.shell, "/bin/zsh");
  EXPECT_EQ(EditorLaunch("/", "x", {}, "/bin/tcsh").shell, "/bin/zsh");
  EXPECT_EQ(EditorLaunch("/", "x", {}, "/opt/homebrew/bin/bash").shell, "/opt/homebrew/bin/bash");

  EditorLaunch quoted("/Users/a/it's", "/opt/homebrew/bin/nvim", {"."}, "/bin/zsh");
  // A single quote cannot appear inside single quotes, so the text is closed, an escaped quote is
  // added and the text is reopened.
  EXPECT_EQ(quoted.script(), "cd -- '/Users/a/it'\\''s' && exec '/opt/homebrew/bin/nvim' '.'");
  // The whole script is one word after "-c", so each quote in it is quoted again. The shell
  // reading this line removes one layer, and the shell it starts removes the other.
  EXPECT_EQ(quoted.commandLine(), "'/bin/zsh' '-l' '-c' '" + std::string("cd -- '\\''/Users/a/it'\\''\\'\\'''\\''s'\\'' && exec '\\''/opt/homebrew/bin/nvim'\\'' '\\''.'\\''") + "'");
  // The file deletes itself first, because nothing after exec would run.
  EXPECT_EQ(quoted.commandFileText(), "#!/bin/sh\nrm -f -- \"$0\"\nexec " + quoted.commandLine() + "\n");
  // An empty word still needs its quotes, or the shell would drop the argument.
  EXPECT_EQ(kivo::Shell::quote(""), "''");
}

TEST(Terminals, ChoosesARunningTerminalFirst) {
  using Set = std::set<Terminal>;
  // The first set is what is installed and the second what is running: kitty wins because it is
  // running, even though iTerm2 is chosen when neither is.
  EXPECT_EQ(Terminals::choose({Terminal::iTerm2, Terminal::kitty}, {Terminal::kitty}), Terminal::kitty);
  EXPECT_EQ(Terminals::choose({Terminal::iTerm2, Terminal::kitty}, {}), Terminal::iTerm2);
  EXPECT_EQ(Terminals::choose({}, {Terminal::terminal}), Terminal::terminal);
  EXPECT_EQ(Terminals::choose({}, {}), Terminal::terminal);
  // Terminal counts when running even if it is missing from the installed set, and it is the
  // fallback when both sets are empty. kitty in the next case is running but not listed as
  // installed, so it is passed over.
  EXPECT_EQ(Terminals::choose({Terminal::ghostty}, {Terminal::terminal}), Terminal::terminal);
  EXPECT_EQ(Terminals::choose(Set{Terminal::alacritty}, {Terminal::kitty}), Terminal::alacritty);
  EXPECT_EQ(Terminals::fromRawValue("wezTerm"), Terminal::wezTerm);
  EXPECT_EQ(Terminals::fromRawValue("xterm"), std::nullopt);
  // Compares the characters; EXPECT_EQ on C strings would compare the pointers.
  EXPECT_STREQ(Terminals::bundleIdentifier(Terminal::warp), "dev.warp.Warp-Stable");
}

TEST(Terminals, FoldersAndEditorsArePassedAsWordsNeverAsShellText) {
  using Launch = TerminalRequest::Launch;
  // The space shows that the folder travels as one word, with no quoting added.
  const std::string folder = "/Users/a/My Folder";
  EXPECT_EQ(Terminals::openFolderRequest(Terminal::wezTerm, folder), (TerminalRequest{Launch{{"start", "--cwd", folder}, {}}}));
  EXPECT_EQ(Terminals::openFolderRequest(Terminal::alacritty, folder),
            (TerminalRequest{Launch{{"--working-directory", folder}, {}}}));
  EXPECT_EQ(Terminals::openFolderRequest(Terminal::kitty, folder), (TerminalRequest{Launch{{"--directory", folder}, {}}}));
  // Here the option and the folder form a single word joined by "=", unlike the pairs of words
  // above.
  EXPECT_EQ(Terminals::openFolderRequest(Terminal::ghostty, folder),
            (TerminalRequest{Launch{{"--working-directory=" + folder}, {}}}));
  EXPECT_EQ(Terminals::openFolderRequest(Terminal::terminal, folder), (TerminalRequest{TerminalRequest::OpenFolder{folder}}));
  // A relative folder that begins with a dash gets "./" in front, so it cannot be taken for
  // options.
  EXPECT_EQ(Terminals::openFolderRequest(Terminal::warp, "-rf"), (TerminalRequest{TerminalRequest::OpenFolder{"./-rf"}}));

  EditorLaunch launch("/Users/a/it's", "/usr/bin/nvim", {"."}, "/bin/zsh");
  // The quote in the folder stays as it is, since these words are not parsed by a shell. What
  // separates the editor from the terminal's own options differs: "-e", "--" or nothing.
  EXPECT_EQ(Terminals::editorRequest(Terminal::alacritty, launch),
            (TerminalRequest{Launch{{"--working-directory", "/Users/a/it's", "-e", "/usr/bin/nvim", "."}, {}}}));
  EXPECT_EQ(Terminals::editorRequest(Terminal::wezTerm, launch),
            (TerminalRequest{Launch{{"start", "--cwd", "/Users/a/it's", "--", "/usr/bin/nvim", "."}, {}}}));
  EXPECT_EQ(Terminals::editorRequest(Terminal::kitty, launch),
            (TerminalRequest{Launch{{"--directory", "/Users/a/it's", "/usr/bin/nvim", "."}, {}}}));
  // The folder is passed beside the words, as the second value of the launch, not as an option.
  EXPECT_EQ(Terminals::editorRequest(Terminal::terminal, launch),
            (TerminalRequest{Launch{{"-e", "/usr/bin/nvim", "."}, "/Users/a/it's"}}));
  // iTerm2 receives one string instead of words, so this is where the fully quoted command line is
  // needed.
  EXPECT_EQ(Terminals::editorRequest(Terminal::iTerm2, launch),
            (TerminalRequest{TerminalRequest::AppleEvent{kivo::TerminalEvent{kivo::TerminalEvent::ITermWindow{launch.commandLine()}}}}));
}

}  // namespace
