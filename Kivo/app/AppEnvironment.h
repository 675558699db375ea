#pragma once

#include <string>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/search/AppPreferences.h"
#include "platform/system/Workspace.h"

namespace kivo {

// The desktop's applications as launcher entries: named in the user's language, their other
// names as aliases, a switched-off app left out, the user's alias added.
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

#include "Kivo/app/BridgeDispatcher.h"
#include "Kivo/launcher/LauncherController.h"

namespace kivo {
class FileIndexService;
class KivoServices;
// What the launcher controller needs of the running program; file rows come from `files`'s
// index while it has one (the service outlives the controller).
LauncherController::Environment makeLauncherEnvironment(FileIndexService* files = nullptr);

// The bridge's hooks for the feature services, added to what the launcher's hooks already do.
void connectServices(BridgeDispatcher::Parts& parts, KivoServices& services);
}  // namespace kivo
