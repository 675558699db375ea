#pragma once

// Applications that edit text and code, opened like any other application from the editors
// level of a row's actions, and the plan that starts a terminal editor.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/InstalledEditor.h"
#include "core/search/Hashing.h"

namespace kivo {

struct EditorApplication {
  std::string path;  // the application's location (a desktop entry or a bundle)
  std::string title;

  friend bool operator==(const EditorApplication&, const EditorApplication&) = default;
  std::size_t hash() const {
    std::size_t seed = 0;
    hashAppend(seed, path);
    hashAppend(seed, title);
    return seed;
  }

  // Identifier to the application's path, as the workspace answers it.
  using Locate = std::function<std::optional<std::string>(const std::string& identifier)>;

  // The 27 editors known by their bundle identifiers, in the order they are listed.
  static const std::vector<std::string>& bundleIdentifiers();
  // What is asked of the workspace for each of them on Linux: the desktop file id of the
  // editor's Linux build where it has one, else its bundle identifier (which finds a bundle).
  static const std::vector<std::string>& identifiers();
  static std::vector<EditorApplication> findAll(const Locate& locate);
  static bool anyInstalled(const Locate& locate);
  // The last component without ".app" (or ".desktop"); kept whole when the short name is that
  // of a terminal editor, so the two kinds of entry stay apart.
  static std::string titleOf(const std::string& path);
};

namespace Shell {
// The login shells a start script may run in; any other becomes the fallback.
bool isAccepted(std::string_view name);
inline constexpr std::string_view fallback = "/bin/zsh";
// Single-quoted for a POSIX shell: nothing in the text is read by the shell.
std::string quote(std::string_view text);
}  // namespace Shell

struct EditorLaunch {
  std::string directory;
  std::string executable;
  std::vector<std::string> arguments;
  std::string shell;

  EditorLaunch(Editor editor, std::string executable, const std::string& target, bool isFolder, const std::string& shell);
  EditorLaunch(std::string directory, std::string executable, std::vector<std::string> arguments,
               const std::string& shell);

  std::string script() const;
  std::vector<std::string> shellArguments() const;
  std::string commandLine() const;
  std::string commandFileText() const;
  // The editor and its arguments as separate words, for terminals that start a program directly.
  std::vector<std::string> words() const;

  friend bool operator==(const EditorLaunch&, const EditorLaunch&) = default;
};

}  // namespace kivo
