#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/models/NightLightRow.h"
#include "core/models/NightLightSettings.h"
#include "core/search/AppEntry.h"

namespace kivo::NightLight {

inline constexpr std::string_view pauseTitle = "Disable for an hour";
inline constexpr std::string_view resumeTitle = "Resume Night Light";
inline constexpr std::string_view fluxBundleIdentifier = "org.herf.Flux";
inline constexpr int settingChange = 1;  // the observation kind of a replacement of the whole list

// Nothing while the night light is off; the resume row while it is paused; the pause row while
// it tints (below 6500 K).
std::vector<AppEntry> rows(std::optional<double> currentKelvin, std::optional<platform::PlistDate> pausedUntil,
                           const std::string& path);

// "Night Light", or "Night Light · Off until " and the short clock time of the pause's end.
std::string statusTitle(std::optional<platform::PlistDate> pausedUntil, const std::string& locale = {},
                        const std::string& timeZone = {});

// Whether f.lux runs after a change of the running applications.
bool fluxRunningAfterChange(int kind, const std::vector<std::optional<std::string>>& newIdentifiers,
                            const std::vector<std::optional<std::string>>& oldIdentifiers, bool previous);

}  // namespace kivo::NightLight
