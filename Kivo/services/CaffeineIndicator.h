#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/StatusBar.h"

namespace kivo {

// The cup in the status bar while keep-awake holds a preset; a click on it stops the hold.
// Main thread only.
class CaffeineIndicator final {
 public:
  static constexpr std::string_view symbolName = "cup.and.saucer.fill";
  static constexpr std::string_view accessibilityDescription = "Kivo is keeping this computer awake";

  explicit CaffeineIndicator(platform::StatusBar& bar);
  ~CaffeineIndicator();
  CaffeineIndicator(const CaffeineIndicator&) = delete;
  CaffeineIndicator& operator=(const CaffeineIndicator&) = delete;

  std::function<void()> onClick;

  // Shows the item for the held preset's name, or removes it when there is none.
  void update(const std::optional<std::string>& label);
  void clicked();

  const std::shared_ptr<platform::StatusItem>& statusItem() const { return statusItem_; }
  // "Keeping this computer awake: <label>. Click to stop."
  static std::string toolTip(const std::string& label);

 private:
  platform::StatusBar& bar_;
  std::shared_ptr<platform::StatusItem> statusItem_;
};

}  // namespace kivo
