/*
 * Turns a settings reply into one flat property list dictionary and back, and answers from a
 * reply's permission fields whether a feature may be switched on. encode() runs dictionary() and
 * hands the result to the SettingsBridge codec; decode() takes the opposite way through
 * fromDictionary(). The two halves are joined only by their key strings and converters, so a field
 * added, renamed or given another type on one side needs the same change on the other. Each field
 * is handled by itself, with no check across fields.
 */
#include "core/settings/SettingsReply.h"

#include "core/settings/BridgeCoding.h"
#include "core/settings/SettingsBridge.h"

namespace kivo {

using namespace BridgeCoding;

// With isOn true the answer is true before any permission is looked at, so missing grants count
// only while isOn is false. An empty set of needs also gives true, since the loop has nothing to
// refuse.
bool SettingsReply::allowsEnabling(bool isOn, const std::set<Permission>& needs) const {
  if (isOn) {
    return true;
  }
  for (Permission permission : needs) {
    // Screen recording has its own field and each other Permission value is judged by
    // hasAccessibility, so a further kind of permission needs its own branch here.
    const std::optional<bool>& granted = permission == Permission::screenRecording ? hasScreenRecording : hasAccessibility;
    // A grant the reply does not state counts as refused. With isOn false, screenRecording in
    // needs and hasScreenRecording unset, value_or(false) yields false and the whole answer is
    // false, whatever the other grants are.
    if (!granted.value_or(false)) {
      return false;
    }
  }
  return true;
}

// Writes the fields into one shared dictionary without nesting them by module. Keys must therefore
// be unique across the whole reply, which is why many carry a module's name as prefix. The order
// of the lines has no meaning for the reader, which looks entries up by key.
platform::PlistDictionary SettingsReply::dictionary() const {
  PlistDictionary body;
  // Five shortcuts go through this helper into the same body and are told apart only by the key
  // set passed in. fromDictionary() has to name the same set for the same field.
  putShortcut(body, launcherShortcutKeys, shortcut);
  put(body, "isTaken", isTaken);
  put(body, "registered", registered);
  put(body, "appearance", appearance);
  put(body, "isEnabled", isEnabled);
  put(body, "requiresApproval", requiresApproval);
  put(body, "hasAccessibility", hasAccessibility);
  // No key is passed here, nor for web search and window keys: the BridgeCoding helpers choose the
  // entries themselves, so their writing and reading functions have to agree with each other.
  putFeatures(body, features);
  putValue(body, "appPreferences", appPreferences, [](const AppPreferences& v) { return v.propertyList(); });
  putWebSearch(body, webSearch);
  // Only the bare rules are written, not the FileSearchRules around them; fromDictionary() puts
  // the wrapper back. The caffeine, focus timer, focus history and snippet fields work the same
  // way, so a second member added to one of these wrappers would not travel without a change to
  // both converters.
  putValue(body, "fileSearchRules", fileSearchRules, [](const FileSearchRules& v) { return FileIndexRule::dictionaries(v.rules); });
  putValue(body, "caffeine", caffeine, [](const CaffeineSettings& v) { return Caffeine::presetDictionaries(v.presets); });
  put(body, "caffeineMenuBar", caffeineMenuBar);
  // rawValue is overloaded for several enums; the parameter type of the lambda settles which
  // overload is meant. The enum travels as text, so reordering its cases does not change the wire
  // form, but renaming a raw value does.
  putNamed(body, "destination", destination, [](SettingsDestination v) { return rawValue(v); });
  putValue(body, "focusTimer", focusTimer, [](const FocusSettings& v) { return FocusTimer::presetDictionaries(v.presets); });
  // The count travels as a number of its own and is not taken from the focusHistory list, nor
  // compared with it on reading. A reply can thus state a count without carrying the sessions.
  put(body, "focusHistoryCount", focusHistoryCount);
  putValue(body, "focusHistory", focusHistory, [](const FocusHistory& v) { return FocusTimer::historyDictionaries(v.sessions); });
  put(body, "focusTimerMenuBar", focusTimerMenuBar);
  put(body, "focusTimerSound", focusTimerSound);
  put(body, "focusTimerNotification", focusTimerNotification);
  put(body, "focusNotificationAuthorized", focusNotificationAuthorized);
  putValue(body, "snippets", snippets, [](const SnippetSettings& v) { return Snippets::dictionaries(v.snippets); });
  put(body, "snippetsEnabled", snippetsEnabled);
  put(body, "snippetExpansion", snippetExpansion);
  put(body, "snippetPrefix", snippetPrefix);
  put(body, "fileSearchPrefixEnabled", fileSearchPrefixEnabled);
  put(body, "fileSearchInList", fileSearchInList);
  put(body, "fileSearchPrefix", fileSearchPrefix);
  putWindowKeys(body, windowKeys);
  putValue(body, "clipboardHistory", clipboardHistory, [](const ClipboardHistorySettings& v) { return v.dictionary(); });
  put(body, "clipboardHistoryEnabled", clipboardHistoryEnabled);
  putShortcut(body, clipboardHistoryShortcutKeys, clipboardHistoryShortcut);
  put(body, "clipboardHistoryShortcutIsTaken", clipboardHistoryShortcutIsTaken);
  // Clipboard history states only whether its shortcut is shadowed, as a boolean. Menu search,
  // instant send and the window switcher name the ShortcutOwner instead, under keys ending in
  // "ShadowedBy".
  put(body, "clipboardHistoryShortcutIsShadowed", clipboardHistoryShortcutIsShadowed);
  put(body, "menuSearchEnabled", menuSearchEnabled);
  putShortcut(body, menuSearchShortcutKeys, menuSearchShortcut);
  put(body, "menuSearchShortcutIsTaken", menuSearchShortcutIsTaken);
  putNamed(body, "menuSearchShortcutShadowedBy", menuSearchShortcutShadowedBy, [](ShortcutOwner v) { return rawValue(v); });
  put(body, "instantSendEnabled", instantSendEnabled);
  put(body, "instantSendCopyFallback", instantSendCopyFallback);
  putShortcut(body, instantSendShortcutKeys, instantSendShortcut);
  put(body, "instantSendShortcutIsTaken", instantSendShortcutIsTaken);
  putNamed(body, "instantSendShortcutShadowedBy", instantSendShortcutShadowedBy, [](ShortcutOwner v) { return rawValue(v); });
  put(body, "windowSwitcherEnabled", windowSwitcherEnabled);
  putShortcut(body, windowSwitcherShortcutKeys, windowSwitcherShortcut);
  putNamed(body, "windowSwitcherShortcutShadowedBy", windowSwitcherShortcutShadowedBy, [](ShortcutOwner v) { return rawValue(v); });
  put(body, "windowSwitcherShortcutIsTaken", windowSwitcherShortcutIsTaken);
  put(body, "hasScreenRecording", hasScreenRecording);
  putValue(body, "folderBrowsing", folderBrowsing, [](const FolderBrowsingSettings& v) { return v.dictionary(); });
  putValue(body, "calculator", calculator, [](const CalculatorSettings& v) { return v.dictionary(); });
  // Each source is converted by its own dictionary() and read back by
  // BookmarkSource::fromDictionary, so the form of an element is settled in that type and not
  // here.
  putArray(body, "bookmarks", bookmarks, [](const BookmarkSource& v) { return v.dictionary(); });
  put(body, "bookmarksInList", bookmarksInList);
  put(body, "bookmarksKeyword", bookmarksKeyword);
  put(body, "hasFullDiskAccess", hasFullDiskAccess);
  put(body, "emojiPrefix", emojiPrefix);
  putValue(body, "nightLight", nightLight, [](const NightLightSettings& v) { return v.propertyList(); });
  put(body, "fluxIsRunning", fluxIsRunning);
  putValue(body, "screenshots", screenshots, [](const ScreenshotsSettings& v) { return v.propertyList(); });
  putValue(body, "usage", usage, [](const UsageSummary& v) { return v.dictionary(); });
  putArray(body, "mostUsed", mostUsed, [](const UsageTopItem& v) { return v.dictionary(); });
  putNamed(body, "featuresSegment", featuresSegment, FeaturesSegments::rawValue);
  putValue(body, "panelLayout", panelLayout, [](const PanelLayout& v) { return PanelLayout::propertyList(v); });
  put(body, "controlKeyNavigation", controlKeyNavigation);
  put(body, "automaticUpdates", automaticUpdates);
  put(body, "menuBarIcon", menuBarIcon);
  putNamed(body, "idleListOrder", idleListOrder, IdleListOrders::rawValue);
  put(body, "showsIntro", showsIntro);
  putValue(body, "introOutline", introOutline, [](const IntroOutline& v) { return v.propertyList(); });
  put(body, "showsTour", showsTour);
  putValue(body, "tourProgress", tourProgress, [](const TourProgress& v) { return v.propertyList(); });
  put(body, "invitesTour", invitesTour);
  putNamed(body, "tourInvitation", tourInvitation, [](TourInvitation v) { return rawValue(v); });
  putValue(body, "tourTargets", tourTargets, [](const TourTargets& v) { return v.propertyList(); });
  put(body, "showsSetup", showsSetup);
  putValue(body, "setupFolders", setupFolders, [](const Setup::Folders& v) { return v.propertyList(); });
  return body;
}

// Because encodeDictionary() gives no data for an empty dictionary, none here can mean a reply
// with nothing to say as well as a refusal by the serialiser. decode() accepts that none and reads
// it as an empty body.
std::optional<platform::PlistData> SettingsReply::encode() const { return SettingsBridge::encodeDictionary(dictionary()); }

// Starts from a default reply and assigns field after field. There is no early return and no
// overall verdict, so the caller gets a reply even from an empty body and has to look at the
// single fields to learn what arrived.
SettingsReply SettingsReply::fromDictionary(const platform::PlistDictionary& body) {
  SettingsReply value;
  // The BridgeCoding qualifier is required: inside this class the plain name shortcut finds the
  // data member, which hides the function from the using directive. The same holds for features,
  // webSearch and windowKeys.
  value.shortcut = BridgeCoding::shortcut(body, launcherShortcutKeys);
  value.isTaken = boolean(body, "isTaken");
  value.registered = boolean(body, "registered");
  value.appearance = string(body, "appearance");
  value.isEnabled = boolean(body, "isEnabled");
  value.requiresApproval = boolean(body, "requiresApproval");
  // allowsEnabling() reads this field and hasScreenRecording later, and takes an unset one as not
  // granted.
  value.hasAccessibility = boolean(body, "hasAccessibility");
  value.features = BridgeCoding::features(body);
  // A value that is no dictionary is turned into none here, before AppPreferences sees it. Without
  // the check, the result of fromPropertyList would be wrapped as a set field for such a value
  // too.
  value.appPreferences = readValue<AppPreferences>(body, "appPreferences", [](const PlistValue& v) { return v.dictionary() ? std::optional(AppPreferences::fromPropertyList(&v)) : std::nullopt; });
  value.webSearch = BridgeCoding::webSearch(body);
  // This converter always returns a filled optional, so once it is called the field is set,
  // whatever rules fromPropertyList could make of the value. Caffeine, focus timer, focus history
  // and snippets are read alike.
  value.fileSearchRules = readValue<FileSearchRules>(body, "fileSearchRules", [](const PlistValue& v) { return std::optional(FileSearchRules{FileSearchRules::fromPropertyList(v)}); });
  value.caffeine = readValue<CaffeineSettings>(body, "caffeine", [](const PlistValue& v) { return std::optional(CaffeineSettings{Caffeine::decodeBridgePresets(v)}); });
  value.caffeineMenuBar = boolean(body, "caffeineMenuBar");
  // The lookup compares exactly: "appSearch" gives that page, while "AppSearch" gives none.
  value.destination = named<SettingsDestination>(body, "destination", settingsDestinationFromRawValue);
  value.focusTimer = readValue<FocusSettings>(body, "focusTimer", [](const PlistValue& v) { return std::optional(FocusSettings{FocusTimer::presetsFromPropertyList(v)}); });
  value.focusHistoryCount = integer(body, "focusHistoryCount");
  value.focusHistory = readValue<FocusHistory>(body, "focusHistory", [](const PlistValue& v) { return std::optional(FocusHistory{FocusTimer::historyFromPropertyList(v)}); });
  value.focusTimerMenuBar = boolean(body, "focusTimerMenuBar");
  value.focusTimerSound = boolean(body, "focusTimerSound");
  value.focusTimerNotification = boolean(body, "focusTimerNotification");
  value.focusNotificationAuthorized = boolean(body, "focusNotificationAuthorized");
  value.snippets = readValue<SnippetSettings>(body, "snippets", [](const PlistValue& v) { return std::optional(SnippetSettings{Snippets::fromPropertyList(v)}); });
  value.snippetsEnabled = boolean(body, "snippetsEnabled");
  value.snippetExpansion = boolean(body, "snippetExpansion");
  value.snippetPrefix = string(body, "snippetPrefix");
  value.fileSearchPrefixEnabled = boolean(body, "fileSearchPrefixEnabled");
  value.fileSearchInList = boolean(body, "fileSearchInList");
  value.fileSearchPrefix = string(body, "fileSearchPrefix");
  value.windowKeys = BridgeCoding::windowKeys(body);
  value.clipboardHistory = readValue<ClipboardHistorySettings>(body, "clipboardHistory", ClipboardHistorySettings::fromDictionary);
  value.clipboardHistoryEnabled = boolean(body, "clipboardHistoryEnabled");
  value.clipboardHistoryShortcut = BridgeCoding::shortcut(body, clipboardHistoryShortcutKeys);
  value.clipboardHistoryShortcutIsTaken = boolean(body, "clipboardHistoryShortcutIsTaken");
  value.clipboardHistoryShortcutIsShadowed = boolean(body, "clipboardHistoryShortcutIsShadowed");
  value.menuSearchEnabled = boolean(body, "menuSearchEnabled");
  value.menuSearchShortcut = BridgeCoding::shortcut(body, menuSearchShortcutKeys);
  value.menuSearchShortcutIsTaken = boolean(body, "menuSearchShortcutIsTaken");
  value.menuSearchShortcutShadowedBy = named<ShortcutOwner>(body, "menuSearchShortcutShadowedBy", shortcutOwnerFromRawValue);
  value.instantSendEnabled = boolean(body, "instantSendEnabled");
  value.instantSendCopyFallback = boolean(body, "instantSendCopyFallback");
  value.instantSendShortcut = BridgeCoding::shortcut(body, instantSendShortcutKeys);
  value.instantSendShortcutIsTaken = boolean(body, "instantSendShortcutIsTaken");
  value.instantSendShortcutShadowedBy = named<ShortcutOwner>(body, "instantSendShortcutShadowedBy", shortcutOwnerFromRawValue);
  value.windowSwitcherEnabled = boolean(body, "windowSwitcherEnabled");
  value.windowSwitcherShortcut = BridgeCoding::shortcut(body, windowSwitcherShortcutKeys);
  value.windowSwitcherShortcutShadowedBy = named<ShortcutOwner>(body, "windowSwitcherShortcutShadowedBy", shortcutOwnerFromRawValue);
  value.windowSwitcherShortcutIsTaken = boolean(body, "windowSwitcherShortcutIsTaken");
  value.hasScreenRecording = boolean(body, "hasScreenRecording");
  value.folderBrowsing = readValue<FolderBrowsingSettings>(body, "folderBrowsing", FolderBrowsingSettings::fromDictionary);
  value.calculator = readValue<CalculatorSettings>(body, "calculator", CalculatorSettings::fromDictionary);
  value.bookmarks = readArray<BookmarkSource>(body, "bookmarks", BookmarkSource::fromDictionary);
  value.bookmarksInList = boolean(body, "bookmarksInList");
  value.bookmarksKeyword = string(body, "bookmarksKeyword");
  value.hasFullDiskAccess = boolean(body, "hasFullDiskAccess");
  value.emojiPrefix = string(body, "emojiPrefix");
  // The result of initFromPropertyList is passed on as it is, without a shape check or wrapping
  // here, so NightLightSettings itself decides what it accepts.
  value.nightLight = readValue<NightLightSettings>(body, "nightLight", [](const PlistValue& v) { return NightLightSettings::initFromPropertyList(v); });
  value.fluxIsRunning = boolean(body, "fluxIsRunning");
  value.screenshots = readValue<ScreenshotsSettings>(body, "screenshots", [](const PlistValue& v) { return ScreenshotsSettings::initFromPropertyList(v); });
  value.usage = readValue<UsageSummary>(body, "usage", UsageSummary::fromDictionary);
  value.mostUsed = readArray<UsageTopItem>(body, "mostUsed", UsageTopItem::fromDictionary);
  value.featuresSegment = named<FeaturesSegment>(body, "featuresSegment", FeaturesSegments::fromRawValue);
  // Like AppPreferences, this parser takes a pointer, but no dictionary check comes before it:
  // judging the shape is left to PanelLayout.
  value.panelLayout = readValue<PanelLayout>(body, "panelLayout", [](const PlistValue& v) { return PanelLayout::fromPropertyList(&v); });
  value.controlKeyNavigation = boolean(body, "controlKeyNavigation");
  value.automaticUpdates = boolean(body, "automaticUpdates");
  value.menuBarIcon = boolean(body, "menuBarIcon");
  value.idleListOrder = named<IdleListOrder>(body, "idleListOrder", IdleListOrders::fromRawValue);
  value.showsIntro = boolean(body, "showsIntro");
  value.introOutline = readValue<IntroOutline>(body, "introOutline", [](const PlistValue& v) { return IntroOutline::initFromPropertyList(v); });
  value.showsTour = boolean(body, "showsTour");
  value.tourProgress = readValue<TourProgress>(body, "tourProgress", [](const PlistValue& v) { return TourProgress::initFromPropertyList(v); });
  value.invitesTour = boolean(body, "invitesTour");
  value.tourInvitation = named<TourInvitation>(body, "tourInvitation", tourInvitationFromRawValue);
  value.tourTargets = readValue<TourTargets>(body, "tourTargets", [](const PlistValue& v) { return TourTargets::initFromPropertyList(v); });
  value.showsSetup = boolean(body, "showsSetup");
  value.setupFolders = readValue<Setup::Folders>(body, "setupFolders", Setup::Folders::fromPropertyList);
  return value;
}

// Shares the leniency of decodeDictionary(): missing or unreadable data ends up as
// fromDictionary() on an empty dictionary, not as an error. The size limit works the same way, so
// a body of 16777217 bytes, one above the limit, yields the same reply as no data. A caller cannot
// tell these cases apart from the result.
SettingsReply SettingsReply::decode(const std::optional<platform::PlistData>& data) {
  return fromDictionary(SettingsBridge::decodeDictionary(data));
}

}  // namespace kivo
