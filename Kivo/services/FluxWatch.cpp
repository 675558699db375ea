#include "Kivo/services/FluxWatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/models/NightLight.h"
#include "platform/foundation/Dispatch.h"

namespace kivo {

FluxWatch::~FluxWatch() {
  {
    // A look's answer being posted finishes first; none is posted after.
    std::lock_guard lock(answers_->mutex);
    answers_->open = false;
  }
  stopFollowing();
  if (workspace_ && observation_) workspace_->removeObserver(*observation_);
}

FluxWatch& FluxWatch::shared() {
  // Lives as long as the process, past static teardown.
  static FluxWatch* watch = new FluxWatch(
      Tools{[] { return platform::NightLightTools::look(); },
            [](std::span<const pid_t> processes) { return platform::NightLightTools::lookAmong(processes); }});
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
    lookEverywhere();
  } else {
    // The night light is off: what tints meanwhile is no business of ours.
    pendingLook_ = 0;
    stopFollowing();
    tool_.reset();
  }
}

void FluxWatch::lookEverywhere() {
  // Reading every process's name takes milliseconds on a busy machine: it is done off the main
  // thread, so that a key typed meanwhile is not kept waiting, and the answer comes back to the
  // loop.
  const std::uint64_t look = ++looks_;
  pendingLook_ = look;
  platform::RunLoop& home = loop();
  platform::Dispatch::global([this, &home, look, tools = tools_.look, answers = answers_] {
    auto tool = tools();
    // The watch, and a test's loop with it, may have ended meanwhile.
    std::lock_guard lock(answers->mutex);
    if (!answers->open) return;
    home.post([this, answers, look, tool = std::move(tool)]() mutable {
      if (!answers->open || look != pendingLook_) return;
      pendingLook_ = 0;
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
  if (isRunning() != was && onChange) onChange();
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
