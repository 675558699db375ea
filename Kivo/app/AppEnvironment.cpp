#include "Kivo/app/AppEnvironment.h"

#include "Kivo/app/ContainerLookup.h"
#include "Kivo/app/CurrencyFetch.h"

#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/services/CaffeineService.h"
#include "Kivo/services/ClipboardHistoryService.h"
#include "Kivo/services/DesktopCatalog.h"
#include "Kivo/services/FileIndexService.h"
#include "Kivo/services/FileThumbnail.h"
#include "Kivo/services/FluxWatch.h"
#include "Kivo/services/FocusNotifier.h"
#include "Kivo/services/KivoServices.h"
#include "Kivo/services/MenuSearchService.h"
#include "platform/system/Thumbnailers.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/models/FocusTimer.h"
#include "core/search/AppCatalog.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SystemPlatform.h"
#include "shared/LogSubsystem.h"
#include "shared/ScreenHelpers.h"

namespace kivo {

namespace {

// The reference date of property-list dates, 2001-01-01, in Unix seconds.
constexpr double referenceDateOffset = 978307200;

CurrencyFetch::Clock::time_point timePoint(platform::PlistDate date) {
  auto seconds = std::chrono::duration<double>(date.secondsSinceReferenceDate + referenceDateOffset);
  return CurrencyFetch::Clock::time_point(std::chrono::duration_cast<CurrencyFetch::Clock::duration>(seconds));
}

platform::PlistDate plistDate(CurrencyFetch::Clock::time_point point) {
  double seconds = std::chrono::duration<double>(point.time_since_epoch()).count();
  return {seconds - referenceDateOffset};
}

// Runs what a hook did before, then `more`.
std::function<void()> also(std::function<void()> before, std::function<void()> more) {
  if (!before) return more;
  return [before = std::move(before), more = std::move(more)] {
    before();
    more();
  };
}

}  // namespace

std::vector<std::string> englishNames(const platform::DesktopApplication& app) {
  // One English name, as a bundle has: Name[en] where the entry has one, else the untranslated Name.
  if (auto english = app.localizedNames.find("en"); english != app.localizedNames.end()) return {english->second};
  if (!app.untranslatedName.empty()) return {app.untranslatedName};
  return {};
}

std::vector<AppEntry> desktopAppEntries(const std::vector<platform::DesktopApplication>& apps,
                                        const AppPreferences& preferences) {
  std::vector<AppEntry> entries;
  for (const auto& app : apps) {
    std::string path = app.path.string();
    AppPreference preference = preferences.preference(path);
    if (!preference.isEnabled || app.name.empty()) continue;
    std::vector<std::string> aliases;
    for (const auto& name : englishNames(app)) {
      if (name != app.name && std::ranges::find(aliases, name) == aliases.end()) aliases.push_back(name);
    }
    if (!preference.alias.empty()) aliases.push_back(preference.alias);
    entries.emplace_back(app.name, path, std::nullopt, AppCatalog::modificationDate(path), aliases);
  }
  return entries;
}

namespace {

std::vector<AppEntry> loadAllApps(const std::vector<platform::DesktopApplication>& desktopApps,
                                  const AppPreferences& preferences, const std::vector<std::string>& folders) {
  std::vector<AppEntry> all = desktopAppEntries(desktopApps, preferences);
  auto bundles = AppCatalog::build(folders, AppCatalog::walkDepth, {}, preferences,
                                   platform::Languages::preferred(), AppNameCache::shared(),
                                   platform::defaultFileManager());
  for (auto& bundle : bundles) {
    bool known = std::ranges::any_of(all, [&](const AppEntry& entry) { return entry.path == bundle.path; });
    if (!known) all.push_back(std::move(bundle));
  }
  AppCatalog::sortByName(all);
  return all;
}

std::vector<std::string> defaultAppPaths(platform::Workspace& workspace, const std::vector<platform::DesktopApplication>& apps) {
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

// The desktop's apps as a catalog build read them, for the roles' paths read right after in the
// same build: one build reads the desktop entries once. Both run on the catalog's queue.
class LastAppsRead {
 public:
  void keep(std::vector<platform::DesktopApplication> apps) {
    std::lock_guard lock(mutex_);
    apps_ = std::move(apps);
  }
  // The desktop's calculator among the apps a build read, read here when it read none.
  std::optional<std::string> calculator(platform::Workspace& workspace) {
    std::lock_guard lock(mutex_);
    if (!apps_) apps_ = workspace.applications();
    for (const auto& app : *apps_) {
      if (std::ranges::find(app.categories, "Calculator") != app.categories.end()) return app.path.string();
    }
    return std::nullopt;
  }
  std::optional<std::vector<platform::DesktopApplication>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(apps_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::vector<platform::DesktopApplication>> apps_;
};

}  // namespace

std::vector<AppEntry> loadAllApps(platform::Workspace& workspace, const AppPreferences& preferences) {
  return loadAllApps(workspace.applications(), preferences, AppCatalog::appFolders());
}

std::vector<std::string> defaultAppPaths(platform::Workspace& workspace) {
  return defaultAppPaths(workspace, workspace.applications());
}

std::string kivoDataFolder() {
  auto folder = platform::Folders::applicationSupport() / logSubsystem();
  (void)platform::Folders::createPrivateFolder(folder);
  return folder.string();
}

LauncherController::Environment makeLauncherEnvironment(const LauncherEnds& ends, FileIndexService* files,
                                                        KivoServices* services) {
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
    environment.fileIndexHistory = [files](const LaunchHistory& history) {
      files->setHistory(history);
      files->refreshHabits();
    };
    environment.warmUpFileIndex = [files] { files->warmUp(); };
  }
  environment.workspace = ends.workspace;
  environment.pasteboard = ends.pasteboard;
  environment.defaults = ends.defaults;
  environment.home = ends.home;
  environment.dataFolder = ends.dataFolder.empty() ? std::filesystem::path(kivoDataFolder()) : ends.dataFolder;
  environment.extraApps = {LauncherEntries::settingsAppEntry()};
  environment.ownEntries = LauncherEntries::settingsPageEntries();
  const auto& intro = LauncherEntries::introEntries();
  environment.ownEntries.insert(environment.ownEntries.end(), intro.begin(), intro.end());
  environment.isTestRun = ends.isTestRun;
  // The euro rates come from the cache in the data folder or a child copy of Kivo; a test run
  // starts no child.
  if (!environment.isTestRun) {
    environment.currencyCheck = [cache = environment.dataFolder / CurrencyRates::fileName](platform::PlistDate at) {
      auto outcome = CurrencyFetch::outcome(cache, timePoint(at));
      return LauncherController::CurrencyCheck{outcome.rates, plistDate(outcome.nextCheck)};
    };
  }
  platform::Workspace* workspace = ends.workspace;
  if (workspace == nullptr) workspace = &platform::SystemPlatform::get<platform::Workspace>();
  // The catalog is read off the main thread, with the preferences each build read before it.
  auto lastRead = std::make_shared<LastAppsRead>();
  environment.loadApps = [workspace, lastRead, folders = ends.appFolders](const AppPreferences& preferences) {
    auto desktopApps = workspace->applications();
    lastRead->keep(desktopApps);
    return loadAllApps(desktopApps, preferences, folders ? *folders : AppCatalog::appFolders());
  };
  environment.currencyCode = platform::Locale::currencyCode();
  // Read with the catalog: finding the roles' apps reads every desktop entry, which the start
  // does not wait for.
  environment.loadDefaultAppPaths = [workspace, lastRead] {
    auto desktopApps = lastRead->take();
    return desktopApps ? defaultAppPaths(*workspace, *desktopApps) : defaultAppPaths(*workspace);
  };
  environment.loadCalculatorPath = [workspace, lastRead] { return lastRead->calculator(*workspace); };
  environment.screenWithMouse = ends.screenWithMouse ? ends.screenWithMouse : [] { return screenWithMouse(); };
  // The desktop's settings panels, hidden ones included: read with the catalog, so a panel
  // installed or removed shows at the next rebuild.
  // They come from the same desktop as the apps (the simulated one of a test, too), from the
  // reading the apps were just read with.
  environment.loadSettingsPanes = [workspace](const std::vector<std::string>&) {
    std::vector<AppEntry> rows;
    auto panels = DesktopCatalog::settingsPanels(workspace->settingsPanels());
    for (const auto& pane : SystemSettings::desktopPanes(panels)) rows.push_back(pane.entry());
    return rows;
  };
  // Linux keeps no synced containers: the lookup finds no folder and answers none, without a
  // child; an answer would still reach the list's path subtitles.
  std::string home = ends.home.empty() ? platform::Folders::home().string() : ends.home;
  environment.lookUpContainerNames = [home](const ContainerNames& known) { return ContainerLookup::lookUp(home, known); };
  // File pictures come from the desktop's thumbnail cache and thumbnailers, looked up anew for
  // each picture; a home of its own (a test's) has its own cache and thumbnailers.
  auto variables = [home = ends.home] {
    auto system = platform::Languages::processEnvironment();
    if (home.empty()) return system;
    return platform::Languages::Environment([home, system](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return home;
      if (name == "XDG_CACHE_HOME" || name == "XDG_DATA_HOME") return std::nullopt;
      return system(name);
    });
  };
  environment.thumbnail = [variables](const std::string& path, double side, double scale, std::stop_token stop) {
    return FileThumbnail::make(FileThumbnail::Source::standard(variables()), path, side, scale, std::move(stop));
  };
  // Beside pictures, PDF and EPUB, the card asks for every kind an installed thumbnailer draws
  // (films, documents). A selection asks on the main thread, so the thumbnailers are read again
  // at most once a minute and the file's type is judged by its name alone.
  struct Installed {
    std::vector<platform::Thumbnailer> thumbnailers;
    std::optional<std::chrono::steady_clock::time_point> read;
  };
  environment.thumbnailKnows = [variables, installed = std::make_shared<Installed>()](const std::string& path) {
    auto now = std::chrono::steady_clock::now();
    if (!installed->read || now - *installed->read > std::chrono::minutes(1)) {
      installed->thumbnailers = platform::Thumbnailers::scan(variables());
      installed->read = now;
    }
    if (installed->thumbnailers.empty()) return false;
    return platform::Thumbnailers::forType(installed->thumbnailers, platform::Thumbnailers::mimeTypeOf(path, {}))
        .has_value();
  };
  if (services != nullptr) {
    environment.clipboard = &services->clipboard();
    environment.terminals = &services->terminals();
    environment.insertion = &services->textInsertion();
    environment.menus = &services->menus();
    environment.services = services;
  }
  return environment;
}

void connectServices(BridgeDispatcher::Parts& parts, KivoServices& services) {
  auto* all = &services;
  auto& hooks = parts.services;
  hooks.caffeineSettingsDidChange = [all] { all->caffeine().settingsDidChange(); };
  hooks.clipboardApplySettings = [all] { all->clipboard().applySettings(); };
  hooks.clearClipboard = [all] { return all->clipboard().clearAll(); };
  hooks.snippetCatchUp = [all] { all->reloadSnippets(); };
  hooks.screenshotRefresh = [all] { all->reloadScreenshots(); };
  hooks.fluxIsRunning = [] { return FluxWatch::shared().isRunning(); };
  auto& launcher = parts.launcher;
  launcher.refreshCaffeineIndicator = also(launcher.refreshCaffeineIndicator, [all] { all->refreshCaffeineIndicator(); });
  launcher.reloadFocusSettings = also(launcher.reloadFocusSettings, [all] { all->reloadFocusSettings(); });
  launcher.reloadSnippets = also(launcher.reloadSnippets, [all] { all->reloadSnippets(); });
  launcher.reloadClipboardSettings = also(launcher.reloadClipboardSettings, [all] { all->clipboard().applySettings(); });
  launcher.reloadNightLight = also(launcher.reloadNightLight, [all] { all->reloadNightLight(); });
  launcher.reloadMenuDoor = also(launcher.reloadMenuDoor, [all] { all->menus().settingsDidChange(); });
  if (!launcher.clearFocusHistory) {
    launcher.clearFocusHistory = [all] { FocusTimer::setHistory(all->defaults(), {}); };
  }
  if (!launcher.focusNotificationAuthorized) {
    launcher.focusNotificationAuthorized = [all]() -> std::optional<bool> {
      if (!all->focusNotifier().lastAuthorization()) return std::nullopt;
      return all->focusNotifier().allowsNotices();
    };
  }
}

}  // namespace kivo
