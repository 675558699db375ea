/*
 * Declares a bag of optional fields that Kivo sends back over the settings bridge, with
 * conversions to and from a property list. Presence carries meaning: an absent field was not
 * reported, which is not the same as false, zero or an empty list. On the way out the fields go to
 * a dictionary or to data; on the way in, decode or fromDictionary gives a reply whose fields the
 * reader has to test one by one. A new field has to be handled in both directions, or it is lost
 * on the bridge.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clipboard/ClipboardHistorySettings.h"
#include "core/clipboard/Snippets.h"
#include "core/files/FileIndexRule.h"
#include "core/files/FolderBrowsing.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "core/models/IntroOutline.h"
#include "core/models/IntroTourState.h"
#include "core/models/NightLightSettings.h"
#include "core/models/ScreenshotsSettings.h"
#include "core/search/AppPreferences.h"
#include "core/search/PanelLayout.h"
#include "core/settings/FeaturesSegment.h"
#include "core/sources/BookmarkSource.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/WebSearch.h"
#include "core/settings/IdleListOrder.h"
#include "core/settings/SettingsDestination.h"
#include "core/settings/Setup.h"
#include "core/settings/Shortcut.h"
#include "core/settings/UsageSummary.h"
#include "core/settings/UsageTopItem.h"
#include "core/settings/ShortcutOwner.h"
#include "core/settings/WindowFeatures.h"
#include "core/settings/WindowKeys.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// Kivo's answer to a bridge message: each message fills the fields of its reply group and
// leaves the rest absent.
struct SettingsReply {
  // The permissions a feature can need before its switch may be turned on.
  enum class Permission { accessibility, screenRecording };

  std::optional<Shortcut> shortcut;
  // For the optional bools here, testing the field itself asks only whether it is present, so a
  // field that holds false passes that test. Compare with true, or use value_or, to get the
  // answer.
  std::optional<bool> isTaken;
  std::optional<bool> registered;
  std::optional<std::string> appearance;
  std::optional<bool> isEnabled;
  std::optional<bool> requiresApproval;
  // Absent means that the permission's state is not known, and by the rule on allowsEnabling that
  // is not enough to turn on a feature which needs it.
  std::optional<bool> hasAccessibility;
  std::optional<WindowFeatures> features;
  std::optional<AppPreferences> appPreferences;
  std::optional<WebSearchSettings> webSearch;
  std::optional<FileSearchRules> fileSearchRules;
  std::optional<CaffeineSettings> caffeine;
  std::optional<bool> caffeineMenuBar;
  std::optional<SettingsDestination> destination;
  std::optional<FocusSettings> focusTimer;
  std::optional<std::int64_t> focusHistoryCount;
  std::optional<FocusHistory> focusHistory;
  std::optional<bool> focusTimerMenuBar;
  std::optional<bool> focusTimerSound;
  std::optional<bool> focusTimerNotification;
  std::optional<bool> focusNotificationAuthorized;
  std::optional<SnippetSettings> snippets;
  std::optional<bool> snippetsEnabled;
  std::optional<bool> snippetExpansion;
  std::optional<std::string> snippetPrefix;
  std::optional<bool> fileSearchPrefixEnabled;
  std::optional<bool> fileSearchInList;
  std::optional<std::string> fileSearchPrefix;
  std::optional<WindowKeys> windowKeys;
  std::optional<ClipboardHistorySettings> clipboardHistory;
  std::optional<bool> clipboardHistoryEnabled;
  std::optional<Shortcut> clipboardHistoryShortcut;
  std::optional<bool> clipboardHistoryShortcutIsTaken;
  // A bool is enough to tell who shadows this shortcut: clipboardHistory comes second in
  // ShortcutOwner, so only the launcher outranks it. The features further down have several
  // possible winners and name the owner instead.
  std::optional<bool> clipboardHistoryShortcutIsShadowed;
  std::optional<bool> menuSearchEnabled;
  std::optional<Shortcut> menuSearchShortcut;
  std::optional<bool> menuSearchShortcutIsTaken;
  std::optional<ShortcutOwner> menuSearchShortcutShadowedBy;
  std::optional<bool> instantSendEnabled;
  std::optional<bool> instantSendCopyFallback;
  std::optional<Shortcut> instantSendShortcut;
  std::optional<bool> instantSendShortcutIsTaken;
  std::optional<ShortcutOwner> instantSendShortcutShadowedBy;
  std::optional<bool> windowSwitcherEnabled;
  std::optional<Shortcut> windowSwitcherShortcut;
  std::optional<ShortcutOwner> windowSwitcherShortcutShadowedBy;
  std::optional<bool> windowSwitcherShortcutIsTaken;
  std::optional<bool> hasScreenRecording;
  std::optional<FolderBrowsingSettings> folderBrowsing;
  std::optional<CalculatorSettings> calculator;
  // A present but empty list says that there are no sources; an absent one says nothing about
  // them.
  std::optional<std::vector<BookmarkSource>> bookmarks;
  std::optional<bool> bookmarksInList;
  std::optional<std::string> bookmarksKeyword;
  std::optional<bool> hasFullDiskAccess;
  std::optional<std::string> emojiPrefix;
  std::optional<NightLightSettings> nightLight;
  std::optional<bool> fluxIsRunning;
  std::optional<ScreenshotsSettings> screenshots;
  std::optional<UsageSummary> usage;
  std::optional<std::vector<UsageTopItem>> mostUsed;
  std::optional<FeaturesSegment> featuresSegment;
  std::optional<PanelLayout> panelLayout;
  std::optional<bool> controlKeyNavigation;
  std::optional<bool> automaticUpdates;
  std::optional<bool> menuBarIcon;
  std::optional<IdleListOrder> idleListOrder;
  std::optional<bool> showsIntro;
  std::optional<IntroOutline> introOutline;
  std::optional<bool> showsTour;
  std::optional<TourProgress> tourProgress;
  std::optional<bool> invitesTour;
  std::optional<TourInvitation> tourInvitation;
  std::optional<TourTargets> tourTargets;
  std::optional<bool> showsSetup;
  // Setup::Folders::fromPropertyList gives no value unless all three folders can be read, so a
  // partial answer is not passed off as a full one.
  std::optional<Setup::Folders> setupFolders;

  // A feature that is on may always be switched off; one that is off only when every
  // permission it needs is known to be granted.
  bool allowsEnabling(bool isOn, const std::set<Permission>& needs) const;

  // No data when no field is set.
  std::optional<platform::PlistData> encode() const;
  platform::PlistDictionary dictionary() const;
  // Never fails: unreadable data gives a reply with every field absent.
  static SettingsReply decode(const std::optional<platform::PlistData>& data);
  // Returns a plain reply, not an optional, so the return type does not tell a bad body from an
  // empty one; look at the fields that are needed.
  static SettingsReply fromDictionary(const platform::PlistDictionary& body);

  // Two absent fields are equal, while an absent one differs from a present false. New fields are
  // compared without further work, as long as their types have an equality operator.
  friend bool operator==(const SettingsReply&, const SettingsReply&) = default;
};

}  // namespace kivo
