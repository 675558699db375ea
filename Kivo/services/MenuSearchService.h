#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/services/MenuAccessibilityAdapter.h"
#include "core/sources/MenuCache.h"
#include "core/sources/MenuCommand.h"
#include "core/sources/MenuRows.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/Workspace.h"

namespace kivo {

// The menus of the app in front, read through its accessibility on the core's menu queue, kept
// for the last few apps, dropped when an app quits, and pressed with the app brought forward
// first. Main thread only; the reads and presses run as single blocks on the core's queues and
// come back through the main queue.
class MenuSearchService final {
 public:
  using EntryHandler = std::function<void(const MenuCache::Entry&)>;
  // The bounded wait for an app to come to the front (text insertion's).
  using WaitUntilFrontmost = std::function<void(platform::RunningApplicationRef, std::function<void(bool)>)>;

  MenuSearchService(platform::UserDefaults& defaults, platform::Workspace& workspace,
                    platform::AppAccessibility& accessibility, WaitUntilFrontmost waitUntilFrontmost,
                    platform::RunLoop& main = platform::mainQueue(), pid_t ownProcess = ::getpid(),
                    bool barsLackSystemMenu = false);
  ~MenuSearchService();
  MenuSearchService(const MenuSearchService&) = delete;
  MenuSearchService& operator=(const MenuSearchService&) = delete;

  void settingsDidChange();
  std::optional<MenuSearch::App> frontmostApp();
  // The menus of the app: read now, or joined to the read of the same process in progress.
  void entry(const MenuSearch::App& app, EntryHandler done);
  void press(const MenuCommand& command);

  MenuCache cache{MenuCache::standardLimit};
  bool isObservingTerminations() const { return termination_.has_value(); }
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  struct Task {
    std::int32_t pid = 0;
    std::vector<EntryHandler> waiters;
  };
  void readAndStore(const MenuSearch::App& app, std::shared_ptr<Task> task);
  void pressNow(const MenuCommand& command);

  platform::UserDefaults& defaults_;
  platform::Workspace& workspace_;
  std::shared_ptr<MenuAccessibilityAdapter> accessibility_;
  WaitUntilFrontmost waitUntilFrontmost_;
  platform::RunLoop& main_;
  pid_t ownProcess_;
  std::optional<platform::WorkspaceObserver> termination_;
  std::map<std::string, std::shared_ptr<Task>> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
