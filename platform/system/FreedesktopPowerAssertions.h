#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/system/PowerAssertions.h"

typedef struct _GDBusConnection GDBusConnection;

namespace platform {

// Keep-awake assertions as the freedesktop desktop holds them:
// - display: an inhibitor of the session's screen saver (org.freedesktop.ScreenSaver Inhibit on
//   the session bus), else the X screen-saver extension's suspend together with a running
//   xscreensaver told again and again that the person is there, which that suspend does not
//   reach;
// - system: a logind inhibitor of idle and sleep (org.freedesktop.login1 Inhibit, "block") on the
//   system bus, else the session's screen-saver inhibitor, which keeps the desktop from idling
//   into sleep as well;
// - disk: Linux spins disks down by itself and offers no inhibitor, so the assertion holds
//   nothing and succeeds.
// An assertion nothing can hold fails with notPermitted and a log line. Assertions with a
// time-out are released by a timer on the main queue; whatever is still held is released when
// the object goes away, and the buses drop the inhibitors of a process that ended.
class FreedesktopPowerAssertions final : public PowerAssertions {
 public:
  struct Options {
    std::optional<std::string> sessionBusAddress;  // none: the user's session bus
    std::optional<std::string> systemBusAddress;   // none: the system bus
    // Suspends (true) or resumes (false) the X screen saver; answers whether the server did.
    std::function<bool(bool suspend)> suspendScreenSaver;
    std::chrono::milliseconds callTimeout{2000};
    // Tells a screen-saver program that runs beside the server's own and answers on no bus
    // (xscreensaver) that the person is there, which restarts its idle time; answers whether
    // one runs and was told. Called again every `screenSaverNudgeInterval` while a display
    // assertion rests on it, on the main queue.
    std::function<bool()> nudgeScreenSaver;
    std::chrono::milliseconds screenSaverNudgeInterval{4000};
    // How often, while an inhibitor of the session's screen saver is held, the session bus is
    // looked at: one that went and came back (the service with it) is asked again.
    std::chrono::milliseconds busCheckInterval{5000};
  };

  explicit FreedesktopPowerAssertions(Options options);
  ~FreedesktopPowerAssertions() override;

  [[nodiscard]] std::expected<PowerAssertionID, std::int32_t> create(const PowerAssertionRequest& request) override;
  std::int32_t release(PowerAssertionID id) override;

 private:
  struct Held {
    PowerAssertionRequest request;
    std::optional<std::uint32_t> screenSaverCookie;
    bool cookieLost = false;  // its bus went: asked for again when one answers
    int inhibitorDescriptor = -1;
    bool suspendedScreenSaver = false;
    bool nudgesScreenSaver = false;
    RunLoop* timerLoop = nullptr;
    RunLoop::TimerId timer = 0;
  };

  GDBusConnection* bus(bool system, bool quiet = false);
  std::optional<std::uint32_t> inhibitScreenSaver(const PowerAssertionRequest& request);
  int inhibitSleep(const PowerAssertionRequest& request);
  void letGo(Held& held);
  void nudgeWhileHeld();
  void checkBusWhileHeld();
  void inhibitAgain();

  Options options_;
  std::recursive_mutex mutex_;
  GDBusConnection* session_ = nullptr;
  GDBusConnection* system_ = nullptr;
  PowerAssertionID next_ = 1;
  std::map<PowerAssertionID, Held> held_;
  std::optional<RunLoop::TimerId> nudge_;
  RunLoop* nudgeLoop_ = nullptr;
  std::optional<RunLoop::TimerId> busCheck_;
  RunLoop* busCheckLoop_ = nullptr;
  bool sessionLost_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
