/*
 * Defines the settings bridge's protocol: channel names, the catalogue of messages, rules that
 * depend on the message, and the encoding of bodies. The id lookup table is built from
 * allMessages, so an incoming number goes through messageFromRawValue to a Message, and that value
 * then selects a name, a reply group and the reading of a missing switch. Bodies are handled apart
 * from ids: encodeDictionary writes them as binary property lists and decodeDictionary reads them
 * back. The message list and the lookup table are the shared data, and neither changes once built.
 */
#include "core/settings/SettingsBridge.h"

namespace kivo::SettingsBridge {
namespace {

using Table = std::array<std::optional<Message>, highestMessageId>;

// Holds one slot per possible id, with id 1 in slot 0. Slots start out empty, so an id that no
// listed message uses stays empty and reads as unknown.
const Table& idTable() {
  // The lambda runs on the first call. C++ makes the initialisation of a local static thread-safe,
  // and the table is const afterwards, so concurrent callers can read it without a lock.
  static const Table table = [] {
    Table built{};
    for (Message message : allMessages()) {
      // operator[] checks no bounds, so a message's raw value must lie within 1 …
      // highestMessageId. A message with a higher id needs highestMessageId raised along with it.
      built[static_cast<std::size_t>(rawValue(message) - 1)] = message;
    }
    return built;
  }();
  return table;
}

}  // namespace

// Both ends must use the same prefix to meet: "demo" gives "demo.settings-bridge" here and
// "demo.settings-bridge.doorbell" from doorbellName.
std::string portName(std::string_view prefix) { return std::string(prefix) + ".settings-bridge"; }

// Extends the port name, but the shared part is spelled out in both functions, so change the two
// together.
std::string doorbellName(std::string_view prefix) { return std::string(prefix) + ".settings-bridge.doorbell"; }

// A message has to be listed here for messageFromRawValue to recognise it. The length is fixed by
// messageCount, which must match the number of entries: one entry too many does not compile, while
// one too few would compile and leave a zero-valued element at the end, and zero is not a valid
// id.
const std::array<Message, messageCount>& allMessages() {
  // Static storage keeps the returned reference valid after the call, and constexpr means the list
  // is ready before idTable first walks it, whatever the order of initialisation.
  static constexpr std::array<Message, messageCount> messages = {
    Message::state,
    Message::suspendHotKey,
    Message::resumeHotKey,
    Message::applyShortcut,
    Message::setAppearance,
    Message::loginStatus,
    Message::setLoginEnabled,
    Message::quit,
    Message::windowManagementStatus,
    Message::setWindowManagementEnabled,
    Message::requestAccessibility,
    Message::windowManagementFeatures,
    Message::setWindowManagementFeatures,
    Message::appSearchStatus,
    Message::setAppSearchEnabled,
    Message::setAppSearchPreferences,
    Message::pendingSettingsDestination,
    Message::webSearchStatus,
    Message::setWebSearchEnabled,
    Message::setWebSearchSettings,
    Message::fileSearchStatus,
    Message::setFileSearchEnabled,
    Message::setFileSearchRules,
    Message::caffeineStatus,
    Message::setCaffeineEnabled,
    Message::setCaffeineSettings,
    Message::setCaffeineMenuBar,
    Message::focusTimerStatus,
    Message::setFocusTimerEnabled,
    Message::setFocusTimerPresets,
    Message::setFocusTimerMenuBar,
    Message::setFocusTimerSound,
    Message::setFocusTimerNotification,
    Message::clearFocusHistory,
    Message::requestNotifications,
    Message::focusHistoryList,
    Message::snippetsStatus,
    Message::setSnippetsEnabled,
    Message::setSnippetExpansion,
    Message::setSnippets,
    Message::setFileSearchPrefixEnabled,
    Message::setFileSearchInList,
    Message::setFileSearchPrefix,
    Message::setWindowKeys,
    Message::suspendWindowKeys,
    Message::resumeWindowKeys,
    Message::clipboardHistoryStatus,
    Message::setClipboardHistoryEnabled,
    Message::setClipboardHistorySettings,
    Message::clearClipboardHistory,
    Message::applyClipboardHistoryShortcut,
    Message::menuSearchStatus,
    Message::setMenuSearchEnabled,
    Message::applyMenuSearchShortcut,
    Message::instantSendStatus,
    Message::setInstantSendEnabled,
    Message::applyInstantSendShortcut,
    Message::setInstantSendCopyFallback,
    Message::folderBrowsingStatus,
    Message::setFolderBrowsingEnabled,
    Message::windowSwitcherStatus,
    Message::setWindowSwitcherEnabled,
    Message::applyWindowSwitcherShortcut,
    Message::requestScreenRecording,
    Message::setFolderBrowsingSettings,
    Message::systemSettingsStatus,
    Message::setSystemSettingsEnabled,
    Message::calculatorStatus,
    Message::setCalculatorEnabled,
    Message::setCalculatorSettings,
    Message::bookmarksStatus,
    Message::setBookmarksEnabled,
    Message::setBookmarkBrowserEnabled,
    Message::emojiStatus,
    Message::setEmojiEnabled,
    Message::setEmojiPrefix,
    Message::nightLightStatus,
    Message::setNightLightEnabled,
    Message::setNightLight,
    Message::appleShortcutsStatus,
    Message::setAppleShortcutsEnabled,
    Message::screenshotsStatus,
    Message::setScreenshotsEnabled,
    Message::usageStatistics,
    Message::setFeaturesSegment,
    Message::previewPanelLayout,
    Message::setPanelLayout,
    Message::setBookmarksInList,
    Message::setBookmarksKeyword,
    Message::setControlKeyNavigationEnabled,
    Message::setIdleListOrder,
    Message::setScreenshotsSettings,
    Message::pendingIntro,
    Message::finishIntro,
    Message::showIntroPanel,
    Message::introHelperQuits,
    Message::finishTour,
    Message::tourInvitation,
    Message::introHelperStepsBack,
    Message::setAutomaticUpdatesEnabled,
    Message::checkForUpdates,
    Message::pendingSetup,
    Message::finishSetup,
    Message::setupAccessStatus,
    Message::setMenuBarIcon,
  };
  return messages;
}

// Goes through the table instead of casting the number to Message, so a number that no listed
// message carries comes back as none rather than as an enum value outside the list.
std::optional<Message> messageFromRawValue(std::int32_t id) {
  // Must come before the lookup. An id of 0 would become -1 and turn into a huge index when cast
  // to std::size_t, and an id above highestMessageId would read past the end.
  if (id < 1 || id > highestMessageId) {
    return std::nullopt;
  }
  return idTable()[static_cast<std::size_t>(id - 1)];
}

// Returns a view of a string literal, so the text stays valid for the whole run and need not be
// copied to be kept.
std::string_view name(Message message) {
  // There is no default label, so a compiler that warns about unhandled enumerators can flag a
  // message added without a name. replyGroup and absentSwitch do have a default: there a new
  // message gets no group and no switch rule without any warning of that kind, and both need
  // checking by hand.
  switch (message) {
    case Message::state: return "state";
    case Message::suspendHotKey: return "suspendHotKey";
    case Message::resumeHotKey: return "resumeHotKey";
    case Message::applyShortcut: return "applyShortcut";
    case Message::setAppearance: return "setAppearance";
    case Message::loginStatus: return "loginStatus";
    case Message::setLoginEnabled: return "setLoginEnabled";
    case Message::quit: return "quit";
    case Message::windowManagementStatus: return "windowManagementStatus";
    case Message::setWindowManagementEnabled: return "setWindowManagementEnabled";
    case Message::requestAccessibility: return "requestAccessibility";
    case Message::windowManagementFeatures: return "windowManagementFeatures";
    case Message::setWindowManagementFeatures: return "setWindowManagementFeatures";
    case Message::appSearchStatus: return "appSearchStatus";
    case Message::setAppSearchEnabled: return "setAppSearchEnabled";
    case Message::setAppSearchPreferences: return "setAppSearchPreferences";
    case Message::pendingSettingsDestination: return "pendingSettingsDestination";
    case Message::webSearchStatus: return "webSearchStatus";
    case Message::setWebSearchEnabled: return "setWebSearchEnabled";
    case Message::setWebSearchSettings: return "setWebSearchSettings";
    case Message::fileSearchStatus: return "fileSearchStatus";
    case Message::setFileSearchEnabled: return "setFileSearchEnabled";
    case Message::setFileSearchRules: return "setFileSearchRules";
    case Message::caffeineStatus: return "caffeineStatus";
    case Message::setCaffeineEnabled: return "setCaffeineEnabled";
    case Message::setCaffeineSettings: return "setCaffeineSettings";
    case Message::setCaffeineMenuBar: return "setCaffeineMenuBar";
    case Message::focusTimerStatus: return "focusTimerStatus";
    case Message::setFocusTimerEnabled: return "setFocusTimerEnabled";
    case Message::setFocusTimerPresets: return "setFocusTimerPresets";
    case Message::setFocusTimerMenuBar: return "setFocusTimerMenuBar";
    case Message::setFocusTimerSound: return "setFocusTimerSound";
    case Message::setFocusTimerNotification: return "setFocusTimerNotification";
    case Message::clearFocusHistory: return "clearFocusHistory";
    case Message::requestNotifications: return "requestNotifications";
    case Message::focusHistoryList: return "focusHistoryList";
    case Message::snippetsStatus: return "snippetsStatus";
    case Message::setSnippetsEnabled: return "setSnippetsEnabled";
    case Message::setSnippetExpansion: return "setSnippetExpansion";
    case Message::setSnippets: return "setSnippets";
    case Message::setFileSearchPrefixEnabled: return "setFileSearchPrefixEnabled";
    case Message::setFileSearchInList: return "setFileSearchInList";
    case Message::setFileSearchPrefix: return "setFileSearchPrefix";
    case Message::setWindowKeys: return "setWindowKeys";
    case Message::suspendWindowKeys: return "suspendWindowKeys";
    case Message::resumeWindowKeys: return "resumeWindowKeys";
    case Message::clipboardHistoryStatus: return "clipboardHistoryStatus";
    case Message::setClipboardHistoryEnabled: return "setClipboardHistoryEnabled";
    case Message::setClipboardHistorySettings: return "setClipboardHistorySettings";
    case Message::clearClipboardHistory: return "clearClipboardHistory";
    case Message::applyClipboardHistoryShortcut: return "applyClipboardHistoryShortcut";
    case Message::menuSearchStatus: return "menuSearchStatus";
    case Message::setMenuSearchEnabled: return "setMenuSearchEnabled";
    case Message::applyMenuSearchShortcut: return "applyMenuSearchShortcut";
    case Message::instantSendStatus: return "instantSendStatus";
    case Message::setInstantSendEnabled: return "setInstantSendEnabled";
    case Message::applyInstantSendShortcut: return "applyInstantSendShortcut";
    case Message::setInstantSendCopyFallback: return "setInstantSendCopyFallback";
    case Message::folderBrowsingStatus: return "folderBrowsingStatus";
    case Message::setFolderBrowsingEnabled: return "setFolderBrowsingEnabled";
    case Message::windowSwitcherStatus: return "windowSwitcherStatus";
    case Message::setWindowSwitcherEnabled: return "setWindowSwitcherEnabled";
    case Message::applyWindowSwitcherShortcut: return "applyWindowSwitcherShortcut";
    case Message::requestScreenRecording: return "requestScreenRecording";
    case Message::setFolderBrowsingSettings: return "setFolderBrowsingSettings";
    case Message::systemSettingsStatus: return "systemSettingsStatus";
    case Message::setSystemSettingsEnabled: return "setSystemSettingsEnabled";
    case Message::calculatorStatus: return "calculatorStatus";
    case Message::setCalculatorEnabled: return "setCalculatorEnabled";
    case Message::setCalculatorSettings: return "setCalculatorSettings";
    case Message::bookmarksStatus: return "bookmarksStatus";
    case Message::setBookmarksEnabled: return "setBookmarksEnabled";
    case Message::setBookmarkBrowserEnabled: return "setBookmarkBrowserEnabled";
    case Message::emojiStatus: return "emojiStatus";
    case Message::setEmojiEnabled: return "setEmojiEnabled";
    case Message::setEmojiPrefix: return "setEmojiPrefix";
    case Message::nightLightStatus: return "nightLightStatus";
    case Message::setNightLightEnabled: return "setNightLightEnabled";
    case Message::setNightLight: return "setNightLight";
    case Message::appleShortcutsStatus: return "appleShortcutsStatus";
    case Message::setAppleShortcutsEnabled: return "setAppleShortcutsEnabled";
    case Message::screenshotsStatus: return "screenshotsStatus";
    case Message::setScreenshotsEnabled: return "setScreenshotsEnabled";
    case Message::usageStatistics: return "usageStatistics";
    case Message::setFeaturesSegment: return "setFeaturesSegment";
    case Message::previewPanelLayout: return "previewPanelLayout";
    case Message::setPanelLayout: return "setPanelLayout";
    case Message::setBookmarksInList: return "setBookmarksInList";
    case Message::setBookmarksKeyword: return "setBookmarksKeyword";
    case Message::setControlKeyNavigationEnabled: return "setControlKeyNavigationEnabled";
    case Message::setIdleListOrder: return "setIdleListOrder";
    case Message::setScreenshotsSettings: return "setScreenshotsSettings";
    case Message::pendingIntro: return "pendingIntro";
    case Message::finishIntro: return "finishIntro";
    case Message::showIntroPanel: return "showIntroPanel";
    case Message::introHelperQuits: return "introHelperQuits";
    case Message::finishTour: return "finishTour";
    case Message::tourInvitation: return "tourInvitation";
    case Message::introHelperStepsBack: return "introHelperStepsBack";
    case Message::setAutomaticUpdatesEnabled: return "setAutomaticUpdatesEnabled";
    case Message::checkForUpdates: return "checkForUpdates";
    case Message::pendingSetup: return "pendingSetup";
    case Message::finishSetup: return "finishSetup";
    case Message::setupAccessStatus: return "setupAccessStatus";
    case Message::setMenuBarIcon: return "setMenuBarIcon";
  }
  // Reached for a value that matches no enumerator. The empty view can't be confused with a real
  // name, as none of the names above is empty.
  return {};
}

// Puts a status request and the commands that change the same area into one group. For example,
// calculatorStatus, setCalculatorEnabled and setCalculatorSettings all give
// ReplyGroup::calculator.
std::optional<ReplyGroup> replyGroup(Message message) {
  switch (message) {
    case Message::state:
      return ReplyGroup::state;
    case Message::loginStatus:
    case Message::setLoginEnabled:
      return ReplyGroup::login;
    case Message::windowManagementStatus:
    case Message::setWindowManagementEnabled:
      return ReplyGroup::windowManagement;
    case Message::windowManagementFeatures:
    case Message::setWindowManagementFeatures:
    // The window keys go with the window features, not with windowManagement, whose group holds
    // just the status request and the on/off switch.
    case Message::setWindowKeys:
      return ReplyGroup::windowFeatures;
    case Message::appSearchStatus:
    case Message::setAppSearchEnabled:
    case Message::setAppSearchPreferences:
      return ReplyGroup::appSearch;
    case Message::webSearchStatus:
    case Message::setWebSearchEnabled:
    case Message::setWebSearchSettings:
      return ReplyGroup::webSearch;
    case Message::fileSearchStatus:
    case Message::setFileSearchEnabled:
    case Message::setFileSearchRules:
    case Message::setFileSearchPrefixEnabled:
    case Message::setFileSearchInList:
    case Message::setFileSearchPrefix:
      return ReplyGroup::fileSearch;
    // The group for the caffeine messages has a different name, keepAwake, so a search for one
    // word misses the other.
    case Message::caffeineStatus:
    case Message::setCaffeineEnabled:
    case Message::setCaffeineSettings:
    case Message::setCaffeineMenuBar:
      return ReplyGroup::keepAwake;
    case Message::focusTimerStatus:
    case Message::setFocusTimerEnabled:
    case Message::setFocusTimerPresets:
    case Message::setFocusTimerMenuBar:
    case Message::setFocusTimerSound:
    case Message::setFocusTimerNotification:
    // Clearing the history belongs to the timer's group, but focusHistoryList and
    // requestNotifications are not listed and fall through to the default.
    case Message::clearFocusHistory:
      return ReplyGroup::focusTimer;
    case Message::snippetsStatus:
    case Message::setSnippetsEnabled:
    case Message::setSnippetExpansion:
    case Message::setSnippets:
      return ReplyGroup::snippets;
    case Message::clipboardHistoryStatus:
    case Message::setClipboardHistoryEnabled:
    case Message::setClipboardHistorySettings:
    case Message::clearClipboardHistory:
    case Message::applyClipboardHistoryShortcut:
      return ReplyGroup::clipboard;
    case Message::menuSearchStatus:
    case Message::setMenuSearchEnabled:
    case Message::applyMenuSearchShortcut:
      return ReplyGroup::menuSearch;
    case Message::instantSendStatus:
    case Message::setInstantSendEnabled:
    case Message::applyInstantSendShortcut:
    case Message::setInstantSendCopyFallback:
      return ReplyGroup::instantSend;
    case Message::folderBrowsingStatus:
    case Message::setFolderBrowsingEnabled:
    case Message::setFolderBrowsingSettings:
      return ReplyGroup::folderBrowsing;
    case Message::windowSwitcherStatus:
    case Message::setWindowSwitcherEnabled:
    case Message::applyWindowSwitcherShortcut:
    // This permission request shares the switcher's group, whereas requestAccessibility has no
    // group.
    case Message::requestScreenRecording:
      return ReplyGroup::windowSwitcher;
    case Message::calculatorStatus:
    case Message::setCalculatorEnabled:
    case Message::setCalculatorSettings:
      return ReplyGroup::calculator;
    case Message::bookmarksStatus:
    case Message::setBookmarksEnabled:
    case Message::setBookmarkBrowserEnabled:
    case Message::setBookmarksInList:
    case Message::setBookmarksKeyword:
      return ReplyGroup::bookmarks;
    case Message::emojiStatus:
    case Message::setEmojiEnabled:
    case Message::setEmojiPrefix:
      return ReplyGroup::emoji;
    case Message::nightLightStatus:
    case Message::setNightLightEnabled:
    case Message::setNightLight:
      return ReplyGroup::nightLight;
    case Message::screenshotsStatus:
    case Message::setScreenshotsEnabled:
    case Message::setScreenshotsSettings:
      return ReplyGroup::screenshots;
    // Messages without a case have no group. Among them are quit, the suspend and resume pairs,
    // the intro and setup messages, and the status requests and switches of system settings and
    // appleShortcuts.
    default:
      return std::nullopt;
  }
}

// Classifies switch messages by what a missing value stands for: off, on or unchanged. None is a
// separate answer, meaning that the message has no such rule, and must not be mistaken for
// unchanged.
std::optional<AbsentSwitch> absentSwitch(Message message) {
  switch (message) {
    case Message::setLoginEnabled:
    case Message::setWindowManagementEnabled:
    case Message::setAppSearchEnabled:
    case Message::setWebSearchEnabled:
    case Message::setFileSearchEnabled:
    case Message::setCaffeineEnabled:
    case Message::setFocusTimerEnabled:
    // The timer's notification switch reads as off, unlike its menu bar and sound switches, which
    // read as on below.
    case Message::setFocusTimerNotification:
    case Message::setSnippetsEnabled:
    case Message::setSnippetExpansion:
    case Message::setFileSearchPrefixEnabled:
    case Message::setClipboardHistoryEnabled:
    case Message::setMenuSearchEnabled:
    case Message::setInstantSendEnabled:
    case Message::setInstantSendCopyFallback:
    case Message::setWindowSwitcherEnabled:
      return AbsentSwitch::off;
    // The reading is chosen per message, not per module: setFileSearchInList is on here, while
    // setFileSearchEnabled and setFileSearchPrefixEnabled are off above.
    case Message::setCaffeineMenuBar:
    case Message::setFocusTimerMenuBar:
    case Message::setFocusTimerSound:
    case Message::setFileSearchInList:
      return AbsentSwitch::on;
    // With these, a missing value is told apart from an explicit off. The list mixes module
    // switches with single options such as setBookmarksInList and setMenuBarIcon, so a new switch
    // has to be placed in one of the three lists deliberately.
    case Message::setFolderBrowsingEnabled:
    case Message::setSystemSettingsEnabled:
    case Message::setCalculatorEnabled:
    case Message::setBookmarksEnabled:
    case Message::setBookmarkBrowserEnabled:
    case Message::setEmojiEnabled:
    case Message::setNightLightEnabled:
    case Message::setAppleShortcutsEnabled:
    case Message::setScreenshotsEnabled:
    case Message::setBookmarksInList:
    case Message::setControlKeyNavigationEnabled:
    case Message::setAutomaticUpdatesEnabled:
    case Message::setMenuBarIcon:
      return AbsentSwitch::unchanged;
    // A name that begins with "set" does not imply a rule: setAppearance, setNightLight and
    // setPanelLayout end up here.
    default:
      return std::nullopt;
  }
}

// None stands both for an empty dictionary and for a failed encoding, so callers can't tell the
// two apart. An empty dictionary travels as no body, and the optional overload of decodeDictionary
// turns that back into an empty dictionary.
std::optional<platform::PlistData> encodeDictionary(const platform::PlistDictionary& dictionary) {
  if (dictionary.empty()) {
    return std::nullopt;
  }
  auto data = platform::PropertyList::encode(platform::PlistValue(dictionary), platform::PropertyList::Format::binary);
  // A result without bytes counts as a failure too, so a body that is returned has at least one
  // byte.
  if (!data || data->empty()) {
    return std::nullopt;
  }
  return data;
}

// Reports no errors: empty, oversized or undecodable data and a top-level value of another kind
// give an empty dictionary, just like a message sent without fields. The readers in BridgeCoding
// then find their keys absent.
platform::PlistDictionary decodeDictionary(std::span<const std::uint8_t> data) {
  // The size is tested before decoding, so an oversized body costs no parsing. A body of exactly
  // maximumBodySize bytes is still accepted.
  if (data.empty() || data.size() > maximumBodySize) {
    return {};
  }
  auto value = platform::PropertyList::decode(data);
  if (!value) {
    return {};
  }
  // The top level of a property list can also be an array, a string or a number; the pointer is
  // null then and the empty result below applies.
  if (platform::PlistDictionary* dictionary = value->dictionary()) {
    // The decoded value is local and about to be destroyed, so its dictionary is moved out instead
    // of copied.
    return std::move(*dictionary);
  }
  return {};
}

// Accepts the result of encodeDictionary as it is. The explicit span picks the other overload; a
// bare PlistData could convert to either parameter type.
platform::PlistDictionary decodeDictionary(const std::optional<platform::PlistData>& data) {
  return data ? decodeDictionary(std::span<const std::uint8_t>(*data)) : platform::PlistDictionary{};
}

}  // namespace kivo::SettingsBridge
