#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform {

// The session's accessibility bus (AT-SPI), which is what the Accessibility permission is on
// Linux: other programs publish their menus and texts on it only while its org.a11y.Status
// IsEnabled property is true. Turning that on is the session's own switch, not a setting of any
// program, so Kivo may set it when the person asks, and it lasts until the session ends.
class AccessibilityBus final {
 public:
  enum class State { absent, disabled, enabled };

  // None for the address: the session bus this process's environment names.
  explicit AccessibilityBus(std::optional<std::string> sessionBus = std::nullopt);
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  // Asks the bus now, waiting half a second at most. Absent when no session bus runs or nobody
  // owns org.a11y.Bus (it is never started for the question).
  State state() const;
  // Sets IsEnabled to true, starting the bus's service where the session can; answers the
  // state after.
  State enable() const;

  // Calls `changed` with each new state, on a thread of its own: when IsEnabled changes
  // (PropertiesChanged) and when the bus's service comes or goes. Replaces an earlier watch.
  void watch(std::function<void(State)> changed);

  static const char* name(State state);

 private:
  friend struct AccessibilityBusSignals;
  std::string address() const;
  void stopWatching();
  // A signal of the watched bus came: it says what holds now.
  void signalled();

  std::optional<std::string> sessionBus_;
  std::function<void(State)> changed_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* watching_ = nullptr;
  // The watch's subscriptions to the bus's signals, which are handed this object; they are ended
  // before it goes (the bus itself lets go of what a subscription holds only when its
  // connection is finalised, which may be later).
  unsigned subscriptions_[2] = {0, 0};
  std::thread thread_;
};

}  // namespace platform
