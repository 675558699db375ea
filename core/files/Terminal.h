#pragma once

// The terminal applications a row can open a folder in. Only the enumeration and its titles are
// defined here so far; the terminal launcher adds the rest beside them.

namespace kivo {

enum class Terminal { ghostty, iTerm2, wezTerm, kitty, alacritty, warp, terminal };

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

}  // namespace kivo
