#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Dispatch.h"

#include "platform/system/Workspace.h"

namespace kivo {

// Follows the running applications to know whether f.lux, which tints the displays by itself,
// runs, and looks every few seconds for the colour tools of this desktop that do the same
// (redshift, gammastep, xflux, GNOME's and KDE's own night light): the night light steps aside
// while any of them does. Main thread only; the looks after the first are made on a worker.
class FluxWatch final {
 public:
  // How often the other tools are looked for: they start and end without a window or an
  // entry the workspace would report.
  static constexpr std::chrono::seconds toolPollInterval{5};
  // Where the other tools are looked for; none: not at all.
  using ToolCheck = std::function<std::optional<std::string>()>;

  FluxWatch() = default;
  // Looks on `loop` (none: the main queue).
  explicit FluxWatch(ToolCheck tools, platform::RunLoop* loop = nullptr) : tools_(std::move(tools)), loop_(loop) {}
  ~FluxWatch();
  FluxWatch(const FluxWatch&) = delete;
  FluxWatch& operator=(const FluxWatch&) = delete;

  // The one watch of the process, looking for this desktop's tools.
  static FluxWatch& shared();

  // Observes the workspace's running applications; the first delivery (the whole list) comes
  // at once, so `isRunning` is right when this returns. A second start changes nothing.
  void start(platform::Workspace& workspace);
  bool isRunning() const { return fluxRunning_ || tool_.has_value(); }
  // The other tool seen at the last look, or none.
  const std::optional<std::string>& tool() const { return tool_; }

  // Called when `isRunning` changes.
  std::function<void()> onChange;

 private:
  void changed(const platform::RunningApplicationsChange& change);
  void lookForTools();
  // The answer of a look: kept, told if it changes `isRunning`, and the next look asked for.
  void found(std::optional<std::string> tool);

  ToolCheck tools_;
  platform::RunLoop* loop_ = nullptr;
  std::optional<std::string> tool_;
  platform::WorkItem nextLook_;
  bool fluxRunning_ = false;
  platform::Workspace* workspace_ = nullptr;
  std::optional<platform::WorkspaceObserver> observation_;
  // Closed once the watch has ended: a look's answer on its way is then dropped.
  struct Answers {
    std::mutex mutex;
    bool open = true;
  };
  std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

}  // namespace kivo
