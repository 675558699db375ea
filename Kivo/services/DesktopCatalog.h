#pragma once

// The desktop's own applications as the core's models want them: its settings panels stand in
// for the system's settings panes, its terminal emulators and editors are found by their desktop
// entries. Every lookup takes the environment it reads, so tests give their own folders.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files/EditorApplication.h"
#include "core/files/Terminal.h"
#include "core/sources/SystemSettings.h"
#include "platform/system/DesktopEntries.h"
#include "platform/system/Workspace.h"

namespace kivo::DesktopCatalog {

using Environment = platform::DesktopEntries::Environment;

// The desktop's settings panels (its workspace's, hidden ones included) as the core's panels:
// named as the desktop names them, answering also to their English names and their keywords.
std::vector<SystemSettings::DesktopPanel> settingsPanels(const std::vector<platform::DesktopApplication>& panels);

// The entry of a terminal: the first of its Linux builds' desktop ids the desktop has; for
// Terminal, the desktop's own terminal emulator (an entry of the TerminalEmulator category that
// is none of the named terminals, else any one).
std::optional<platform::DesktopEntry> terminalEntry(Terminal terminal, const Environment& environment);
// The terminals whose entries exist.
std::set<Terminal> installedTerminals(const Environment& environment);

// The editors of the editors level, found by their desktop ids (or bundle identifiers).
std::vector<EditorApplication> editorApplications(const Environment& environment);
// The path of the application for an identifier: a desktop entry's file, none when the desktop
// has no such entry.
std::optional<std::string> applicationPath(const std::string& identifier, const Environment& environment);

}  // namespace kivo::DesktopCatalog
