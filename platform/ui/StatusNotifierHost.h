#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/StatusBar.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GVariant GVariant;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace platform {

class Menu;
class MenuItem;

// Status items on a Linux desktop: each item is a StatusNotifierItem on the session bus, with
// its menu exported as a com.canonical.dbusmenu, registered with the desktop's tray (the
// org.kde.StatusNotifierWatcher). While no such tray answers the items are still exported
// (an X desktop shows them in its XEmbed tray meanwhile); a tray that comes later gets them.
//
// The bus is served on the main run loop: GDBus's worker thread wakes a GLib context of ours,
// whose descriptors are run-loop sources, so every item's method runs on the main thread.
class StatusNotifierHost final : public StatusBarHost {
 public:
  enum class Failure { noBus };

  // Connects to the bus at `address` (a D-Bus address), or to the session bus when empty.
  [[nodiscard]] static std::expected<std::shared_ptr<StatusNotifierHost>, Failure> connect(std::string address = {});
  ~StatusNotifierHost() override;
  StatusNotifierHost(const StatusNotifierHost&) = delete;
  StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

  // Items always show once a tray answers: one that starts after them (a desktop panel that
  // comes up after a program started at login) learns of every item made before it.
  bool isAvailable() const override { return true; }
  void itemAdded(StatusItem& item) override;
  void itemChanged(StatusItem& item) override;
  void itemRemoved(StatusItem& item) override;

  // The object path an item is exported at, for tests and logs; empty for one not exported.
  std::string objectPath(const StatusItem& item) const;
  // The bus's unique name of this connection.
  std::string uniqueName() const;
  // Whether a tray (the watcher) answers on the bus now.
  bool watcherPresent() const { return watcherPresent_; }
  // Told when the watcher comes or goes, after the items were told.
  std::function<void(bool present)> onWatcherChange;

  static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";

 private:
  StatusNotifierHost() = default;
  struct Exported;
  void serveContext();
  bool attachBus(std::string* failure);
  void busLost();
  void scheduleReconnect();
  void exportObjects(const std::shared_ptr<Exported>& exported);
  void watcherAppeared();
  void watcherVanished();
  void registerWithWatcher(Exported& exported);
  void emit(const Exported& exported, const char* signal);
  GVariant* itemProperty(const Exported& exported, const std::string& name) const;
  void itemMethod(Exported& exported, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* menuProperty(const std::string& name) const;
  void menuMethod(Exported& exported, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* menuLayout(Exported& exported, int parent, int depth);
  GVariant* menuItemProperties(Exported& exported, int id);
  Exported* find(const StatusItem& item);

  GDBusConnection* bus_ = nullptr;
  std::string address_;
  unsigned long closedHandler_ = 0;
  std::optional<RunLoop::TimerId> retry_;
  unsigned retrySeconds_ = 1;
  GMainContext* context_ = nullptr;
  std::vector<RunLoop::SourceId> sources_;
  RunLoop* loop_ = nullptr;
  unsigned watch_ = 0;
  bool watcherPresent_ = false;
  std::vector<std::shared_ptr<Exported>> exported_;
  int nextNumber_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
