#pragma once

#include <string>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/search/AppPreferences.h"
#include "platform/system/Workspace.h"

namespace kivo {

// The name an app of the desktop has in English: its Name[en] where it has one, else its
// untranslated Name (none when it has neither).
std::vector<std::string> englishNames(const platform::DesktopApplication& app);

// The desktop's applications as launcher entries: named in the user's language, their English
// name as an alias (where it differs), a switched-off app left out, the user's alias added.
std::vector<AppEntry> desktopAppEntries(const std::vector<platform::DesktopApplication>& apps,
                                        const AppPreferences& preferences);

// Every app the launcher offers: the desktop's entries and the app bundles of the app folders,
// sorted by name (then path); a desktop entry and a bundle never share a path.
std::vector<AppEntry> loadAllApps(platform::Workspace& workspace, const AppPreferences& preferences);

// The idle list's roles, in order (browser, mail, messages, calendar, notes, file manager,
// photos, music, settings), each as the desktop's app for it; a role without one is left out.
std::vector<std::string> defaultAppPaths(platform::Workspace& workspace);

// Kivo's folder under Application Support, made private on first use.
std::string kivoDataFolder();

}  // namespace kivo

#include <filesystem>
#include <functional>
#include <optional>

#include "Kivo/app/BridgeDispatcher.h"
#include "Kivo/launcher/LauncherController.h"
#include "shared/LogSubsystem.h"

namespace kivo {
class FileIndexService;
class KivoServices;

// The platform's ends the launcher reaches through: the desktop, the pasteboard, the settings,
// the folders and the screens. The program leaves each at none (the system's, and the standard
// defaults or, in a test run, an empty domain of the controller's own); unit tests put simulated
// ones and folders of their own in their place.
struct LauncherEnds {
  platform::Workspace* workspace = nullptr;
  platform::Pasteboard* pasteboard = nullptr;
  platform::UserDefaults* defaults = nullptr;
  std::filesystem::path dataFolder;  // empty: Kivo's folder under Application Support
  std::string home;                  // empty: the user's
  // The folders whose app bundles join the desktop's apps; none: the platform's app folders.
  std::optional<std::vector<std::string>> appFolders;
  bool isTestRun = isRunningTests();
  std::function<std::optional<platform::Screen>()> screenWithMouse;  // none: the screen under the pointer
};

// What the launcher controller gets from the running program, assembled here for the program
// and for the tests alike: file rows come from `files`'s index while it has one, the feature
// rows, the clipboard, menus, terminals and typing from `services` (both outlive the
// controller).
LauncherController::Environment makeLauncherEnvironment(const LauncherEnds& ends = {}, FileIndexService* files = nullptr,
                                                        KivoServices* services = nullptr);

// The bridge's hooks for the feature services, added to what the launcher's hooks already do.
void connectServices(BridgeDispatcher::Parts& parts, KivoServices& services);
}  // namespace kivo
