#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GSource GSource;

namespace platform {

// Tells when the machine woke from sleep (logind's PrepareForSleep(false) on the system bus)
// and when the screens woke (the session's screen saver going inactive). The signals are heard
// on a thread of its own, with its own GLib context; the callbacks run on that thread and the
// owner hops to its queue.
class WakeWatch final {
 public:
  struct Callbacks {
    std::function<void()> didWake;
    std::function<void()> screensDidWake;
  };
  // None for a bus address: the standard system or session bus, when there is one.
  WakeWatch(Callbacks callbacks, std::optional<std::string> systemBus = std::nullopt,
            std::optional<std::string> sessionBus = std::nullopt);
  ~WakeWatch();
  WakeWatch(const WakeWatch&) = delete;
  WakeWatch& operator=(const WakeWatch&) = delete;

  // Whether the watch listens on each bus (for the log and the tests).
  bool listensToSystem() const { return system_ != nullptr; }
  bool listensToSession() const { return sessionListening_; }

 private:
  // On the watch's context: connects to the session bus and listens; a bus that goes is
  // connected to again once one answers at its address.
  void listenToSession();
  void sessionLost();

  Callbacks callbacks_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_ = nullptr;
  std::optional<std::string> sessionAddress_;
  unsigned long closedHandler_ = 0;
  GSource* retry_ = nullptr;
  unsigned retrySeconds_ = 1;
  std::atomic<bool> sessionListening_{false};
  std::thread thread_;
};

}  // namespace platform
