#include "Kivo/app/AppEnvironment.h"

#include "Kivo/app/ContainerLookup.h"
#include "Kivo/app/DesktopCatalog.h"

#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/services/FileIndexService.h"

#include <algorithm>
#include <map>

#include "core/search/AppCatalog.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SystemPlatform.h"
#include "shared/LogSubsystem.h"
#include "shared/ScreenHelpers.h"

namespace kivo {

std::vector<AppEntry> desktopAppEntries(const std::vector<platform::DesktopApplication>& apps,
                                        const AppPreferences& preferences) {
  std::vector<AppEntry> entries;
  for (const auto& app : apps) {
    std::string path = app.path.string();
    AppPreference preference = preferences.preference(path);
    if (!preference.isEnabled || app.name.empty()) continue;
    std::vector<std::string> aliases;
    if (!preference.alias.empty()) aliases.push_back(preference.alias);
    for (const auto& [language, name] : app.localizedNames) {
      if (name != app.name && std::ranges::find(aliases, name) == aliases.end()) aliases.push_back(name);
    }
    entries.emplace_back(app.name, path, std::nullopt, AppCatalog::modificationDate(path), aliases);
  }
  return entries;
}

std::vector<AppEntry> loadAllApps(platform::Workspace& workspace, const AppPreferences& preferences) {
  std::vector<AppEntry> all = desktopAppEntries(workspace.applications(), preferences);
  auto bundles = AppCatalog::build(AppCatalog::appFolders(), AppCatalog::walkDepth, {}, preferences,
                                   platform::Languages::preferred(), AppNameCache::shared(),
                                   platform::defaultFileManager());
  for (auto& bundle : bundles) {
    bool known = std::ranges::any_of(all, [&](const AppEntry& entry) { return entry.path == bundle.path; });
    if (!known) all.push_back(std::move(bundle));
  }
  std::ranges::stable_sort(all, [](const AppEntry& a, const AppEntry& b) {
    return a.name != b.name ? a.name < b.name : a.path < b.path;
  });
  return all;
}

std::vector<std::string> defaultAppPaths(platform::Workspace& workspace) {
  auto apps = workspace.applications();
  auto byCategory = [&](std::initializer_list<const char*> categories) -> std::optional<std::string> {
    for (const char* category : categories) {
      for (const auto& app : apps) {
        if (std::ranges::find(app.categories, category) != app.categories.end()) return app.path.string();
      }
    }
    return std::nullopt;
  };
  auto byURL = [&](const std::string& text) -> std::optional<std::string> {
    auto url = platform::URL::parse(text);
    if (!url) return std::nullopt;
    auto app = workspace.urlForApplicationToOpen(*url);
    if (!app) return std::nullopt;
    return app->string();
  };
  auto firstOf = [](std::optional<std::string> a, std::optional<std::string> b) { return a ? a : b; };

  std::vector<std::optional<std::string>> roles{
      firstOf(byURL("https://example.org/"), byCategory({"WebBrowser"})),
      firstOf(byURL("mailto:someone@example.org"), byCategory({"Email"})),
      byCategory({"InstantMessaging", "Chat"}),
      byCategory({"Calendar"}),
      byCategory({"TextEditor"}),
      firstOf(byURL(platform::URL::fileURL(platform::Folders::home().string()).absoluteString()),
              byCategory({"FileManager"})),
      byCategory({"Photography", "Viewer"}),
      byCategory({"Music", "Player"}),
      byCategory({"Settings"}),
  };
  std::vector<std::string> paths;
  for (auto& role : roles) {
    if (role && std::ranges::find(paths, *role) == paths.end()) paths.push_back(*role);
  }
  return paths;
}

std::string kivoDataFolder() {
  auto folder = platform::Folders::applicationSupport() / logSubsystem();
  (void)platform::Folders::createPrivateFolder(folder);
  return folder.string();
}

LauncherController::Environment makeLauncherEnvironment(FileIndexService* files) {
  LauncherController::Environment environment;
  if (files != nullptr) {
    // Asked on each keystroke: the service swaps in a rebuilt index whole, and the query holds
    // the one it started with until it is answered. An index that no longer reads is built
    // again rather than searched.
    environment.fileSearch = [files]() -> PanelResults::FileSearch {
      if (!files->checkIndex()) return {};
      std::shared_ptr<const FileIndex> index = files->index();
      FileIndex::HabitEntries habits = files->habits();
      return [index, habits = std::move(habits)](const std::string& query, const std::optional<FileEnding>& ending,
                                                 int limit, const PanelResults::HabitBonus& bonus) {
        FileIndex::Bonus scored;
        if (bonus) scored = [&bonus](std::string_view path) -> std::int64_t { return bonus(std::string(path)); };
        return index->search(query, ending, limit, scored, habits);
      };
    };
  }
  environment.dataFolder = kivoDataFolder();
  environment.extraApps = {LauncherEntries::settingsAppEntry()};
  environment.ownEntries = LauncherEntries::settingsPageEntries();
  const auto& intro = LauncherEntries::introEntries();
  environment.ownEntries.insert(environment.ownEntries.end(), intro.begin(), intro.end());
  environment.isTestRun = isRunningTests();
  // The catalog is read off the main thread; the preferences are a copy taken here.
  auto preferences = AppPreferences::load(platform::standardDefaults());
  environment.loadApps = [preferences] {
    return loadAllApps(platform::SystemPlatform::get<platform::Workspace>(), preferences);
  };
  // The desktop's settings panels, hidden ones included: read with the catalog, so a panel
  // installed or removed shows at the next rebuild.
  environment.loadSettingsPanes = [](const std::vector<std::string>& languages) {
    std::vector<AppEntry> rows;
    auto panels = DesktopCatalog::settingsPanels(platform::Languages::processEnvironment(), languages);
    for (const auto& pane : SystemSettings::desktopPanes(panels)) rows.push_back(pane.entry());
    return rows;
  };
  environment.defaultAppPaths = defaultAppPaths(platform::SystemPlatform::get<platform::Workspace>());
  environment.screenWithMouse = [] { return screenWithMouse(); };
  // Linux keeps no synced containers: the lookup finds no folder and answers none, without a
  // child; an answer would still reach the list's path subtitles.
  environment.lookUpContainerNames = [home = platform::Folders::home().string()](const ContainerNames& known) {
    return ContainerLookup::lookUp(home, known);
  };
  return environment;
}

}  // namespace kivo
