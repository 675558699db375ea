/*
 * Maps each editor to its stored name, executable and arguments, and finds which ones are
 * installed. findAll tries every executable name in the folders from searchFolders, leaving the
 * check itself to the caller's predicate, so nothing here touches the disk.
 */
#include "core/files/InstalledEditor.h"

namespace kivo {

const char* editorRawValue(Editor editor) {
  switch (editor) {
    case Editor::neovim: return "neovim";
    case Editor::helix: return "helix";
    case Editor::kakoune: return "kakoune";
    case Editor::flowControl: return "flowControl";
    case Editor::emacs: return "emacs";
  }
  return "neovim";
}

// Compares against editorRawValue, so each spelling lives in one place; unknown text gives
// nullopt.
std::optional<Editor> editorFromRawValue(std::string_view raw) {
  for (Editor editor : editorSearchOrder) {
    if (raw == editorRawValue(editor)) return editor;
  }
  return std::nullopt;
}

const char* editorExecutableName(Editor editor) {
  switch (editor) {
    case Editor::neovim: return "nvim";
    case Editor::helix: return "hx";
    case Editor::kakoune: return "kak";
    case Editor::flowControl: return "flow";
    case Editor::emacs: return "emacs";
  }
  return "nvim";
}

// For a folder, "." counts on the process being started inside it. Emacs also needs "-nw" to stay
// in the terminal instead of opening a window.
std::vector<std::string> editorArguments(Editor editor, const std::string& path, bool isFolder) {
  switch (editor) {
    case Editor::neovim:
    case Editor::helix: return {isFolder ? std::string(".") : path};
    case Editor::kakoune:
    case Editor::flowControl: return isFolder ? std::vector<std::string>{} : std::vector<std::string>{path};
    case Editor::emacs: return {"-nw", isFolder ? std::string(".") : path};
  }
  return {};
}

std::vector<std::string> InstalledEditor::searchFolders(const std::string& home) {
  // Order is precedence: an "hx" in both ~/.local/bin and /usr/bin is reported from the first.
  return {home + "/.local/bin",       "/opt/homebrew/bin",          "/usr/local/bin", home + "/.cargo/bin",
          home + "/.nix-profile/bin", "/run/current-system/sw/bin", "/opt/local/bin", "/usr/bin"};
}

std::vector<InstalledEditor> InstalledEditor::findAll(const std::string& home,
                                                      const std::function<bool(const std::string& path)>& isExecutable) {
  std::vector<InstalledEditor> found;
  const auto folders = searchFolders(home);
  for (Editor editor : editorSearchOrder) {
    for (const std::string& folder : folders) {
      std::string candidate = folder + "/" + editorExecutableName(editor);
      if (isExecutable(candidate)) {
        found.push_back({editor, std::move(candidate)});
        // Stopping at the first hit keeps the result to one entry per editor.
        break;
      }
    }
  }
  return found;
}

}  // namespace kivo
