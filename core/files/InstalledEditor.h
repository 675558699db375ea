#pragma once

// The terminal editors Kivo can start on a file or folder inside a terminal, and where each is
// found on this machine.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/Hashing.h"

namespace kivo {

enum class Editor { neovim, helix, kakoune, flowControl, emacs };

inline constexpr Editor editorSearchOrder[] = {Editor::neovim, Editor::helix, Editor::kakoune, Editor::flowControl,
                                               Editor::emacs};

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

const char* editorRawValue(Editor editor);
std::optional<Editor> editorFromRawValue(std::string_view raw);
const char* editorExecutableName(Editor editor);
// The editor's arguments for a file (its full path) or a folder (the editor starts inside it).
std::vector<std::string> editorArguments(Editor editor, const std::string& path, bool isFolder);

struct InstalledEditor {
  Editor editor = Editor::neovim;
  std::string path;  // the executable found
  friend bool operator==(const InstalledEditor&, const InstalledEditor&) = default;
  std::size_t hash() const {
    std::size_t seed = static_cast<std::size_t>(editor);
    hashAppend(seed, path);
    return seed;
  }

  // The folders searched, in order, for a home folder.
  static std::vector<std::string> searchFolders(const std::string& home);
  // At most one per editor, in editor order: the first search folder holding its executable.
  static std::vector<InstalledEditor> findAll(const std::string& home,
                                              const std::function<bool(const std::string& path)>& isExecutable);
};

}  // namespace kivo
