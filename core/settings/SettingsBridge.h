#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace kivo {

// The vocabulary of the settings bridge between Kivo and KivoSettings: the names of the message
// port and the doorbell, the messages with their fixed ids, and the body codec. The ids are
// part of the wire form both programs share; never renumber them.
namespace SettingsBridge {

inline constexpr std::string_view bundleIdentifier = "dk.brenvald.kivo";

std::string portName(std::string_view prefix);
std::string doorbellName(std::string_view prefix);

enum class Message : std::int32_t {
    state = 1,
    suspendHotKey = 2,
    resumeHotKey = 3,
    applyShortcut = 4,
    setAppearance = 5,
    loginStatus = 6,
    setLoginEnabled = 7,
    quit = 8,
    windowManagementStatus = 9,
    setWindowManagementEnabled = 10,
    requestAccessibility = 11,
    windowManagementFeatures = 12,
    setWindowManagementFeatures = 13,
    appSearchStatus = 14,
    setAppSearchEnabled = 15,
    setAppSearchPreferences = 16,
    pendingSettingsDestination = 17,
    webSearchStatus = 18,
    setWebSearchEnabled = 19,
    setWebSearchSettings = 20,
    fileSearchStatus = 21,
    setFileSearchEnabled = 22,
    setFileSearchRules = 23,
    caffeineStatus = 25,
    setCaffeineEnabled = 26,
    setCaffeineSettings = 27,
    setCaffeineMenuBar = 28,
    focusTimerStatus = 29,
    setFocusTimerEnabled = 30,
    setFocusTimerPresets = 31,
    setFocusTimerMenuBar = 32,
    setFocusTimerSound = 33,
    setFocusTimerNotification = 34,
    clearFocusHistory = 35,
    requestNotifications = 36,
    focusHistoryList = 37,
    snippetsStatus = 38,
    setSnippetsEnabled = 39,
    setSnippetExpansion = 40,
    setSnippets = 41,
    setFileSearchPrefixEnabled = 42,
    setFileSearchInList = 43,
    setFileSearchPrefix = 44,
    setWindowKeys = 45,
    suspendWindowKeys = 46,
    resumeWindowKeys = 47,
    clipboardHistoryStatus = 48,
    setClipboardHistoryEnabled = 49,
    setClipboardHistorySettings = 50,
    clearClipboardHistory = 51,
    applyClipboardHistoryShortcut = 52,
    menuSearchStatus = 53,
    setMenuSearchEnabled = 54,
    applyMenuSearchShortcut = 55,
    instantSendStatus = 56,
    setInstantSendEnabled = 57,
    applyInstantSendShortcut = 58,
    setInstantSendCopyFallback = 59,
    folderBrowsingStatus = 60,
    setFolderBrowsingEnabled = 61,
    windowSwitcherStatus = 62,
    setWindowSwitcherEnabled = 63,
    applyWindowSwitcherShortcut = 64,
    requestScreenRecording = 65,
    setFolderBrowsingSettings = 66,
    systemSettingsStatus = 67,
    setSystemSettingsEnabled = 68,
    calculatorStatus = 69,
    setCalculatorEnabled = 70,
    setCalculatorSettings = 71,
    bookmarksStatus = 72,
    setBookmarksEnabled = 73,
    setBookmarkBrowserEnabled = 74,
    emojiStatus = 75,
    setEmojiEnabled = 76,
    setEmojiPrefix = 77,
    nightLightStatus = 78,
    setNightLightEnabled = 79,
    setNightLight = 80,
    appleShortcutsStatus = 81,
    setAppleShortcutsEnabled = 82,
    screenshotsStatus = 83,
    setScreenshotsEnabled = 84,
    usageStatistics = 85,
    setFeaturesSegment = 86,
    previewPanelLayout = 89,
    setPanelLayout = 90,
    setBookmarksInList = 91,
    setBookmarksKeyword = 92,
    setControlKeyNavigationEnabled = 93,
    setIdleListOrder = 94,
    setScreenshotsSettings = 95,
    pendingIntro = 96,
    finishIntro = 97,
    showIntroPanel = 98,
    introHelperQuits = 99,
    finishTour = 100,
    tourInvitation = 101,
    introHelperStepsBack = 102,
    setAutomaticUpdatesEnabled = 103,
    checkForUpdates = 104,
    pendingSetup = 106,
    finishSetup = 107,
    setupAccessStatus = 108,
    setMenuBarIcon = 109,
};

inline constexpr std::size_t messageCount = 105;
inline constexpr std::int32_t highestMessageId = 109;

// Every message, in id order.
const std::array<Message, messageCount>& allMessages();
std::optional<Message> messageFromRawValue(std::int32_t id);
constexpr std::int32_t rawValue(Message message) { return static_cast<std::int32_t>(message); }
std::string_view name(Message message);

// The groups of reply fields a message is answered with.
enum class ReplyGroup {
  state, login, windowManagement, windowFeatures, appSearch, webSearch, fileSearch, keepAwake,
  focusTimer, snippets, clipboard, menuSearch, instantSend, folderBrowsing, windowSwitcher,
  calculator, bookmarks, emoji, nightLight, screenshots,
};
// None for messages answered with single fields or with nothing.
std::optional<ReplyGroup> replyGroup(Message message);

// How a switch message reads a request without "isEnabled".
enum class AbsentSwitch { off, on, unchanged };
// None for messages that carry no switch value.
std::optional<AbsentSwitch> absentSwitch(Message message);

// Bodies larger than this are not parsed: they read as an empty body.
inline constexpr std::size_t maximumBodySize = 16 * 1024 * 1024;

// No data for an empty dictionary, or when the serialiser refuses the dictionary.
std::optional<platform::PlistData> encodeDictionary(const platform::PlistDictionary& dictionary);
// Never fails: no data, unreadable data or a top level that is no dictionary give an empty one.
platform::PlistDictionary decodeDictionary(std::span<const std::uint8_t> data);
platform::PlistDictionary decodeDictionary(const std::optional<platform::PlistData>& data);

}  // namespace SettingsBridge
}  // namespace kivo
