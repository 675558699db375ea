#include "core/settings/SettingsRequest.h"

#include <gtest/gtest.h>

#include "core/settings/SettingsBridge.h"

namespace kivo {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

SettingsRequest everyField() {
  SettingsRequest request;
  request.shortcut = Shortcut{49, 0x1100};
  request.appearance = "sepia";  // none of the three names: carried unchanged all the same
  request.isEnabled = true;
  WindowFeatures features;
  features.spaces = false;
  request.features = features;
  request.snippetPrefix = ";";
  request.fileSearchPrefix = "'";
  request.windowKeys = WindowKeys({5}, {10}, {1}, {2});
  request.bookmarkBrowser = "com.apple.Safari";
  request.bookmarksKeyword = "bm";
  request.emojiPrefix = ":";
  request.fileSearchRules = FileSearchRules{{FileIndexRule("/Users/ana/Projects", 3, FileTypeCollection::code, {"build", "node_modules"}),
                                           FileIndexRule("/Users/ana", FileIndexRule::unlimited, FileTypeCollection::documents, {}, "Library")}};
  request.folderBrowsing = FolderBrowsingSettings{{FolderBrowsingOption::rename, FolderBrowsingOption::typedPaths}};
  request.featuresSegment = FeaturesSegment::utility;
  PanelLayout layout;
  layout.width = PanelWidth(120);
  layout.grain = PanelGrain(0);
  layout.animates = false;
  request.panelLayout = layout;
  request.idleListOrder = IdleListOrder::latestUsed;
  WebSearchSettings web;
  web.engine = SearchEngine::kagi;
  web.customTemplate = "https://example.org/?q=%s";
  web.alias = "g";
  web.browser = "org.mozilla.firefox";
  request.webSearch = web;
  request.clipboardHistory = ClipboardHistorySettings(
      {{ClipGroup::text, ClipLifetime::week}, {ClipGroup::images, ClipLifetime::day}, {ClipGroup::files, ClipLifetime::threeMonths}},
      {"com.agilebits.onepassword7", "dk.bank"}, "cc");
  request.calculator = CalculatorSettings(CalculatorSettings::LargeNumbers::scientific, CalculatorSettings::Separator::comma, 4,
                                        CalculatorSettings::Percent::ofLeftSide, false);
  request.appPreferences = AppPreferences({{"/Applications/Safari.app", AppPreference{false, ""}},
                                          {"/Applications/Visual Studio Code.app", AppPreference{true, "vs"}}});
  request.caffeine = CaffeineSettings{{CaffeinePreset{"Film", {CaffeineTarget::display, CaffeineTarget::system}, 7200},
                                      CaffeinePreset{"Backup", {CaffeineTarget::disk}, std::nullopt}}};
  request.focusTimer = FocusSettings{{FocusPreset{"Deep work", 3000, 600, 1800, 4}, FocusPreset{"Sprint", 900, std::nullopt, std::nullopt, 2}}};
  request.nightLight = NightLightSettings(NightLightSettings::Mode::times, "Europe/Copenhagen", 1200, 360, 6200, 3300, 2000);
  request.screenshots = ScreenshotsSettings{ScreenshotsSettings::Destination::history};
  request.snippets = SnippetSettings{{Snippet{"Hilsen", ";hej", "Mange hilsner\nAna"}, Snippet{"Adresse", "", "Nørregade 1"}}};
  return request;
}

TEST(SettingsRequest, EveryFieldRoundTrips) {
  SettingsRequest request = everyField();
  auto data = request.encode();
  ASSERT_TRUE(data);
  EXPECT_EQ(SettingsRequest::decode(data), request);
}

TEST(SettingsRequest, SnippetsTravelWithTheirPrefix) {
  SettingsRequest request;
  request.snippets = everyField().snippets;
  request.snippetPrefix = "!";
  EXPECT_EQ(SettingsRequest::decode(request.encode()), request);
  PlistDictionary body = request.dictionary();
  const platform::PlistArray* list = body.at("snippets").array();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ((*list)[1].find("trigger"), nullptr) << "an empty trigger is left out";
}

TEST(SettingsRequest, AnEmptyRequestIsNoDataAndOneFieldIsOneKey) {
  EXPECT_EQ(SettingsRequest{}.encode(), std::nullopt);
  EXPECT_EQ(SettingsRequest::decode(std::nullopt), SettingsRequest{});

  SettingsRequest off;
  off.isEnabled = false;
  auto data = off.encode();
  EXPECT_EQ(SettingsBridge::decodeDictionary(data), (PlistDictionary{{"isEnabled", false}}));
  EXPECT_EQ(SettingsRequest::decode(data), off);
}

TEST(SettingsRequest, MistypedOrPartialFieldsReadAsAbsentAlone) {
  PlistDictionary body = everyField().dictionary();
  body["isEnabled"] = "yes";
  body.erase("modifiers");
  body["windowManagementThrow"] = PlistValue(platform::PlistArray{});
  body["emojiPrefix"] = 1;
  SettingsRequest read = SettingsRequest::fromDictionary(body);
  EXPECT_EQ(read.isEnabled, std::nullopt);
  EXPECT_EQ(read.shortcut, std::nullopt);
  EXPECT_EQ(read.features, std::nullopt);
  EXPECT_EQ(read.emojiPrefix, std::nullopt);
  EXPECT_EQ(read.bookmarksKeyword, "bm");
  EXPECT_EQ(read.windowKeys, everyField().windowKeys);

  body["isEnabled"] = 1;
  body["modifiers"] = std::int64_t{1} << 32;  // does not fit a modifier mask
  EXPECT_EQ(SettingsRequest::fromDictionary(body).isEnabled, true);
  EXPECT_EQ(SettingsRequest::fromDictionary(body).shortcut, std::nullopt);
}

}  // namespace
}  // namespace kivo
