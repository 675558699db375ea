#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/system/Workspace.h"
#include "platform/ui/StatusBar.h"
#include "window-engine/SpaceWatcher.h"

namespace kivo {

// A status item that tells which desktop the user is on: one dot per desktop of the display the
// bar is on, the current one filled. It follows switches by the user, the engine's desktop keys
// and throws. Main thread.
class SpaceIndicator final {
 public:
  explicit SpaceIndicator(platform::StatusBar& bar = platform::StatusBar::system());
  ~SpaceIndicator();
  SpaceIndicator(const SpaceIndicator&) = delete;
  SpaceIndicator& operator=(const SpaceIndicator&) = delete;

  void refresh();
  // Takes the item away for good.
  void remove();

  // "●○○" for the first of three; none below two desktops.
  static std::optional<std::string> title(int index, int count);

  const std::shared_ptr<platform::StatusItem>& statusItem() const { return statusItem_; }
  const std::optional<std::string>& shownTitle() const { return shownTitle_; }
  int titleChanges() const { return titleChanges_; }

 private:
  void clear();

  platform::StatusBar& bar_;
  std::shared_ptr<platform::StatusItem> statusItem_;
  std::shared_ptr<vrel::SpaceWatcher> watcher_;
  std::optional<platform::WorkspaceObserver> observer_;
  std::optional<std::string> shownTitle_;
  int titleChanges_ = 0;
  std::shared_ptr<SpaceIndicator*> self_;
};

}  // namespace kivo
