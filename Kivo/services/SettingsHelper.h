#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/SettingsDestination.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {

class SettingsHost;

// Kivo's side of KivoSettings, which lives inside Kivo's bundle and runs only while needed: it
// starts the settings program in the right role, leaves word of what it should show next,
// watches for its end (a pidfd on the main run loop) and, when KivoSettings must come back in
// another role, ends the running copy and starts the wanted role once that copy is gone. The
// bridge's port is open exactly while a start is under way or KivoSettings runs. Main thread only.
class SettingsHelper final {
 public:
  // The word left for the next KivoSettings (read and cleared by the bridge's start-up
  // questions) and what the running one shows.
  struct Word {
    std::optional<SettingsDestination> pendingDestination;
    bool pendingIntro = false;
    bool isShowingIntro = false;
    bool pendingSetup = false;
    bool pendingTour = false;
    bool isShowingTour = false;
  };

  // How the settings program is started, found, ended and brought forward. The system's
  // serve Kivo; tests give a small executable of their own through the same operations.
  struct Processes {
    // Starts the executable with the arguments; its process id, or the failure's description.
    std::function<std::expected<pid_t, std::string>(const std::filesystem::path&, const std::vector<std::string>&,
                                                    bool activates)>
        start;
    // A process running the executable that belongs to this Kivo, if any: one it started, or
    // one of this user started for its runtime folder and display. Never another Kivo's.
    std::function<std::optional<pid_t>(const std::filesystem::path&)> running;
    // Asks the process to end (politely); false when the request was refused.
    std::function<bool(pid_t)> terminate;
    // Brings its windows forward.
    std::function<bool(pid_t)> activate;
  };
  static Processes systemProcesses();

  // Where KivoSettings lives inside a bundle: Contents/Helpers/Kivo.app.
  static std::filesystem::path helperURL(const std::filesystem::path& mainBundle);
  static std::filesystem::path helperExecutable(const std::filesystem::path& mainBundle);
  // The launch arguments of the tour role.
  static const std::vector<std::string>& tourLaunchArguments();

  SettingsHelper(SettingsHost& host, std::filesystem::path executable, Processes processes,
                 platform::RunLoop* loop = nullptr);
  ~SettingsHelper();
  SettingsHelper(const SettingsHelper&) = delete;
  SettingsHelper& operator=(const SettingsHelper&) = delete;

  // Shows the settings (with `tour`, starts KivoSettings for the tour). False only when the
  // bridge's port could not be opened; nothing is started then.
  bool open(std::optional<SettingsDestination> destination, bool tour);
  bool playIntro();
  bool startTour();
  std::optional<pid_t> runningHelper() const;

  Word& word() { return word_; }
  const Word& word() const { return word_; }
  pid_t watchedPID() const { return watchedPID_; }
  bool opensAfterIntro() const { return opensAfterIntro_; }
  bool opensIntroAfterHelper() const { return opensIntroAfterHelper_; }
  bool opensTourAfterHelper() const { return opensTourAfterHelper_; }

  std::function<void()> onHelperDied;
  std::function<void()> onTourSettingsRequest;

 private:
  void observeTerminations() { observesTerminations_ = true; }
  void watch(pid_t pid);
  void stopWatching();
  void helperDied(pid_t pid);
  platform::RunLoop& loop() const;

  platform::Logger log_;
  SettingsHost& host_;
  std::filesystem::path executable_;
  Processes processes_;
  platform::RunLoop* loop_;
  Word word_;
  bool observesTerminations_ = false;
  int exitSource_ = -1;  // the pidfd of the watched process
  platform::RunLoop::SourceId exitWatch_ = 0;
  pid_t watchedPID_ = 0;
  pid_t lastDeadPID_ = 0;
  bool opensAfterIntro_ = false;
  bool opensIntroAfterHelper_ = false;
  bool opensTourAfterHelper_ = false;
  std::shared_ptr<SettingsHelper*> self_ = std::make_shared<SettingsHelper*>(this);
};

}  // namespace kivo
