/*
 * Holds the fixed table that ties a module to its row: the texts, the identifiers, the message
 * that switches the feature, the message that asks its state, and how the answer is read. Code
 * that has a row needs no case of its own for the module: it sends the row's messages and passes
 * the reply to the row's value function. The table lists a row whether or not it may be shown.
 * That is a separate question, answered by offered, so a caller that walks the table has to ask it
 * as well.
 */
#include "KivoSettings/controls/FeatureRows.h"


#include "core/settings/Edition.h"
#include "core/sources/SystemSettings.h"

namespace kivo {

namespace {

using M = SettingsBridge::Message;
using P = SettingsReply::Permission;
using S = FeaturesSegment;

// The value function of the rows whose reply carries their state in isEnabled. Menu search, window
// switcher, clipboard history, snippets and Instant Send each read a field of their own instead.
// The optional keeps a reply that does not say apart from one that says off.
std::optional<bool> enabled(const SettingsReply& reply) { return reply.isEnabled; }

}  // namespace

// On X11 moving windows, listing them and posting keys into other programs need no permission;
// only what reads other apps through the accessibility bus (menus, the selected text) needs it.
const std::vector<FeatureRow>& featureRows() {
  // Built on the first call and not changed afterwards, so references and pointers into it hold
  // until the program ends. The rows are filled by position, in the order FeatureRow declares its
  // fields, so a field added in the middle there shifts the values here. System settings and Apple
  // Shortcuts have no page and leave both button texts empty.
  static const std::vector<FeatureRow> rows = {
      {KivoModule::appSearch, S::search, "App search", "kivo.appSearchSwitch", "kivo.appSearchButton",
       "Choose which apps Kivo finds, and give them aliases", M::setAppSearchEnabled, M::appSearchStatus, enabled, {}},
      {KivoModule::fileSearch, S::search, "File search", "kivo.fileSearchSwitch", "kivo.fileSearchButton",
       "Choose which folders Kivo indexes", M::setFileSearchEnabled, M::fileSearchStatus, enabled, {}},
      {KivoModule::webSearch, S::search, "Web search", "kivo.webSearchSwitch", "kivo.webSearchButton",
       "Choose a search engine, and an alias to search with", M::setWebSearchEnabled, M::webSearchStatus, enabled, {}},
      {KivoModule::bookmarks, S::search, "Bookmark search", "kivo.bookmarksSwitch", "kivo.bookmarksButton",
       "Show which browsers are read", M::setBookmarksEnabled, M::bookmarksStatus, enabled, {}},
      {KivoModule::menuSearch, S::search, "Menu search", "kivo.menuSearchSwitch", "kivo.menuSearchButton",
       "Choose the shortcut that opens menu search", M::setMenuSearchEnabled, M::menuSearchStatus,
       [](const SettingsReply& r) { return r.menuSearchEnabled; }, {P::accessibility}},
      {KivoModule::systemSettings, S::search, std::string(SystemSettings::title), "kivo.systemSettingsSwitch", "", "",
       M::setSystemSettingsEnabled, M::systemSettingsStatus, enabled, {}},
      {KivoModule::appleShortcuts, S::search, "Apple Shortcuts", "kivo.appleShortcutsSwitch", "", "",
       M::setAppleShortcutsEnabled, M::appleShortcutsStatus, enabled, {}},
      {KivoModule::windowManagement, S::utility, "Window management", "kivo.windowsSwitch", "kivo.featuresButton",
       "Choose which window management features are on", M::setWindowManagementEnabled, M::windowManagementStatus,
       enabled, {}},
      {KivoModule::windowSwitcher, S::utility, "Window switcher", "kivo.windowSwitcherSwitch",
       "kivo.windowSwitcherButton", "Choose the shortcut that opens the window switcher", M::setWindowSwitcherEnabled,
       M::windowSwitcherStatus, [](const SettingsReply& r) { return r.windowSwitcherEnabled; }, {}},
      {KivoModule::clipboardHistory, S::utility, "Clipboard history", "kivo.clipboardSwitch", "kivo.clipboardButton",
       "Choose what the clipboard history keeps, and for how long", M::setClipboardHistoryEnabled,
       M::clipboardHistoryStatus, [](const SettingsReply& r) { return r.clipboardHistoryEnabled; }, {}},
      {KivoModule::screenshots, S::utility, "Copy screenshots", "kivo.screenshotsSwitch", "kivo.screenshotsButton",
       "Choose where screenshots go", M::setScreenshotsEnabled, M::screenshotsStatus, enabled, {}},
      {KivoModule::snippets, S::utility, "Snippets", "kivo.snippetSwitch", "kivo.snippetButton",
       "Choose the snippets you can insert from the panel", M::setSnippetsEnabled, M::snippetsStatus,
       [](const SettingsReply& r) { return r.snippetsEnabled; }, {}},
      {KivoModule::emoji, S::utility, "Emoji", "kivo.emojiSwitch", "kivo.emojiButton",
       "Choose the prefix that starts an emoji search", M::setEmojiEnabled, M::emojiStatus, enabled, {}},
      {KivoModule::instantSend, S::utility, "Instant send", "kivo.instantSendSwitch", "kivo.instantSendButton",
       "Choose the shortcut and whether Instant Send may press Ctrl+C", M::setInstantSendEnabled, M::instantSendStatus,
       [](const SettingsReply& r) { return r.instantSendEnabled; }, {P::accessibility}},
      {KivoModule::folderBrowsing, S::utility, "Folder browsing", "kivo.folderBrowsingSwitch",
       "kivo.folderBrowsingButton", "Choose which folder actions and searches are on", M::setFolderBrowsingEnabled,
       M::folderBrowsingStatus, enabled, {}},
      {KivoModule::calculator, S::utility, "Calculator", "kivo.calculatorSwitch", "kivo.calculatorButton",
       "Choose how results are written", M::setCalculatorEnabled, M::calculatorStatus, enabled, {}},
      {KivoModule::caffeine, S::utility, "Stay awake", "kivo.caffeineSwitch", "kivo.caffeineButton",
       "Choose what keeps this computer awake", M::setCaffeineEnabled, M::caffeineStatus, enabled, {}},
      {KivoModule::nightLight, S::utility, "Night Light", "kivo.nightLightSwitch", "kivo.nightLightButton",
       "Set your schedule and wake time", M::setNightLightEnabled, M::nightLightStatus, enabled, {}},
      {KivoModule::focusTimer, S::utility, "Focus timer", "kivo.focusSwitch", "kivo.focusButton",
       "Choose the periods you can start from the panel", M::setFocusTimerEnabled, M::focusTimerStatus, enabled, {}},
  };
  return rows;
}

// Returns the address of the first row for the module, so a second row for the same module would
// never be found here. The pointer leads into the static table and is not the caller's to free.
const FeatureRow* featureRow(KivoModule module) {
  for (const auto& row : featureRows()) {
    if (row.module == module) return &row;
  }
  // Null means that the module has no row at all, which a caller has to check for. A module that
  // is merely not offered still has its row.
  return nullptr;
}

// Does not consult the table: featureRow finds a row for Apple Shortcuts, yet the answer here is
// false.
bool offered(KivoModule module) {
  if (!Edition::includes(module)) return false;
  // Linux has no Shortcuts tool, whatever a file of that name may be.
  if (module == KivoModule::appleShortcuts) return false;
  return true;
}

}  // namespace kivo
