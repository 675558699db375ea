#include "Kivo/services/DesktopCatalog.h"

#include <algorithm>

namespace kivo::DesktopCatalog {

namespace {

bool hasCategory(const platform::DesktopEntry& entry, std::string_view category) {
  return std::ranges::find(entry.categories, category) != entry.categories.end();
}

bool isNamedTerminal(const std::string& id) {
  for (Terminal terminal : allTerminals) {
    for (const std::string& known : Terminals::desktopIds(terminal)) {
      if (known == id) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<SystemSettings::DesktopPanel> settingsPanels(const std::vector<platform::DesktopApplication>& panels) {
  std::vector<SystemSettings::DesktopPanel> result;
  for (const auto& app : panels) {
    SystemSettings::DesktopPanel panel;
    panel.identifier = app.identifier;
    panel.path = app.path.string();
    panel.name = app.name;
    // Someone who knows the panel by its English title finds it by that, and by the words its
    // entry lists for it ("wifi" for the network panel), translated and not.
    if (auto english = app.localizedNames.find("en"); english != app.localizedNames.end()) {
      panel.otherNames.push_back(english->second);
    }
    if (!app.untranslatedName.empty()) panel.otherNames.push_back(app.untranslatedName);
    panel.otherNames.insert(panel.otherNames.end(), app.keywords.begin(), app.keywords.end());
    // No icon type: the row's icon is the entry's own, drawn from its file as an app's is (the
    // entry names a theme icon, which is no content type).
    result.push_back(std::move(panel));
  }
  return result;
}

std::optional<platform::DesktopEntry> terminalEntry(Terminal terminal, const Environment& environment) {
  if (terminal != Terminal::terminal) {
    for (const std::string& id : Terminals::desktopIds(terminal)) {
      if (auto entry = platform::DesktopEntries::find(id, environment)) return entry;
    }
    return std::nullopt;
  }
  std::optional<platform::DesktopEntry> any;
  for (auto& entry : platform::DesktopEntries::scan(environment)) {
    if (entry.noDisplay || !hasCategory(entry, "TerminalEmulator")) continue;
    if (!isNamedTerminal(entry.id)) return std::move(entry);
    if (!any) any = std::move(entry);
  }
  return any;
}

std::set<Terminal> installedTerminals(const Environment& environment) {
  std::set<Terminal> installed;
  for (Terminal terminal : allTerminals) {
    if (terminalEntry(terminal, environment)) installed.insert(terminal);
  }
  return installed;
}

std::optional<std::string> applicationPath(const std::string& identifier, const Environment& environment) {
  if (auto entry = platform::DesktopEntries::find(identifier, environment)) return entry->path.string();
  return std::nullopt;
}

std::vector<EditorApplication> editorApplications(const Environment& environment) {
  return EditorApplication::findAll(
      [&](const std::string& identifier) { return applicationPath(identifier, environment); });
}

}  // namespace kivo::DesktopCatalog
