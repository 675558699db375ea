#include "KivoSettings/pages/AppScan.h"

#include <algorithm>
#include <set>

#include "core/search/AppCatalog.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/TextServices.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"

namespace kivo {

namespace {

platform::SerialQueue& scanQueue() {
  static platform::SerialQueue queue("dk.brenvald.kivo.appscan");
  return queue;
}

}  // namespace

AppScan::Catalog& AppScan::catalog() {
  static Catalog current = [](platform::Workspace& workspace) {
    return installedApps(workspace, AppCatalog::appFolders());
  };
  return current;
}

std::vector<AppEntry> AppScan::installedApps(platform::Workspace& workspace, const std::vector<std::string>& appFolders) {
  // Every installed app, also the ones switched off: the page lists those too. The paths are
  // the ones Kivo keys its app preferences by (a desktop entry's file, a bundle's folder).
  // Kivo adds no extra entries on this desktop (the file manager is a desktop entry like any
  // other), so neither does the page.
  std::vector<AppEntry> apps;
  std::set<std::string> known;
  for (const auto& app : workspace.applications()) {
    std::string path = app.path.string();
    if (app.name.empty() || !known.insert(path).second) continue;
    apps.emplace_back(app.name, path);
  }
  AppNameCache names;
  auto bundles = AppCatalog::build(appFolders, AppCatalog::walkDepth, {},
                                   AppPreferences{}, platform::Languages::preferred(), names,
                                   platform::defaultFileManager());
  for (auto& bundle : bundles) {
    if (known.insert(bundle.path).second) apps.push_back(std::move(bundle));
  }
  std::ranges::stable_sort(apps, [](const AppEntry& a, const AppEntry& b) {
    auto order = platform::TextServices::localizedStandardCompare(a.name, b.name);
    return order != 0 ? order < 0 : a.path < b.path;
  });
  return apps;
}

AppScan::AppScan() {
  // The workspace and the catalog are taken here, on the main thread; the queue works only
  // on what it was handed.
  auto& workspace = platform::SystemPlatform::get<platform::Workspace>();
  scanQueue().async([result = result_, scan = catalog(), workspace = &workspace] {
    auto apps = scan ? scan(*workspace) : std::vector<AppEntry>{};
    std::lock_guard lock(result->mutex);
    result->apps = std::move(apps);
    result->isDone = true;
    result->stored.notify_all();
  });
}

AppScan::~AppScan() {
  std::unique_lock lock(result_->mutex);
  result_->stored.wait(lock, [&] { return result_->isDone; });
}

std::vector<AppEntry> AppScan::take() {
  std::unique_lock lock(result_->mutex);
  result_->stored.wait(lock, [&] { return result_->isDone; });
  return std::move(result_->apps);
}

}  // namespace kivo
