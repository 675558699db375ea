/*
 * Checks how a settings request is written as a property list and read back, including what the
 * reader does with values it cannot use. A filled sample goes through the full round trip, and
 * smaller requests show which keys are written and which are left out. Other tests skip the bytes
 * and hand a dictionary straight to the reader, so one key at a time can be mistyped or removed.
 * Keep-awake targets are followed through three readers: the request, the reply and the stored
 * presets.
 */
#include "core/settings/SettingsRequest.h"

#include <gtest/gtest.h>

#include "core/models/Caffeine.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/tests/settings/BridgeSamples.h"

namespace kivo {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

SettingsRequest everyField() {
  SettingsRequest request;
  fillSharedSettings(request);
  request.shortcut = Shortcut{49, 0x1100};
  request.appearance = "sepia";  // none of the three names: carried unchanged all the same
  request.isEnabled = true;
  // Only spaces is changed from its default, so the group has to carry a flag that was switched
  // off.
  WindowFeatures features;
  features.spaces = false;
  request.features = features;
  request.snippetPrefix = ";";
  request.fileSearchPrefix = "'";
  request.windowKeys = WindowKeys({5}, {10}, {1}, {2});
  request.bookmarkBrowser = "com.apple.Safari";
  request.bookmarksKeyword = "bm";
  request.emojiPrefix = ":";
  return request;
}

TEST(SettingsRequest, EveryFieldRoundTrips) {
  SettingsRequest request = everyField();
  auto data = request.encode();
  // Encoding gives nothing for a request without values, so this rules out a sample that was lost
  // before decoding.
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
  // The round trip above still compares equal, so a missing trigger has to read back as an empty
  // one.
  EXPECT_EQ((*list)[1].find("trigger"), nullptr) << "an empty trigger is left out";
}

TEST(SettingsRequest, AnEmptyRequestIsNoDataAndOneFieldIsOneKey) {
  EXPECT_EQ(SettingsRequest{}.encode(), std::nullopt);
  // Mirrors the line above: no data and a request without values stand for each other in both
  // directions.
  EXPECT_EQ(SettingsRequest::decode(std::nullopt), SettingsRequest{});

  SettingsRequest off;
  // Switching off must reach the other side, so false may not be treated like a field that was not
  // set.
  off.isEnabled = false;
  auto data = off.encode();
  EXPECT_EQ(SettingsBridge::decodeDictionary(data), (PlistDictionary{{"isEnabled", false}}));
  EXPECT_EQ(SettingsRequest::decode(data), off);
}

TEST(SettingsRequest, KeepAwakeTargetsAreReadByRawValueOrByNameAndWrittenAsRawValues) {
  // Two targets come by name, one by raw value, and "lamp" is neither. The unknown one is dropped
  // while the preset and its other three targets stay.
  const platform::PlistArray sent{PlistValue(PlistDictionary{
      {"name", "Work"},
      {"targets", platform::PlistArray{"display", "PreventDiskIdle", "system", "lamp"}},
      {"seconds", 600}})};
  const std::set<CaffeineTarget> all{CaffeineTarget::display, CaffeineTarget::system, CaffeineTarget::disk};
  SettingsRequest request = SettingsRequest::fromDictionary({{"caffeine", sent}});
  ASSERT_TRUE(request.caffeine);
  ASSERT_EQ(request.caffeine->presets.size(), 1u);
  EXPECT_EQ(request.caffeine->presets[0].targets, all);
  // The reply has to read the same list in the same way, or the two sides would disagree about a
  // preset.
  SettingsReply reply = SettingsReply::fromDictionary({{"caffeine", sent}});
  ASSERT_TRUE(reply.caffeine);
  EXPECT_EQ(reply.caffeine->presets, request.caffeine->presets);

  const PlistDictionary body = request.dictionary();
  const PlistValue* written = body.at("caffeine").array()->at(0).find("targets");
  ASSERT_NE(written, nullptr);
  // The list is compared in order: the raw values come out alphabetically, not in the order they
  // were sent.
  EXPECT_EQ(*written, PlistValue(platform::PlistArray{"PreventDiskIdle", "PreventUserIdleDisplaySleep",
                                                      "PreventUserIdleSystemSleep"}));
  // The stored presets keep to the raw values alone.
  auto defaults = platform::makeMemoryDefaults({{"caffeinePresets", sent}});
  // From the same four entries only "PreventDiskIdle" is a raw value, so the names accepted above
  // are ignored here.
  EXPECT_EQ(Caffeine::presets(*defaults).at(0).targets, std::set<CaffeineTarget>{CaffeineTarget::disk});
}

TEST(SettingsRequest, MistypedOrPartialFieldsReadAsAbsentAlone) {
  PlistDictionary body = everyField().dictionary();
  body["isEnabled"] = "yes";
  // The key code is still there, but without modifiers the shortcut as a whole reads as absent.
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

  // A number is accepted for a flag, while the text "yes" above was not.
  body["isEnabled"] = 1;
  body["modifiers"] = std::int64_t{1} << 32;  // does not fit a modifier mask
  EXPECT_EQ(SettingsRequest::fromDictionary(body).isEnabled, true);
  // The low 32 bits of this value are all 0, so cutting it down would give a shortcut without
  // modifiers. The whole shortcut is refused instead.
  EXPECT_EQ(SettingsRequest::fromDictionary(body).shortcut, std::nullopt);
}

}  // namespace
}  // namespace kivo
