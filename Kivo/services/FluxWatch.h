#pragma once

#include <functional>
#include <optional>

#include "platform/system/Workspace.h"

namespace kivo {

// Follows the running applications to know whether f.lux, which tints the displays by itself,
// runs: the night light steps aside while it does. Main thread only.
class FluxWatch final {
 public:
  FluxWatch() = default;
  ~FluxWatch();
  FluxWatch(const FluxWatch&) = delete;
  FluxWatch& operator=(const FluxWatch&) = delete;

  // The one watch of the process.
  static FluxWatch& shared();

  // Observes the workspace's running applications; the first delivery (the whole list) comes
  // at once, so `isRunning` is right when this returns. A second start changes nothing.
  void start(platform::Workspace& workspace);
  bool isRunning() const { return isRunning_; }

  // Called when `isRunning` changes.
  std::function<void()> onChange;

 private:
  void changed(const platform::RunningApplicationsChange& change);

  bool isRunning_ = false;
  platform::Workspace* workspace_ = nullptr;
  std::optional<platform::WorkspaceObserver> observation_;
};

}  // namespace kivo
