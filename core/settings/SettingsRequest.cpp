/*
 * Converts a settings request to a property-list dictionary and back. encode and decode are thin
 * steps around dictionary and fromDictionary and leave the conversion between dictionary and bytes
 * to SettingsBridge. The two field lists must stay in step: a key or a nested format changed on
 * one side only makes the other side miss or misread that field. Structured values are written and
 * read by code that belongs to their types or to BridgeCoding, and the two enums travel as raw
 * values.
 */
#include "core/settings/SettingsRequest.h"

#include "core/settings/BridgeCoding.h"
#include "core/settings/SettingsBridge.h"

namespace kivo {

using namespace BridgeCoding;

// Starts from an empty body and offers each field in turn; the put helpers take the optional
// itself, so no field is unwrapped here.
platform::PlistDictionary SettingsRequest::dictionary() const {
  PlistDictionary body;
  // fromDictionary passes the same launcherShortcutKeys, so a change of key names reaches both
  // directions at once.
  putShortcut(body, launcherShortcutKeys, shortcut);
  put(body, "appearance", appearance);
  put(body, "isEnabled", isEnabled);
  putFeatures(body, features);
  putValue(body, "appPreferences", appPreferences, [](const AppPreferences& v) { return v.propertyList(); });
  putWebSearch(body, webSearch);
  // Only the list inside the wrapper is sent, here and for the caffeine, focus timer and snippet
  // fields; fromDictionary puts the wrapper back around what it reads.
  putValue(body, "fileSearchRules", fileSearchRules, [](const FileSearchRules& v) { return FileIndexRule::dictionaries(v.rules); });
  putValue(body, "caffeine", caffeine, [](const CaffeineSettings& v) { return Caffeine::presetDictionaries(v.presets); });
  putValue(body, "focusTimer", focusTimer, [](const FocusSettings& v) { return FocusTimer::presetDictionaries(v.presets); });
  putValue(body, "snippets", snippets, [](const SnippetSettings& v) { return Snippets::dictionaries(v.snippets); });
  put(body, "snippetPrefix", snippetPrefix);
  put(body, "fileSearchPrefix", fileSearchPrefix);
  putWindowKeys(body, windowKeys);
  putValue(body, "clipboardHistory", clipboardHistory, [](const ClipboardHistorySettings& v) { return v.dictionary(); });
  putValue(body, "folderBrowsing", folderBrowsing, [](const FolderBrowsingSettings& v) { return v.dictionary(); });
  putValue(body, "calculator", calculator, [](const CalculatorSettings& v) { return v.dictionary(); });
  put(body, "bookmarkBrowser", bookmarkBrowser);
  put(body, "bookmarksKeyword", bookmarksKeyword);
  put(body, "emojiPrefix", emojiPrefix);
  putValue(body, "nightLight", nightLight, [](const NightLightSettings& v) { return v.propertyList(); });
  putValue(body, "screenshots", screenshots, [](const ScreenshotsSettings& v) { return v.propertyList(); });
  putNamed(body, "featuresSegment", featuresSegment, FeaturesSegments::rawValue);
  putValue(body, "panelLayout", panelLayout, [](const PanelLayout& v) { return PanelLayout::propertyList(v); });
  putNamed(body, "idleListOrder", idleListOrder, IdleListOrders::rawValue);
  return body;
}

std::optional<platform::PlistData> SettingsRequest::encode() const {
  return SettingsBridge::encodeDictionary(dictionary());
}

SettingsRequest SettingsRequest::fromDictionary(const platform::PlistDictionary& body) {
  SettingsRequest value;
  // The BridgeCoding qualifier is needed where a helper shares its name with a member: inside this
  // class a plain shortcut would find the field, not the function. The same holds for features,
  // webSearch and windowKeys.
  value.shortcut = BridgeCoding::shortcut(body, launcherShortcutKeys);
  value.appearance = string(body, "appearance");
  value.isEnabled = boolean(body, "isEnabled");
  value.features = BridgeCoding::features(body);
  // Anything but a dictionary leaves the field absent before AppPreferences gets to read it, so a
  // malformed member does not turn into a set of preferences.
  value.appPreferences = readValue<AppPreferences>(body, "appPreferences", [](const PlistValue& v) { return v.dictionary() ? std::optional(AppPreferences::fromPropertyList(&v)) : std::nullopt; });
  value.webSearch = BridgeCoding::webSearch(body);
  // This lambda returns a value for whatever it is given, so a member of the wrong shape does not
  // by itself make the field absent; the field then holds what the type's own parser makes of it.
  // The next three work alike.
  value.fileSearchRules = readValue<FileSearchRules>(body, "fileSearchRules", [](const PlistValue& v) { return std::optional(FileSearchRules{FileSearchRules::fromPropertyList(v)}); });
  value.caffeine = readValue<CaffeineSettings>(body, "caffeine", [](const PlistValue& v) { return std::optional(CaffeineSettings{Caffeine::decodeBridgePresets(v)}); });
  value.focusTimer = readValue<FocusSettings>(body, "focusTimer", [](const PlistValue& v) { return std::optional(FocusSettings{FocusTimer::presetsFromPropertyList(v)}); });
  value.snippets = readValue<SnippetSettings>(body, "snippets", [](const PlistValue& v) { return std::optional(SnippetSettings{Snippets::fromPropertyList(v)}); });
  value.snippetPrefix = string(body, "snippetPrefix");
  value.fileSearchPrefix = string(body, "fileSearchPrefix");
  value.windowKeys = BridgeCoding::windowKeys(body);
  value.clipboardHistory = readValue<ClipboardHistorySettings>(body, "clipboardHistory", ClipboardHistorySettings::fromDictionary);
  value.folderBrowsing = readValue<FolderBrowsingSettings>(body, "folderBrowsing", FolderBrowsingSettings::fromDictionary);
  value.calculator = readValue<CalculatorSettings>(body, "calculator", CalculatorSettings::fromDictionary);
  value.bookmarkBrowser = string(body, "bookmarkBrowser");
  value.bookmarksKeyword = string(body, "bookmarksKeyword");
  value.emojiPrefix = string(body, "emojiPrefix");
  value.nightLight = readValue<NightLightSettings>(body, "nightLight", [](const PlistValue& v) { return NightLightSettings::initFromPropertyList(v); });
  value.screenshots = readValue<ScreenshotsSettings>(body, "screenshots", [](const PlistValue& v) { return ScreenshotsSettings::initFromPropertyList(v); });
  value.featuresSegment = named<FeaturesSegment>(body, "featuresSegment", FeaturesSegments::fromRawValue);
  value.panelLayout = readValue<PanelLayout>(body, "panelLayout", [](const PlistValue& v) { return PanelLayout::fromPropertyList(&v); });
  value.idleListOrder = named<IdleListOrder>(body, "idleListOrder", IdleListOrders::fromRawValue);
  return value;
}

SettingsRequest SettingsRequest::decode(const std::optional<platform::PlistData>& data) {
  // The optional is passed on as it is, so missing data needs no branch here.
  return fromDictionary(SettingsBridge::decodeDictionary(data));
}

}  // namespace kivo
