#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/models/FocusTimer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PowerAssertions.h"

namespace kivo {

// The focus run in progress: its phases on the main queue's clock, and the time worked, kept in
// the focus history when the run ends. Main thread only.
//
// A run begins in the work phase of round 1 and moves through its phases as the core's
// FocusRun says (a short break after each round but the last, the long break after it, breaks
// of no length passing at once); each phase begins when the one before was due, so a late tick
// loses no time. A set that runs to its end is recorded as completed. While a run is in progress
// it holds a system-sleep assertion, so a phase does not end while the machine sleeps.
class FocusTimerService final {
 public:
  struct Running {
    FocusRun run;
    platform::PlistDate deadline;
    std::int64_t workedSeconds = 0;
    std::uint32_t assertion = 0;
  };
  static constexpr std::chrono::seconds tickInterval{1};
  static constexpr std::string_view assertionType = "PreventUserIdleSystemSleep";

  FocusTimerService(platform::UserDefaults& defaults, platform::PowerAssertions& assertions,
                    platform::RunLoop& loop = platform::mainQueue());
  ~FocusTimerService();
  FocusTimerService(const FocusTimerService&) = delete;
  FocusTimerService& operator=(const FocusTimerService&) = delete;

  std::function<void()> onChange;
  std::function<void()> onTick;
  std::function<void(const FocusRun& ended, std::optional<FocusPhase> next)> onExpire;

  void start(const FocusPreset& preset, const std::string& note);
  std::optional<FocusRun> currentRun() const;
  void finish(bool notify);
  void stop();

  const std::optional<Running>& running() const { return running_; }
  bool hasClock() const { return clock_ != 0; }

 private:
  void record(const FocusRun& run, std::int64_t worked, bool completed);
  std::int64_t remaining() const;
  void tick();
  void stopClock();
  void release();

  platform::UserDefaults& defaults_;
  platform::PowerAssertions& assertions_;
  platform::RunLoop& loop_;
  std::optional<Running> running_;
  platform::RunLoop::TimerId clock_ = 0;
};

}  // namespace kivo
