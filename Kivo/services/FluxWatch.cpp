#include "Kivo/services/FluxWatch.h"

#include <mutex>

#include "core/models/NightLight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/NightLightTools.h"

namespace kivo {

FluxWatch::~FluxWatch() {
  {
    // A look's answer being posted finishes first; none is posted after.
    std::lock_guard lock(answers_->mutex);
    answers_->open = false;
  }
  nextLook_.cancel();
  if (workspace_ && observation_) workspace_->removeObserver(*observation_);
}

FluxWatch& FluxWatch::shared() {
  // Lives as long as the process, past static teardown.
  static FluxWatch* watch = new FluxWatch([] { return platform::NightLightTools::active(); });
  return *watch;
}

void FluxWatch::start(platform::Workspace& workspace) {
  if (observation_) return;
  workspace_ = &workspace;
  observation_ = workspace.observeRunningApplications(
      [this](const platform::RunningApplicationsChange& change) { changed(change); });
  if (tools_) lookForTools();
}

void FluxWatch::lookForTools() { found(tools_()); }

void FluxWatch::found(std::optional<std::string> tool) {
  const bool was = isRunning();
  tool_ = std::move(tool);
  // The looks after the first read every process's name, which takes milliseconds on a busy
  // machine: they are made off the main thread, so that a key typed meanwhile is not kept
  // waiting, and the answer comes back to the loop. The next look is asked for once it has.
  platform::RunLoop& loop = loop_ ? *loop_ : platform::mainQueue();
  nextLook_ = platform::Dispatch::after(loop, toolPollInterval, [this, &loop] {
    platform::Dispatch::global([this, &loop, tools = tools_, answers = answers_] {
      auto tool = tools();
      // The watch, and a test's loop with it, may have ended meanwhile.
      std::lock_guard lock(answers->mutex);
      if (!answers->open) return;
      loop.post([this, answers, tool = std::move(tool)]() mutable {
        if (answers->open) found(std::move(tool));
      });
    });
  });
  if (isRunning() != was && onChange) onChange();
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
  if (running == fluxRunning_) return;
  const bool was = isRunning();
  fluxRunning_ = running;
  if (isRunning() != was && onChange) onChange();
}

}  // namespace kivo
