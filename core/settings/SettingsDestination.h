#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/settings/KivoModule.h"

namespace kivo {

// A page of the settings window that Kivo can ask KivoSettings to open. On the wire it is its
// raw value, the case name.
enum class SettingsDestination {
  general,
  features,
  windowManagement,
  appSearch,
  fileSearch,
  caffeine,
  focusTimer,
  snippets,
  clipboardHistory,
  menuSearch,
  instantSend,
  windowSwitcher,
  emoji,
  webSearch,
  folderBrowsing,
  calculator,
  bookmarks,
  nightLight,
  screenshots,
  statistics,
  appearance,
};

inline constexpr std::array<SettingsDestination, 21> allSettingsDestinations = {
    SettingsDestination::general,        SettingsDestination::features,   SettingsDestination::windowManagement,
    SettingsDestination::appSearch,      SettingsDestination::fileSearch, SettingsDestination::caffeine,
    SettingsDestination::focusTimer,     SettingsDestination::snippets,   SettingsDestination::clipboardHistory,
    SettingsDestination::menuSearch,     SettingsDestination::instantSend, SettingsDestination::windowSwitcher,
    SettingsDestination::emoji,          SettingsDestination::webSearch,  SettingsDestination::folderBrowsing,
    SettingsDestination::calculator,     SettingsDestination::bookmarks,  SettingsDestination::nightLight,
    SettingsDestination::screenshots,    SettingsDestination::statistics, SettingsDestination::appearance,
};

std::string_view rawValue(SettingsDestination destination);
// The case named exactly by the text (case-sensitive); none otherwise.
std::optional<SettingsDestination> settingsDestinationFromRawValue(std::string_view raw);
// The feature module whose page shows the destination; none for general, features,
// statistics and appearance.
std::optional<KivoModule> module(SettingsDestination destination);

}  // namespace kivo
