#pragma once

// The focus timer's notices. On this desktop they go to the freedesktop notification service on
// the session bus; there is no permission to ask for, so notices count as allowed exactly when a
// notification service answers, and as denied when none does.

#include <atomic>
#include <optional>
#include <string>

#include "core/models/FocusRun.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace kivo {

class FocusNotifier final {
 public:
  // The system's authorization states, by their numbers.
  enum class Authorization : int { notDetermined = 0, denied = 1, authorized = 2, provisional = 3 };

  // `busAddress`: the session bus to post on; none when there is none.
  explicit FocusNotifier(std::optional<std::string> busAddress, platform::RunLoop& main = platform::mainQueue());
  ~FocusNotifier();
  FocusNotifier(const FocusNotifier&) = delete;
  FocusNotifier& operator=(const FocusNotifier&) = delete;

  std::optional<Authorization> lastAuthorization() const { return lastAuthorization_; }
  // What the focus-timer status reply says of notices.
  bool allowsNotices() const;

  // Asks the notification service whether it is there; the answer lands on the main queue.
  void refreshAuthorization();
  // Posts the notice for a phase that ended, when notices are wanted (off the main thread).
  void phaseEnded(const FocusRun& ended, std::optional<FocusPhase> next, bool wanted);
  // Posts a notice of Kivo's own (not the focus timer's), off the main thread; the service is
  // started for it where the bus can start one.
  void post(std::string title, std::string body);
  // Waits for the posting queue (tests).
  void waitUntilIdle();

  // What every notice of Kivo's names itself by, so that notification services show its icon and
  // group it with its desktop entry: the icon (a file URI, empty when the bundle has none) and
  // the hints (a floating a{sv} value).
  static std::string appIcon();
  static GVariant* hints();

 private:
  GDBusConnection* connection();  // on the queue
  std::optional<Authorization> ask();  // on the queue

  std::optional<std::string> address_;
  platform::RunLoop& main_;
  platform::Logger log_;
  std::optional<Authorization> lastAuthorization_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  GDBusConnection* connection_ = nullptr;
  platform::SerialQueue queue_{"dk.brenvald.kivo.focus.notices"};
};

}  // namespace kivo
