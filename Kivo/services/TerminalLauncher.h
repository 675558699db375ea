#pragma once

// Carries out the core's terminal plans on this desktop. A terminal is found by its desktop
// entry and started directly (never through a shell) with the plan's words after its entry's
// own command, in the plan's folder when it names one. Apple events have no counterpart here:
// a plan that asks for one is carried out by its fallback, when it has one. Every failure ends
// in a line of the "terminal" log; nothing reaches the caller.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/services/DesktopCatalog.h"
#include "core/files/InstalledEditor.h"
#include "core/files/Terminal.h"
#include "platform/system/Workspace.h"

namespace kivo {

class TerminalLauncher final {
 public:
  struct Options {
    DesktopCatalog::Environment environment = platform::Languages::processEnvironment();
    // Where command files are written: a private folder of ours (0700), never the shared
    // temporary folder, where another user could put a file or a link in their place first.
    std::filesystem::path commandFolder;
  };

  TerminalLauncher(platform::Workspace& workspace, Options options);

  void openInTerminal(const TerminalRequest& request, Terminal terminal,
                      const std::optional<TerminalRequest>& fallback = std::nullopt);
  Terminal preferredTerminal();

  // The user's login shell from the password database, "/bin/zsh" when it names none.
  static std::string loginShell();
  static bool isExecutable(const std::string& path);
  // The application for a bundle identifier or desktop id.
  std::optional<std::string> applicationPath(const std::string& identifier) const;
  // The terminal editors on this machine, for the folder-browsing actions.
  std::vector<InstalledEditor> installedEditors() const;

  // The default folder for command files: "Commands" in the per-user runtime folder.
  static std::filesystem::path defaultCommandFolder();
  // Writes a command file (O_EXCL, mode 0700) in `folder`, which is made private first.
  [[nodiscard]] static std::expected<std::filesystem::path, int> writeCommandFile(const std::filesystem::path& folder,
                                                                                const std::string& text);

 private:
  // Starts the terminal's entry command with `arguments` after it, in `directory`.
  static std::expected<pid_t, int> start(const platform::DesktopEntry& entry, const std::vector<std::string>& arguments,
                                         const std::optional<std::string>& directory);
  bool isTerminalRunning(Terminal terminal);
  // The words that make a terminal run a program file.
  static std::vector<std::string> runWords(Terminal terminal, const std::string& program);

  platform::Workspace& workspace_;
  Options options_;
};

}  // namespace kivo
