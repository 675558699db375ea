/*
 * Gives each settings page its wire name, finds a page again from such a name, and maps pages to
 * feature modules. The name of a page with a module comes from that module through module(), and
 * the reverse lookup compares against the same rawValue(), so one spelling serves both directions.
 */
#include "core/settings/SettingsDestination.h"

namespace kivo {

std::string_view rawValue(SettingsDestination destination) {
  switch (destination) {
    case SettingsDestination::general: return "general";
    case SettingsDestination::features: return "features";
    case SettingsDestination::statistics: return "statistics";
    case SettingsDestination::appearance: return "appearance";
    // The dereference after the switch needs a value from module(), so the pages listed here must
    // stay the same four for which module() returns none. A new page without a module belongs in
    // both switches.
    default: break;
  }
  // Every other page is named like the module it belongs to.
  return rawValue(*module(destination));
}

std::optional<SettingsDestination> settingsDestinationFromRawValue(std::string_view raw) {
  // A page missing from allSettingsDestinations cannot be found here, even if rawValue() knows it.
  // For "features" the loop passes general and returns at the second element.
  for (SettingsDestination destination : allSettingsDestinations) {
    if (rawValue(destination) == raw) {
      return destination;
    }
  }
  return std::nullopt;
}

std::optional<KivoModule> module(SettingsDestination destination) {
  switch (destination) {
    case SettingsDestination::general:
    case SettingsDestination::features:
    case SettingsDestination::statistics:
    case SettingsDestination::appearance:
      return std::nullopt;
    case SettingsDestination::windowManagement: return KivoModule::windowManagement;
    case SettingsDestination::appSearch: return KivoModule::appSearch;
    case SettingsDestination::fileSearch: return KivoModule::fileSearch;
    case SettingsDestination::caffeine: return KivoModule::caffeine;
    case SettingsDestination::focusTimer: return KivoModule::focusTimer;
    case SettingsDestination::snippets: return KivoModule::snippets;
    case SettingsDestination::clipboardHistory: return KivoModule::clipboardHistory;
    case SettingsDestination::menuSearch: return KivoModule::menuSearch;
    case SettingsDestination::instantSend: return KivoModule::instantSend;
    case SettingsDestination::windowSwitcher: return KivoModule::windowSwitcher;
    case SettingsDestination::emoji: return KivoModule::emoji;
    case SettingsDestination::webSearch: return KivoModule::webSearch;
    case SettingsDestination::folderBrowsing: return KivoModule::folderBrowsing;
    case SettingsDestination::calculator: return KivoModule::calculator;
    case SettingsDestination::bookmarks: return KivoModule::bookmarks;
    case SettingsDestination::nightLight: return KivoModule::nightLight;
    case SettingsDestination::screenshots: return KivoModule::screenshots;
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

}  // namespace kivo
