#include "Kivo/services/FluxWatch.h"

#include "core/models/NightLight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/NightLightTools.h"

namespace kivo {

FluxWatch::~FluxWatch() {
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

void FluxWatch::lookForTools() {
  const bool was = isRunning();
  tool_ = tools_();
  nextLook_ = platform::Dispatch::after(loop_ ? *loop_ : platform::mainQueue(), toolPollInterval, [this] { lookForTools(); });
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
