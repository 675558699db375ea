#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/system/NightLightTools.h"
#include "platform/system/Workspace.h"

namespace kivo {

// Follows the running applications to know whether f.lux, which tints the displays by itself,
// runs, and, while the night light is on, whether one of this desktop's colour tools that do
// the same runs (redshift, gammastep, xflux, GNOME's and KDE's own night light): the night
// light steps aside while any of them does. One look at the processes when the night light is
// switched on (made on a worker); then, while it is on and no tool is followed, only processes
// new since the last look have their names read: the workspace's, and every few seconds those a
// listing of the process numbers adds (a tool started from a terminal has no window). A tool
// seen is followed until its process ends, and then the processes are looked at once more, as
// another tool may still run. Main thread only.
class FluxWatch final {
 public:
  // Where the other tools are looked for: among every process, and among some only.
  struct Tools {
    std::function<std::optional<platform::NightLightTools::Seen>()> look;
    std::function<std::optional<platform::NightLightTools::Seen>(std::span<const pid_t>)> lookAmong;
    // The running processes' numbers, ascending; none: only the workspace tells of new ones.
    std::function<std::vector<pid_t>()> processes;
    // Follows the desktops' own night-light settings, calling back (from any thread) when one
    // may have changed, for as long as what it answers is kept; none: they are not followed.
    std::function<std::shared_ptr<void>(std::function<void()>)> followDesktops;
  };
  // How often the process numbers are listed while a tool is looked for.
  static constexpr std::chrono::seconds listingInterval{5};

  FluxWatch() = default;
  // Follows on `loop` (none: the main queue).
  explicit FluxWatch(Tools tools, platform::RunLoop* loop = nullptr) : tools_(std::move(tools)), loop_(loop) {}
  ~FluxWatch();
  FluxWatch(const FluxWatch&) = delete;
  FluxWatch& operator=(const FluxWatch&) = delete;

  // The one watch of the process, looking for this desktop's tools.
  static FluxWatch& shared();

  // Observes the workspace's running applications; the first delivery (the whole list) comes
  // at once, so `isRunning` is right about f.lux when this returns. A second start changes
  // nothing.
  void start(platform::Workspace& workspace);
  // Whether the other tools are looked for (while the night light is on). Switching it on
  // looks at the processes on a worker; the answer comes back on the loop and is told through
  // `onChange`. Switching it off forgets the tool seen, without telling.
  void lookForTools(bool on);
  bool isRunning() const { return fluxRunning_ || tool_.has_value(); }
  // The other tool seen, or none.
  std::optional<std::string> tool() const { return tool_ ? std::optional(tool_->name) : std::nullopt; }
  // Whether a look at every process is under way.
  bool isLooking() const { return pendingLook_ != 0; }

  // Called when `isRunning` changes.
  std::function<void()> onChange;

 private:
  void changed(const platform::RunningApplicationsChange& change);
  void lookEverywhere();
  // The answer of a look: kept, followed to its process's end, and told if it changes `isRunning`.
  void found(std::optional<platform::NightLightTools::Seen> tool);
  void stopFollowing();
  // The listing of new process numbers, while tools are looked for and none is followed.
  void scheduleListing();
  void cancelListing();
  void listNewProcesses();
  platform::RunLoop& loop() const { return loop_ ? *loop_ : platform::mainQueue(); }

  Tools tools_;
  platform::RunLoop* loop_ = nullptr;
  bool looking_ = false;
  std::optional<platform::NightLightTools::Seen> tool_;
  int toolDescriptor_ = -1;
  // The process numbers of the last listing (or look), and the timer of the next listing.
  std::vector<pid_t> known_;
  std::optional<platform::RunLoop::TimerId> listing_;
  // The desktops' settings, followed while tools are looked for.
  std::shared_ptr<void> desktops_;
  void desktopChanged();
  platform::RunLoop::SourceId toolWatch_ = 0;
  // The look at every process under way (its number), so that an answer to a look made before
  // the night light was switched off and on again is dropped.
  std::uint64_t looks_ = 0;
  std::uint64_t pendingLook_ = 0;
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
