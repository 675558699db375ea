#pragma once

#include <string>
#include <vector>

#include "core/search/AppEntry.h"

namespace kivo {

// The launcher's own entries besides the installed apps: the settings program as a whole, one
// per settings page, and the intro and the tour. Each carries Kivo's bundle path, so its row
// shows Kivo's icon, and an opening that says what Return does.
namespace LauncherEntries {

AppEntry settingsAppEntry(const std::string& bundlePath);
std::vector<AppEntry> settingsPageEntries(const std::string& bundlePath);
std::vector<AppEntry> introEntries(const std::string& bundlePath);
// Only the icon request of Kivo's own icon among the idle rows.
AppEntry ownAppEntry(const std::string& bundlePath);

// The same, for the running program's bundle, made once.
const AppEntry& settingsAppEntry();
const std::vector<AppEntry>& settingsPageEntries();
const std::vector<AppEntry>& introEntries();
const AppEntry& ownAppEntry();

}  // namespace LauncherEntries
}  // namespace kivo
