/*
 * Maps modules to names and back. The switch in rawValue is the one table of names; the reverse
 * lookup walks allKivoModules and compares, so a module left out of that array can't be found by
 * its name.
 */
#include "core/settings/KivoModule.h"

namespace kivo {

std::string_view rawValue(KivoModule module) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a
  // module added without a name.
  switch (module) {
    case KivoModule::windowManagement: return "windowManagement";
    case KivoModule::appSearch: return "appSearch";
    case KivoModule::fileSearch: return "fileSearch";
    case KivoModule::webSearch: return "webSearch";
    case KivoModule::caffeine: return "caffeine";
    case KivoModule::focusTimer: return "focusTimer";
    case KivoModule::snippets: return "snippets";
    case KivoModule::clipboardHistory: return "clipboardHistory";
    case KivoModule::menuSearch: return "menuSearch";
    case KivoModule::instantSend: return "instantSend";
    case KivoModule::folderBrowsing: return "folderBrowsing";
    case KivoModule::windowSwitcher: return "windowSwitcher";
    case KivoModule::systemSettings: return "systemSettings";
    case KivoModule::calculator: return "calculator";
    case KivoModule::bookmarks: return "bookmarks";
    case KivoModule::emoji: return "emoji";
    case KivoModule::nightLight: return "nightLight";
    case KivoModule::appleShortcuts: return "appleShortcuts";
    case KivoModule::screenshots: return "screenshots";
  }
  // Reached for a value outside the enumeration; the result is an empty view.
  return {};
}

std::optional<KivoModule> kivoModuleFromRawValue(std::string_view raw) {
  for (KivoModule module : allKivoModules) {
    if (rawValue(module) == raw) {
      return module;
    }
  }
  return std::nullopt;
}

}  // namespace kivo
