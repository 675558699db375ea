/*
 * Builds the launcher's fixed rows as AppEntry values from a bundle path. The functions that take
 * a path return fresh entries on each call. Their overloads without arguments run them once with
 * the main bundle's path and hand out const references to function-local statics, so those entries
 * are made on first use and then stay unchanged.
 */
#include "Kivo/launcher/LauncherEntries.h"

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"

namespace kivo::LauncherEntries {

namespace {

// Read on the first call and kept, so the no-argument overloads below share one path whichever of
// them runs first.
const std::string& mainBundlePath() {
  static const std::string path = platform::Bundle::main().bundlePath().string();
  return path;
}

}  // namespace

AppEntry settingsAppEntry(const std::string& bundlePath) {
  return AppEntry("Kivo Settings", bundlePath, Opening::settings(SettingsDestination::general),
                  platform::Dates::distantPast, {"Preferences"});
}

// Entries come out in table order: the pair "Snippets" and SettingsDestination::snippets becomes
// an entry with that title, opening that page.
std::vector<AppEntry> settingsPageEntries(const std::string& bundlePath) {
  // No page of its own for general (the settings entry opens it), focus timer or instant send.
  static const std::pair<const char*, SettingsDestination> pages[] = {
      {"Kivo Features", SettingsDestination::features},
      {"Usage Statistics", SettingsDestination::statistics},
      {"Appearance Settings", SettingsDestination::appearance},
      {"Window Management", SettingsDestination::windowManagement},
      {"App Search", SettingsDestination::appSearch},
      {"File Search", SettingsDestination::fileSearch},
      {"Stay awake", SettingsDestination::caffeine},
      {"Snippets", SettingsDestination::snippets},
      {"Clipboard History Settings", SettingsDestination::clipboardHistory},
      {"Menu Search Settings", SettingsDestination::menuSearch},
      {"Window Switcher Settings", SettingsDestination::windowSwitcher},
      {"Emoji Settings", SettingsDestination::emoji},
      {"Web Search Settings", SettingsDestination::webSearch},
      {"Folder Browsing Settings", SettingsDestination::folderBrowsing},
      {"Calculator Settings", SettingsDestination::calculator},
      {"Bookmark Search Settings", SettingsDestination::bookmarks},
      {"Night Light Settings", SettingsDestination::nightLight},
      {"Copy Screenshots Settings", SettingsDestination::screenshots},
  };
  std::vector<AppEntry> entries;
  for (const auto& [name, destination] : pages) {
    // The pages share one bundle path, so the path alone can't tell two entries apart; title and
    // destination do.
    entries.emplace_back(name, bundlePath, Opening::settings(destination), platform::Dates::distantPast,
                         std::vector<std::string>{"Kivo"});
  }
  return entries;
}

std::vector<AppEntry> introEntries(const std::string& bundlePath) {
  return {AppEntry("Play Intro", bundlePath, Opening(Opening::Intro{}), platform::Dates::distantPast),
          AppEntry("Take Intro Tour", bundlePath, Opening(Opening::IntroTour{}), platform::Dates::distantPast)};
}

// Has no opening, unlike the other entries built here, so code that reads it must allow for
// nullopt.
AppEntry ownAppEntry(const std::string& bundlePath) {
  return AppEntry("Kivo", bundlePath, std::nullopt, platform::Dates::distantPast);
}

const AppEntry& settingsAppEntry() {
  // The path argument selects the building overload; without it the function would call itself
  // while its own static is being initialized, which is undefined.
  static const AppEntry entry = settingsAppEntry(mainBundlePath());
  return entry;
}

const std::vector<AppEntry>& settingsPageEntries() {
  static const std::vector<AppEntry> entries = settingsPageEntries(mainBundlePath());
  return entries;
}

const std::vector<AppEntry>& introEntries() {
  static const std::vector<AppEntry> entries = introEntries(mainBundlePath());
  return entries;
}

const AppEntry& ownAppEntry() {
  static const AppEntry entry = ownAppEntry(mainBundlePath());
  return entry;
}

}  // namespace kivo::LauncherEntries
