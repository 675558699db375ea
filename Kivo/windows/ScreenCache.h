#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "window-engine/Screens.h"

namespace kivo {

// The screens in the window engine's top-left coordinates, refreshed on the main thread when the
// screens change and copied out from any thread: the engine asks many times per drag and may not
// ask the display server on its own threads.
class ScreenCache final {
 public:
  ScreenCache();
  ~ScreenCache();
  ScreenCache(const ScreenCache&) = delete;
  ScreenCache& operator=(const ScreenCache&) = delete;

  vrel::ScreenSet snapshot() const;
  // Main thread. With no screens (a passing state while displays change) the last snapshot stays.
  void refresh();
  // The conversion, for a list of screens as the display server gives them (bottom-left origin).
  static vrel::ScreenSet snapshotOf(const std::vector<platform::Screen>& screens);

 private:
  mutable std::mutex mutex_;
  vrel::ScreenSet snapshot_;
  std::optional<platform::Application::ObserverToken> observer_;
};

}  // namespace kivo
