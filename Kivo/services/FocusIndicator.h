#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/StatusBar.h"

namespace kivo {

// The countdown in the status bar while a focus run is in progress. Its digits are of one width,
// so the item does not jitter as they change, and an unchanged title is not drawn again.
// Main thread only.
class FocusIndicator final {
 public:
  explicit FocusIndicator(platform::StatusBar& bar);
  ~FocusIndicator();
  FocusIndicator(const FocusIndicator&) = delete;
  FocusIndicator& operator=(const FocusIndicator&) = delete;

  std::function<void()> onClick;

  void update(const std::optional<std::string>& title, const std::optional<std::string>& toolTip);
  void clicked();

  const std::shared_ptr<platform::StatusItem>& statusItem() const { return statusItem_; }
  const std::optional<std::string>& shownTitle() const { return shownTitle_; }
  // How often the title was drawn anew.
  int titleDrawings() const { return titleDrawings_; }

 private:
  platform::StatusBar& bar_;
  std::shared_ptr<platform::StatusItem> statusItem_;
  std::optional<std::string> shownTitle_;
  int titleDrawings_ = 0;
};

}  // namespace kivo
