/*
 * Keeps the automatic-update switch in the user defaults and answers a check with a log line, with
 * hasController_ deciding whether either has any effect.
 */
#include "Kivo/app/Updater.h"

#include "platform/foundation/UserDefaults.h"
#include "shared/LogSubsystem.h"

namespace kivo {

Updater::Updater(platform::UserDefaults& defaults, bool isRunningTests, std::function<void()> activate)
    : log_(logSubsystem(), "updater"), defaults_(defaults), hasController_(!isRunningTests),
      activate_(std::move(activate)) {}

std::optional<bool> Updater::automaticUpdates() const {
  if (!hasController_) return std::nullopt;
  // A switch that was never stored reads as off; none is kept for a run without a controller.
  return defaults_.boolean(automaticUpdatesKey).value_or(false);
}

void Updater::setAutomaticUpdates(bool on) {
  if (!hasController_) return;
  defaults_.set(automaticUpdatesKey, platform::PlistValue(on));
}

void Updater::checkForUpdates() {
  // Activation comes before the controller test, so it happens under tests too.
  if (activate_) activate_();
  if (!hasController_) return;
  log_.notice("Søgte efter opdateringer: denne platform har ingen opdateringstjeneste, så der findes ingen ny version");
}

}  // namespace kivo
