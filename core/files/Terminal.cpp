/*
 * Maps each terminal to its stored name, application identifiers and launch arguments. choose()
 * picks a terminal from the installed and running sets; openFolderRequest() and editorRequest()
 * then describe how to start it, as values that the caller carries out. Both request builders pass
 * folders through pathWord() before using them as arguments. Adding a terminal means extending
 * allTerminals and each switch here, since the lookups walk that list.
 */
#include "core/files/Terminal.h"

#include "core/files/EditorApplication.h"

namespace kivo::Terminals {

const char* rawValue(Terminal terminal) {
  switch (terminal) {
    case Terminal::ghostty: return "ghostty";
    case Terminal::iTerm2: return "iTerm2";
    case Terminal::wezTerm: return "wezTerm";
    case Terminal::kitty: return "kitty";
    case Terminal::alacritty: return "alacritty";
    case Terminal::warp: return "warp";
    case Terminal::terminal: return "terminal";
  }
  // Reached only by a value outside the enumerators; the other switches likewise end in a plain
  // fallback.
  return "terminal";
}

std::optional<Terminal> fromRawValue(std::string_view raw) {
  for (Terminal terminal : allTerminals) {
    // The match is exact and case-sensitive: "iTerm2" is found, "iterm2" gives none.
    if (raw == rawValue(terminal)) return terminal;
  }
  return std::nullopt;
}

const char* bundleIdentifier(Terminal terminal) {
  switch (terminal) {
    case Terminal::ghostty: return "com.mitchellh.ghostty";
    case Terminal::iTerm2: return "com.googlecode.iterm2";
    case Terminal::wezTerm: return "com.github.wez.wezterm";
    case Terminal::kitty: return "net.kovidgoyal.kitty";
    case Terminal::alacritty: return "org.alacritty";
    case Terminal::warp: return "dev.warp.Warp-Stable";
    case Terminal::terminal: return "com.apple.Terminal";
  }
  return "com.apple.Terminal";
}

std::vector<std::string> desktopIds(Terminal terminal) {
  switch (terminal) {
    case Terminal::ghostty: return {"com.mitchellh.ghostty.desktop"};
    case Terminal::iTerm2: return {};
    case Terminal::wezTerm: return {"org.wezfurlong.wezterm.desktop"};
    case Terminal::kitty: return {"kitty.desktop"};
    // Both spellings are listed because desktop entry names are case-sensitive. An empty list, as
    // for iTerm2, means there is no desktop entry to look for.
    case Terminal::alacritty: return {"Alacritty.desktop", "alacritty.desktop"};
    case Terminal::warp: return {"dev.warp.Warp.desktop"};
    case Terminal::terminal: return {};
  }
  return {};
}

Terminal choose(const std::set<Terminal>& installed, const std::set<Terminal>& running) {
  std::set<Terminal> available = installed;
  // The built-in terminal counts as available without being in the installed set, so it can win by
  // running. With kitty installed and only terminal running, the result is terminal; with nothing
  // running it is kitty, as the second loop looks at the installed set alone.
  available.insert(Terminal::terminal);
  for (Terminal terminal : allTerminals) {
    if (available.contains(terminal) && running.contains(terminal)) return terminal;
  }
  for (Terminal terminal : allTerminals) {
    if (installed.contains(terminal)) return terminal;
  }
  return Terminal::terminal;
}

// A leading dash would make the path look like an option, so "-x" becomes "./-x", which names the
// same relative folder. Absolute paths pass unchanged.
std::string pathWord(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

TerminalRequest openFolderRequest(Terminal terminal, const std::string& folder) {
  const std::string path = pathWord(folder);
  using Launch = TerminalRequest::Launch;
  switch (terminal) {
    case Terminal::wezTerm: return {Launch{{"start", "--cwd", path}, std::nullopt}};
    case Terminal::alacritty: return {Launch{{"--working-directory", path}, std::nullopt}};
    // Ghostty's and kitty's Linux builds take the folder by their own working-directory
    // options; handed a folder as a file to open they would not start in it.
    case Terminal::ghostty: return {Launch{{"--working-directory=" + path}, std::nullopt}};
    case Terminal::kitty: return {Launch{{"--directory", path}, std::nullopt}};
    case Terminal::iTerm2:
    case Terminal::warp:
    case Terminal::terminal: return {TerminalRequest::OpenFolder{path}};
  }
  return {TerminalRequest::OpenFolder{path}};
}

TerminalRequest editorRequest(Terminal terminal, const EditorLaunch& launch) {
  using Launch = TerminalRequest::Launch;
  const std::string directory = pathWord(launch.directory);
  // The editor is started directly as separate words: its executable was found on disk, so no
  // login shell is needed to look it up, and no text of the row reaches a shell.
  std::vector<std::string> words = launch.words();
  // The terminal's own arguments must come first, since what follows "-e" or "--" belongs to the
  // editor: {"-e"} with the words "vim" and "/a" gives "-e vim /a".
  auto with = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), words.begin(), words.end());
    return arguments;
  };
  switch (terminal) {
    case Terminal::ghostty: return {Launch{with({"--working-directory=" + directory, "-e"}), std::nullopt}};
    case Terminal::iTerm2:
      // iTerm2 receives a single command line inside an Apple event instead of a list of words.
      return {TerminalRequest::AppleEvent{TerminalEvent{TerminalEvent::ITermWindow{launch.commandLine()}}}};
    case Terminal::wezTerm: return {Launch{with({"start", "--cwd", directory, "--"}), std::nullopt}};
    // Kitty needs no "-e": the first word that is not an option starts the program to run.
    case Terminal::kitty: return {Launch{with({"--directory", directory}), std::nullopt}};
    case Terminal::alacritty: return {Launch{with({"--working-directory", directory, "-e"}), std::nullopt}};
    case Terminal::warp:
    // No directory option is passed here; the folder goes in the request's second field,
    // unprefixed because it is not an argument word.
    case Terminal::terminal: return {Launch{with({"-e"}), launch.directory}};
  }
  return {Launch{with({"-e"}), launch.directory}};
}

}  // namespace kivo::Terminals
