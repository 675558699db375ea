#include "Kivo/services/FluxWatch.h"

#include "core/models/NightLight.h"

namespace kivo {

FluxWatch::~FluxWatch() {
  if (workspace_ && observation_) workspace_->removeObserver(*observation_);
}

FluxWatch& FluxWatch::shared() {
  static FluxWatch* watch = new FluxWatch;  // lives as long as the process, past static teardown
  return *watch;
}

void FluxWatch::start(platform::Workspace& workspace) {
  if (observation_) return;
  workspace_ = &workspace;
  observation_ = workspace.observeRunningApplications(
      [this](const platform::RunningApplicationsChange& change) { changed(change); });
}

void FluxWatch::changed(const platform::RunningApplicationsChange& change) {
  auto identifiers = [](const std::vector<platform::RunningApplicationRef>& apps) {
    std::vector<std::optional<std::string>> ids;
    for (const auto& app : apps) ids.push_back(app ? app->bundleIdentifier() : std::nullopt);
    return ids;
  };
  const bool running = NightLight::fluxRunningAfterChange(static_cast<int>(change.kind),
                                                          identifiers(change.newApplications),
                                                          identifiers(change.oldApplications), isRunning_);
  if (running == isRunning_) return;
  isRunning_ = running;
  if (onChange) onChange();
}

}  // namespace kivo
