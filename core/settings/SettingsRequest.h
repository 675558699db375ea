#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/clipboard/ClipboardHistorySettings.h"
#include "core/clipboard/Snippets.h"
#include "core/files/FileIndexRule.h"
#include "core/files/FolderBrowsing.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "core/models/NightLightSettings.h"
#include "core/models/ScreenshotsSettings.h"
#include "core/search/AppPreferences.h"
#include "core/search/PanelLayout.h"
#include "core/settings/FeaturesSegment.h"
#include "core/sources/BookmarkSource.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/WebSearch.h"
#include "core/settings/IdleListOrder.h"
#include "core/settings/Shortcut.h"
#include "core/settings/WindowFeatures.h"
#include "core/settings/WindowKeys.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// What KivoSettings sends with a bridge message: each message sets the one field it carries
// (rarely two) and leaves the others absent.
struct SettingsRequest {
  std::optional<Shortcut> shortcut;
  // A name of the appearance preference, carried as it came; Kivo ignores names it does not know.
  std::optional<std::string> appearance;
  std::optional<bool> isEnabled;
  std::optional<WindowFeatures> features;
  std::optional<AppPreferences> appPreferences;
  std::optional<WebSearchSettings> webSearch;
  std::optional<FileSearchRules> fileSearchRules;
  std::optional<CaffeineSettings> caffeine;
  std::optional<FocusSettings> focusTimer;
  std::optional<SnippetSettings> snippets;
  std::optional<std::string> snippetPrefix;
  std::optional<std::string> fileSearchPrefix;
  std::optional<WindowKeys> windowKeys;
  std::optional<ClipboardHistorySettings> clipboardHistory;
  std::optional<FolderBrowsingSettings> folderBrowsing;
  std::optional<CalculatorSettings> calculator;
  std::optional<std::string> bookmarkBrowser;
  std::optional<std::string> bookmarksKeyword;
  std::optional<std::string> emojiPrefix;
  std::optional<NightLightSettings> nightLight;
  std::optional<ScreenshotsSettings> screenshots;
  std::optional<FeaturesSegment> featuresSegment;
  std::optional<PanelLayout> panelLayout;
  std::optional<IdleListOrder> idleListOrder;

  // No data when no field is set.
  std::optional<platform::PlistData> encode() const;
  platform::PlistDictionary dictionary() const;
  // Never fails: unreadable data gives a request with every field absent.
  static SettingsRequest decode(const std::optional<platform::PlistData>& data);
  static SettingsRequest fromDictionary(const platform::PlistDictionary& body);

  friend bool operator==(const SettingsRequest&, const SettingsRequest&) = default;
};

}  // namespace kivo
