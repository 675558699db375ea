#pragma once

// The terminal applications a row can open a folder in or start an editor in, which one to use,
// and the plans that say how each is driven. The plans are values; Kivo's terminal launcher
// carries them out. Every plan passes the folder as a word of its own to the terminal's own
// working-directory option (or as the working directory of the process), never through a shell
// command line, and a path can never be read as an option.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo {

enum class Terminal { ghostty, iTerm2, wezTerm, kitty, alacritty, warp, terminal };

inline constexpr Terminal allTerminals[] = {Terminal::ghostty, Terminal::iTerm2,    Terminal::wezTerm, Terminal::kitty,
                                            Terminal::alacritty, Terminal::warp, Terminal::terminal};

inline const char* terminalTitle(Terminal terminal) {
  switch (terminal) {
    case Terminal::ghostty: return "Ghostty";
    case Terminal::iTerm2: return "iTerm2";
    case Terminal::wezTerm: return "WezTerm";
    case Terminal::kitty: return "kitty";
    case Terminal::alacritty: return "Alacritty";
    case Terminal::warp: return "Warp";
    case Terminal::terminal: return "Terminal";
  }
  return "Terminal";
}

struct EditorLaunch;

struct TerminalEvent {
  struct GhosttyWindow {
    std::string directory;
    std::string command;
    friend bool operator==(const GhosttyWindow&, const GhosttyWindow&) = default;
  };
  struct ITermWindow {
    std::string command;
    friend bool operator==(const ITermWindow&, const ITermWindow&) = default;
  };
  std::variant<GhosttyWindow, ITermWindow> value;
  friend bool operator==(const TerminalEvent&, const TerminalEvent&) = default;
};

struct TerminalRequest {
  // Start the terminal application with the folder as its working directory.
  struct OpenFolder {
    std::string path;
    friend bool operator==(const OpenFolder&, const OpenFolder&) = default;
  };
  // Start a new instance with these words as its arguments, in `directory` when one is given.
  struct Launch {
    std::vector<std::string> arguments;
    std::optional<std::string> directory;
    friend bool operator==(const Launch&, const Launch&) = default;
  };
  struct CommandFile {
    std::string text;
    friend bool operator==(const CommandFile&, const CommandFile&) = default;
  };
  struct AppleEvent {
    TerminalEvent event;
    friend bool operator==(const AppleEvent&, const AppleEvent&) = default;
  };
  std::variant<OpenFolder, Launch, CommandFile, AppleEvent> value;
  friend bool operator==(const TerminalRequest&, const TerminalRequest&) = default;
};

namespace Terminals {

const char* rawValue(Terminal terminal);
std::optional<Terminal> fromRawValue(std::string_view raw);
const char* bundleIdentifier(Terminal terminal);
// The desktop file ids of the terminal's Linux builds. "Terminal" is the desktop's own terminal
// emulator: any entry of the TerminalEmulator category serves, so it has none of its own.
std::vector<std::string> desktopIds(Terminal terminal);

// A running terminal wins over a merely installed earlier one; Terminal counts as installed.
Terminal choose(const std::set<Terminal>& installed, const std::set<Terminal>& running);
TerminalRequest openFolderRequest(Terminal terminal, const std::string& folder);
TerminalRequest editorRequest(Terminal terminal, const EditorLaunch& launch);
// A path made safe to pass as a word: one that starts with "-" gains "./" so no terminal reads
// it as an option.
std::string pathWord(const std::string& path);

}  // namespace Terminals
}  // namespace kivo
