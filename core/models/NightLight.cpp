/*
 * Turns the night light's state into at most one launcher row and a status title, and works out
 * from changes in the application list whether f.lux runs. The functions keep no state: the caller
 * passes in the temperature and the pause's end, and carries the last f.lux answer from one change
 * to the next.
 */
#include "core/models/NightLight.h"

#include <algorithm>

#include "platform/foundation/Dates.h"

namespace kivo::NightLight {
namespace {

bool holdsFlux(const std::vector<std::optional<std::string>>& identifiers) {
  return std::any_of(identifiers.begin(), identifiers.end(),
                     [](const auto& identifier) { return identifier && *identifier == fluxBundleIdentifier; });
}

}  // namespace

std::vector<AppEntry> rows(std::optional<double> currentKelvin, std::optional<platform::PlistDate> pausedUntil,
                           const std::string& path) {
  if (!currentKelvin) return {};
  std::optional<AppEntry> entry;
  // The pause wins whatever the temperature: at 6500 K with a pause set, the second branch alone
  // would give no row to resume from.
  if (pausedUntil) {
    entry = AppEntry(std::string(resumeTitle), path, Opening(Opening::NightLight{NightLightRow::resume(*pausedUntil)}),
                     platform::Dates::distantPast, {std::string(title)});
  } else if (*currentKelvin < NightLightSettings::maximumKelvin) {
    entry = AppEntry(std::string(pauseTitle), path, Opening(Opening::NightLight{NightLightRow::pause()}),
                     platform::Dates::distantPast, {std::string(title)});
  }
  if (!entry) return {};
  return {std::move(*entry)};
}

std::string statusTitle(std::optional<platform::PlistDate> pausedUntil, const std::string& locale,
                        const std::string& timeZone) {
  if (!pausedUntil) return std::string(title);
  return "Night Light · Off until " + platform::Dates::shortTime(*pausedUntil, locale, timeZone);
}

bool fluxRunningAfterChange(int kind, const std::vector<std::optional<std::string>>& newIdentifiers,
                            const std::vector<std::optional<std::string>>& oldIdentifiers, bool previous) {
  if (kind == settingChange) return holdsFlux(newIdentifiers);
  // Kinds other than a replacement need not list everything, so absence from both lists leaves the
  // previous answer standing. New is asked before old: f.lux on both sides counts as running.
  if (holdsFlux(newIdentifiers)) return true;
  if (holdsFlux(oldIdentifiers)) return false;
  return previous;
}

}  // namespace kivo::NightLight
