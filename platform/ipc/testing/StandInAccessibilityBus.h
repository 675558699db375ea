#pragma once

#include <atomic>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform::testing {

// The session's accessibility bus as its launcher shows itself on the session bus: it owns
// org.a11y.Bus and serves /org/a11y/bus with GetAddress and the org.a11y.Status properties
// IsEnabled and ScreenReaderEnabled, which any client may set and whose changes it announces with
// PropertiesChanged. Served from a thread of its own until the object ends, which takes the name
// away as a launcher that quits does.
class StandInAccessibilityBus final {
 public:
  StandInAccessibilityBus(const std::string& address, bool enabled);
  ~StandInAccessibilityBus();
  StandInAccessibilityBus(const StandInAccessibilityBus&) = delete;
  StandInAccessibilityBus& operator=(const StandInAccessibilityBus&) = delete;

  bool ready() const { return ready_; }
  bool isEnabled() const { return enabled_; }
  // How many times a client set IsEnabled.
  int sets() const { return sets_; }
  // Changes IsEnabled from the bus's side (as another program's switch would) and announces it.
  void setEnabled(bool enabled);

  // For the service's own callbacks.
  void store(bool enabled, bool counted);

 private:
  GDBusConnection* connection_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> enabled_;
  std::atomic<int> sets_{0};
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

}  // namespace platform::testing
