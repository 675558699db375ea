#pragma once

#include <functional>
#include <optional>

#include "platform/foundation/Log.h"

namespace platform {
class UserDefaults;
}

namespace kivo {

// Looks after new versions of Kivo. Linux has no software-update framework for a program like
// this one, so the updater's controller is a stand-in: it keeps the automatic-download switch,
// and a check finds no update and says so in the log. Under tests there is no controller at
// all: the switch reads as none and a check only activates the program. Main thread only.
class Updater final {
 public:
  // `activate` brings Kivo forward before a check shows its answer.
  Updater(platform::UserDefaults& defaults, bool isRunningTests, std::function<void()> activate = {});

  bool hasController() const { return hasController_; }
  std::optional<bool> automaticUpdates() const;
  void setAutomaticUpdates(bool on);
  // A check the user asked for.
  void checkForUpdates();

  static constexpr std::string_view automaticUpdatesKey = "updaterAutomaticallyDownloads";

 private:
  platform::Logger log_;
  platform::UserDefaults& defaults_;
  bool hasController_;
  std::function<void()> activate_;
};

}  // namespace kivo
