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

std::vector<SystemSettings::DesktopPanel> settingsPanels(const Environment& environment,
                                                         const std::vector<std::string>& languages) {
  std::vector<SystemSettings::DesktopPanel> panels;
  for (const auto& entry : platform::DesktopEntries::scan(environment)) {
    if (!hasCategory(entry, "Settings")) continue;
    SystemSettings::DesktopPanel panel;
    panel.identifier = entry.id;
    panel.path = entry.path.string();
    panel.name = platform::DesktopEntries::localizedName(entry, languages);
    // The untranslated name finds the panel for someone who knows it by its English title.
    if (entry.name != panel.name) panel.otherNames.push_back(entry.name);
    // No icon type: the row's icon is the entry's own, drawn from its file as an app's is (the
    // entry names a theme icon, which is no content type).
    panels.push_back(std::move(panel));
  }
  return panels;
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
