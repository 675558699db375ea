#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/search/AppEntry.h"

namespace platform {
class Workspace;
}

namespace kivo {

// The installed apps for the app search page, found on a background queue from the moment the
// settings window is built, so that the page's first opening waits only for what is left.
class AppScan final {
 public:
  // What a scan finds, run on the scan's queue with the desktop's workspace. By default the
  // desktop's applications and the application bundles of the app folders, named in the user's
  // languages and sorted by name, then path; tests put a list of their own in its place.
  using Catalog = std::function<std::vector<AppEntry>(platform::Workspace&)>;
  static Catalog& catalog();
  // The workspace's apps and the bundles found in `appFolders` (the default scan passes
  // AppCatalog::appFolders(), which follow the user's home).
  static std::vector<AppEntry> installedApps(platform::Workspace& workspace, const std::vector<std::string>& appFolders);

  // Starts a scan on the program's one serial queue ("dk.brenvald.kivo.appscan").
  AppScan();
  // A scan still running is waited for: it works on the workspace, which must outlive it.
  ~AppScan();
  AppScan(const AppScan&) = delete;
  AppScan& operator=(const AppScan&) = delete;

  // Waits until the scan has stored its list, then hands it over.
  std::vector<AppEntry> take();

 private:
  struct Result {
    std::mutex mutex;
    std::condition_variable stored;
    bool isDone = false;
    std::vector<AppEntry> apps;
  };
  std::shared_ptr<Result> result_ = std::make_shared<Result>();
};

}  // namespace kivo
