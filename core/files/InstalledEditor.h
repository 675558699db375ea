#pragma once

// A terminal editor found on this machine. Only the values and titles are defined here so far;
// the editor search adds the rest beside them.

#include <string>

#include "core/search/Hashing.h"

namespace kivo {

enum class Editor { neovim, helix, kakoune, flowControl, emacs };

inline const char* editorTitle(Editor editor) {
  switch (editor) {
    case Editor::neovim: return "Neovim";
    case Editor::helix: return "Helix";
    case Editor::kakoune: return "Kakoune";
    case Editor::flowControl: return "Flow Control";
    case Editor::emacs: return "Emacs";
  }
  return "Neovim";
}

struct InstalledEditor {
  Editor editor = Editor::neovim;
  std::string path;  // the executable found
  friend bool operator==(const InstalledEditor&, const InstalledEditor&) = default;
  std::size_t hash() const {
    std::size_t seed = static_cast<std::size_t>(editor);
    hashAppend(seed, path);
    return seed;
  }
};

}  // namespace kivo
