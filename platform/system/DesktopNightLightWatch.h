#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSettings GSettings;
typedef struct _GFileMonitor GFileMonitor;

namespace platform {

// Tells when a desktop's own night light may have been switched: GNOME's setting
// ("night-light-enabled") through its change notice, KDE's through its configuration file
// ("kwinrc") changing. Nothing is read on a timer. The notices are heard on a thread of its
// own, with its own GLib context; `changed` runs there and the owner hops to its queue.
class DesktopNightLightWatch final {
 public:
  // `configFolder`: where kwinrc lives (the user's configuration folder); `gnome`: whether
  // GNOME's setting is followed.
  DesktopNightLightWatch(std::function<void()> changed, std::filesystem::path configFolder, bool gnome = true);
  ~DesktopNightLightWatch();
  DesktopNightLightWatch(const DesktopNightLightWatch&) = delete;
  DesktopNightLightWatch& operator=(const DesktopNightLightWatch&) = delete;

  // Whether GNOME's setting is followed (its schema is installed).
  bool followsGnome() const { return settings_ != nullptr; }
  bool followsKde() const { return monitor_ != nullptr; }

 private:
  std::function<void()> changed_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GSettings* settings_ = nullptr;
  GFileMonitor* monitor_ = nullptr;
  std::thread thread_;
};

}  // namespace platform
