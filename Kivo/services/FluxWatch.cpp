#include "Kivo/services/FluxWatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>

#include "core/models/NightLight.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Folders.h"
#include "platform/system/DesktopNightLightWatch.h"

namespace kivo {

FluxWatch::~FluxWatch() {
  {
    // A look's answer being posted finishes first; none is posted after.
    std::lock_guard lock(answers_->mutex);
    answers_->open = false;
  }
  stopFollowing();
  cancelListing();
  if (workspace_ && observation_) workspace_->removeObserver(*observation_);
}

FluxWatch& FluxWatch::shared() {
  // Lives as long as the process, past static teardown.
  static FluxWatch* watch = new FluxWatch(
      Tools{[] { return platform::NightLightTools::look(); },
            [](std::span<const pid_t> processes) { return platform::NightLightTools::lookAmong(processes); },
            [] { return platform::NightLightTools::processIds(); },
            [](std::function<void()> changed) -> std::shared_ptr<void> {
              return std::make_shared<platform::DesktopNightLightWatch>(std::move(changed), platform::Folders::configHome());
            }});
  return *watch;
}

void FluxWatch::start(platform::Workspace& workspace) {
  if (observation_) return;
  workspace_ = &workspace;
  observation_ = workspace.observeRunningApplications(
      [this](const platform::RunningApplicationsChange& change) { changed(change); });
}

void FluxWatch::lookForTools(bool on) {
  if (on == looking_ || !tools_.look) return;
  looking_ = on;
  if (on) {
    if (tools_.followDesktops) {
      platform::RunLoop& home = loop();
      // The notice comes on the watch's own thread; it is handled on the loop, while the watch
      // (and its answers) are still open.
      desktops_ = tools_.followDesktops([this, &home, answers = answers_] {
        std::lock_guard lock(answers->mutex);
        if (!answers->open) return;
        home.post([this, answers] {
          if (answers->open) desktopChanged();
        });
      });
    }
    lookEverywhere();
  } else {
    // The night light is off: what tints meanwhile is no business of ours.
    pendingLook_ = 0;
    stopFollowing();
    cancelListing();
    known_.clear();
    desktops_.reset();
    tool_.reset();
  }
}

void FluxWatch::desktopChanged() {
  // A desktop's night light switched on, or off while it was the one seen: one look tells.
  if (!looking_ || pendingLook_ != 0) return;
  if (tool_ && tool_->name != "GNOME" && tool_->name != "KDE") return;
  lookEverywhere();
}

void FluxWatch::lookEverywhere() {
  // Reading every process's name takes milliseconds on a busy machine: it is done off the main
  // thread, so that a key typed meanwhile is not kept waiting, and the answer comes back to the
  // loop.
  const std::uint64_t look = ++looks_;
  pendingLook_ = look;
  platform::RunLoop& home = loop();
  cancelListing();
  platform::Dispatch::global([this, &home, look, tools = tools_.look, list = tools_.processes, answers = answers_] {
    // Listed before the look: a process started after the listing is new to the next one.
    std::vector<pid_t> listed = list ? list() : std::vector<pid_t>{};
    auto tool = tools();
    // The watch, and a test's loop with it, may have ended meanwhile.
    std::lock_guard lock(answers->mutex);
    if (!answers->open) return;
    home.post([this, answers, look, tool = std::move(tool), listed = std::move(listed)]() mutable {
      if (!answers->open || look != pendingLook_) return;
      pendingLook_ = 0;
      known_ = std::move(listed);
      found(std::move(tool));
    });
  });
}

void FluxWatch::found(std::optional<platform::NightLightTools::Seen> tool) {
  const bool was = isRunning();
  stopFollowing();
  tool_ = std::move(tool);
  if (tool_) {
    // The kernel tells of the tool's end through a process descriptor: nothing is read until then.
    int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, tool_->process, 0));
    if (descriptor < 0) {
      // Gone already (or a kernel without process descriptors, where its end goes unseen).
      if (errno == ESRCH) tool_.reset();
    } else {
      toolDescriptor_ = descriptor;
      toolWatch_ = loop().watch(descriptor, [this](unsigned) {
        stopFollowing();
        // Another tool may still run (an indicator beside its tool): one look tells.
        if (looking_) lookEverywhere();
      });
    }
  }
  if (!tool_) scheduleListing();
  if (isRunning() != was && onChange) onChange();
}

void FluxWatch::scheduleListing() {
  cancelListing();
  if (!looking_ || tool_ || !tools_.processes || !tools_.lookAmong) return;
  listing_ = loop().after(std::chrono::duration_cast<std::chrono::nanoseconds>(listingInterval), [this] {
    listing_.reset();
    listNewProcesses();
  });
}

void FluxWatch::cancelListing() {
  if (listing_) loop().cancel(*listing_);
  listing_.reset();
}

void FluxWatch::listNewProcesses() {
  if (!looking_ || tool_ || pendingLook_ != 0) return;
  std::vector<pid_t> listed = tools_.processes();
  std::vector<pid_t> fresh;
  std::ranges::set_difference(listed, known_, std::back_inserter(fresh));
  known_ = std::move(listed);
  if (!fresh.empty()) {
    if (auto tool = tools_.lookAmong(fresh)) {
      found(std::move(tool));
      return;
    }
  }
  scheduleListing();
}

void FluxWatch::stopFollowing() {
  if (toolWatch_ != 0) loop().unwatch(toolWatch_);
  if (toolDescriptor_ >= 0) ::close(toolDescriptor_);
  toolWatch_ = 0;
  toolDescriptor_ = -1;
}

void FluxWatch::changed(const platform::RunningApplicationsChange& change) {
  auto identifiers = [](const std::vector<platform::RunningApplicationRef>& apps) {
    std::vector<std::optional<std::string>> ids;
    for (const auto& app : apps) ids.push_back(app ? app->bundleIdentifier() : std::nullopt);
    return ids;
  };
  const bool running = NightLight::fluxRunningAfterChange(static_cast<int>(change.kind),
                                                          identifiers(change.newApplications),
                                                          identifiers(change.oldApplications), fluxRunning_);
  if (running != fluxRunning_) {
    const bool was = isRunning();
    fluxRunning_ = running;
    if (isRunning() != was && onChange) onChange();
  }
  // A process new to the workspace may be a tool: only it is read, and only while a tool is
  // wanted and none is followed already.
  if (looking_ && !tool_ && pendingLook_ == 0 && tools_.lookAmong &&
      change.kind != platform::RunningApplicationsChange::Kind::removal) {
    std::vector<pid_t> processes;
    for (const auto& app : change.newApplications) {
      if (app) processes.push_back(app->processIdentifier());
    }
    if (!processes.empty()) {
      if (auto tool = tools_.lookAmong(processes)) found(std::move(tool));
    }
  }
}

}  // namespace kivo
