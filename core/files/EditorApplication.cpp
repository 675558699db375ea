/*
 * Finds installed editors and builds the commands that start an editor in a terminal. Lookup walks
 * a fixed table and asks the caller's locate function about each identifier. A launch plan holds a
 * directory, a program, its arguments and a shell, and each output form builds on the one before:
 * the script, the shell's arguments, one command line, and the text of a command file. Each of
 * these layers quotes what it embeds, so the words survive every shell that reads them.
 */
#include "core/files/EditorApplication.h"

#include <algorithm>

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

struct Known {
  const char* bundleIdentifier;
  const char* desktopId;  // empty where the editor has no Linux build
};

// The order here is the order in which editors are looked up and listed.
const std::vector<Known>& known() {
  static const std::vector<Known> list = {
      {"com.apple.dt.Xcode", ""},
      {"com.microsoft.VSCode", "code.desktop"},
      {"com.todesktop.230313mzl4w4u92", "cursor.desktop"},
      {"com.exafunction.windsurf", "windsurf.desktop"},
      {"com.vscodium", "codium.desktop"},
      {"dev.zed.Zed", "dev.zed.Zed.desktop"},
      {"com.sublimetext.4", "sublime_text.desktop"},
      {"com.panic.Nova", ""},
      {"com.barebones.bbedit", ""},
      {"com.macromates.TextMate", ""},
      {"com.coteditor.CotEditor", ""},
      {"org.vim.MacVim", "gvim.desktop"},
      {"com.neovide.neovide", "neovide.desktop"},
      {"org.gnu.Emacs", "emacs.desktop"},
      {"com.google.android.studio", "android-studio.desktop"},
      {"com.jetbrains.intellij", "jetbrains-idea.desktop"},
      {"com.jetbrains.intellij.ce", "jetbrains-idea-ce.desktop"},
      {"com.jetbrains.pycharm", "jetbrains-pycharm.desktop"},
      {"com.jetbrains.pycharm.ce", "jetbrains-pycharm-ce.desktop"},
      {"com.jetbrains.WebStorm", "jetbrains-webstorm.desktop"},
      {"com.jetbrains.goland", "jetbrains-goland.desktop"},
      {"com.jetbrains.CLion", "jetbrains-clion.desktop"},
      {"com.jetbrains.rustrover", "jetbrains-rustrover.desktop"},
      {"com.jetbrains.rider", "jetbrains-rider.desktop"},
      {"com.jetbrains.PhpStorm", "jetbrains-phpstorm.desktop"},
      {"com.jetbrains.rubymine", "jetbrains-rubymine.desktop"},
      {"com.jetbrains.datagrip", "jetbrains-datagrip.desktop"},
  };
  return list;
}

}  // namespace

// Built once, on first use; the reference stays valid for the rest of the program.
const std::vector<std::string>& EditorApplication::bundleIdentifiers() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const Known& k : known()) out.emplace_back(k.bundleIdentifier);
    return out;
  }();
  return ids;
}

// Runs parallel to bundleIdentifiers, entry for entry: "org.gnu.Emacs" is asked for as
// "emacs.desktop".
const std::vector<std::string>& EditorApplication::identifiers() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const Known& k : known()) out.emplace_back(*k.desktopId ? k.desktopId : k.bundleIdentifier);
    return out;
  }();
  return ids;
}

// Two identifiers may lead to the same path; it is kept once, at the place of the first.
std::vector<EditorApplication> EditorApplication::findAll(const Locate& locate) {
  std::vector<std::string> paths;
  for (const std::string& id : identifiers()) {
    auto path = locate(id);
    if (path && std::find(paths.begin(), paths.end(), *path) == paths.end()) paths.push_back(*path);
  }
  std::vector<EditorApplication> out;
  for (const std::string& path : paths) out.push_back({path, titleOf(path)});
  return out;
}

// Stops at the first identifier that is found, so it can cost far fewer lookups than findAll.
bool EditorApplication::anyInstalled(const Locate& locate) {
  return std::any_of(identifiers().begin(), identifiers().end(),
                     [&](const std::string& id) { return locate(id).has_value(); });
}

// "/opt/Sample.app" gives "Sample". One ending at most is removed, so "a.desktop.app" gives
// "a.desktop".
std::string EditorApplication::titleOf(const std::string& path) {
  auto slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string shortName = last;
  for (std::string_view ending : {std::string_view(".app"), std::string_view(".desktop")}) {
    if (shortName.ends_with(ending)) {
      shortName.resize(shortName.size() - ending.size());
      break;
    }
  }
  for (Editor editor : editorSearchOrder) {
    // Both sides are folded, so a difference in case or accents does not hide a clash with a
    // terminal editor's title.
    if (platform::TextServices::foldCaseAndDiacritics(shortName) ==
        platform::TextServices::foldCaseAndDiacritics(editorTitle(editor))) {
      return last;
    }
  }
  return shortName;
}

bool Shell::isAccepted(std::string_view name) {
  static constexpr std::string_view accepted[] = {"sh", "bash", "zsh", "dash", "ksh", "mksh"};
  return std::find(std::begin(accepted), std::end(accepted), name) != std::end(accepted);
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '' and so remains a word of
// its own.
std::string Shell::quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

namespace {

// The last path component decides, and an accepted shell keeps its full path: "/usr/bin/bash"
// stays, while "/usr/bin/fish" becomes "/bin/zsh".
std::string acceptedShell(const std::string& shell) {
  auto slash = shell.rfind('/');
  std::string_view name = slash == std::string::npos ? std::string_view(shell) : std::string_view(shell).substr(slash + 1);
  return Shell::isAccepted(name) ? shell : std::string(Shell::fallback);
}

std::string parentFolder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// The editor starts in the folder itself, or in the folder that holds the file: "/a/b.txt" gives
// "/a", and a bare "b.txt" gives ".".
EditorLaunch::EditorLaunch(Editor editor, std::string executable, const std::string& target, bool isFolder,
                           const std::string& shell)
    : directory(isFolder ? target : parentFolder(target)),
      executable(std::move(executable)),
      arguments(editorArguments(editor, target, isFolder)),
      shell(acceptedShell(shell)) {}

EditorLaunch::EditorLaunch(std::string directory, std::string executable, std::vector<std::string> arguments,
                           const std::string& shell)
    : directory(std::move(directory)), executable(std::move(executable)), arguments(std::move(arguments)),
      shell(acceptedShell(shell)) {}

// The "--" ends the options of cd, "&&" keeps the editor from starting when the directory cannot
// be entered, and exec puts the editor in the shell's place so that no shell waits behind it.
std::string EditorLaunch::script() const {
  std::string out = "cd -- ";
  out += Shell::quote(directory);
  out += " && exec ";
  out += Shell::quote(executable);
  for (const std::string& argument : arguments) {
    out += ' ';
    out += Shell::quote(argument);
  }
  return out;
}

// A login shell reads the user's profile first, so the editor gets the environment set there. The
// script is passed as one argument.
std::vector<std::string> EditorLaunch::shellArguments() const { return {shell, "-l", "-c", script()}; }

// Quotes the script a second time, as one word. The outer shell takes off this layer and the inner
// one reads the script's own quotes, so dropping either layer would split paths with spaces.
std::string EditorLaunch::commandLine() const {
  std::string out;
  for (const std::string& word : shellArguments()) {
    if (!out.empty()) out += " ";
    out += Shell::quote(word);
  }
  return out;
}

// The file removes itself before the exec, because nothing after a successful exec would run.
std::string EditorLaunch::commandFileText() const {
  return "#!/bin/sh\nrm -f -- \"$0\"\nexec " + commandLine() + "\n";
}

// Neither quoted nor tied to a directory: these words go to a program start without a shell, and
// whoever uses them has to set the directory separately.
std::vector<std::string> EditorLaunch::words() const {
  std::vector<std::string> out{executable};
  out.insert(out.end(), arguments.begin(), arguments.end());
  return out;
}

}  // namespace kivo
