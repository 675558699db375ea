/*
 * Pins the contract between the two ends of the settings bridge: port names, message ids, the
 * meaning of a missing switch value, and the property lists that carry the bodies. SettingsBridge
 * handles names, ids and whole dictionaries, while BridgeCoding reads and writes single values and
 * groups of keys inside a dictionary. Both ends must agree on all of this, so the literals here
 * are deliberately spelled out instead of derived from the code under test.
 */
#include "core/settings/SettingsBridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/settings/BridgeCoding.h"

namespace kivo {
namespace {

using SettingsBridge::Message;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

TEST(SettingsBridge, NamesAreTheFixedIdentifierWithTheirSuffixes) {
  // The doorbell name is the port name with one more suffix, so both change together with the
  // identifier.
  EXPECT_EQ(SettingsBridge::portName(SettingsBridge::bundleIdentifier), "dk.brenvald.kivo.settings-bridge");
  EXPECT_EQ(SettingsBridge::doorbellName(SettingsBridge::bundleIdentifier), "dk.brenvald.kivo.settings-bridge.doorbell");
}

TEST(SettingsBridge, IdsRunFromOneTo109WithFourGaps) {
  const auto& all = SettingsBridge::allMessages();
  // 109 ids less the gaps 24, 87, 88 and 105 leave 105 messages.
  ASSERT_EQ(all.size(), 105u);
  for (std::size_t index = 0; index < all.size(); ++index) {
    // Strictly rising ids prove at once that the list is sorted and that no id is used twice.
    if (index > 0) {
      EXPECT_LT(SettingsBridge::rawValue(all[index - 1]), SettingsBridge::rawValue(all[index]));
    }
    EXPECT_EQ(SettingsBridge::messageFromRawValue(SettingsBridge::rawValue(all[index])), all[index]);
  }
  // The four gaps, the neighbours of the range at 0 and 110, and the extremes must give no
  // message, not a wrongly cast enumerator.
  for (std::int32_t unused : {0, 24, 87, 88, 105, 110, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(SettingsBridge::messageFromRawValue(unused), std::nullopt) << unused;
  }
  struct Known {
    std::int32_t id;
    Message message;
    std::string_view name;
  };
  // The samples sit at both ends and on both sides of each gap, such as 23 and 25 around 24, where
  // a shift in numbering would show first.
  for (auto [id, message, name] : {Known{1, Message::state, "state"}, Known{23, Message::setFileSearchRules, "setFileSearchRules"},
                                   Known{25, Message::caffeineStatus, "caffeineStatus"}, Known{86, Message::setFeaturesSegment, "setFeaturesSegment"},
                                   Known{89, Message::previewPanelLayout, "previewPanelLayout"}, Known{104, Message::checkForUpdates, "checkForUpdates"},
                                   Known{106, Message::pendingSetup, "pendingSetup"}, Known{109, Message::setMenuBarIcon, "setMenuBarIcon"}}) {
    EXPECT_EQ(SettingsBridge::messageFromRawValue(id), message);
    EXPECT_EQ(SettingsBridge::name(message), name);
  }
}

// A switch message can arrive without its value. The rule for that case belongs to the message:
// read it as on, as off, or leave the setting unchanged.
TEST(SettingsBridge, SwitchMessagesReadAnAbsentValueTheirOwnWay) {
  using SettingsBridge::AbsentSwitch;
  EXPECT_EQ(SettingsBridge::absentSwitch(Message::setCaffeineMenuBar), AbsentSwitch::on);
  EXPECT_EQ(SettingsBridge::absentSwitch(Message::setSnippetsEnabled), AbsentSwitch::off);
  EXPECT_EQ(SettingsBridge::absentSwitch(Message::setMenuBarIcon), AbsentSwitch::unchanged);
  // A message that is not a switch has no rule at all, which differs from the rule unchanged.
  EXPECT_EQ(SettingsBridge::absentSwitch(Message::state), std::nullopt);
  // Counting the rules catches a message that moves from one to another: 16, 4 and 13 make 33
  // switch messages, and the other 72 have none.
  int off = 0, on = 0, unchanged = 0;
  for (Message message : SettingsBridge::allMessages()) {
    if (auto rule = SettingsBridge::absentSwitch(message)) {
      (*rule == AbsentSwitch::off ? off : *rule == AbsentSwitch::on ? on : unchanged)++;
    }
  }
  EXPECT_EQ(off, 16);
  EXPECT_EQ(on, 4);
  EXPECT_EQ(unchanged, 13);
  EXPECT_EQ(SettingsBridge::replyGroup(Message::requestScreenRecording), SettingsBridge::ReplyGroup::windowSwitcher);
  EXPECT_EQ(SettingsBridge::replyGroup(Message::setScreenshotsSettings), SettingsBridge::ReplyGroup::screenshots);
  // Not every setter has a reply group, so callers must handle an empty result.
  EXPECT_EQ(SettingsBridge::replyGroup(Message::setMenuBarIcon), std::nullopt);
}

TEST(SettingsBridge, BodiesAreBinaryPropertyListsAndEmptyOnesAreNoData) {
  // An empty body is sent as no data, not as an encoded empty dictionary; decoding turns absence
  // back into an empty dictionary.
  EXPECT_EQ(SettingsBridge::encodeDictionary({}), std::nullopt);
  PlistDictionary body{{"isEnabled", false}, {"keyCode", 49}, {"appearance", "dark"}};
  auto data = SettingsBridge::encodeDictionary(body);
  ASSERT_TRUE(data);
  // Stops the test before the next line would read eight bytes from a shorter buffer. Those bytes
  // are the header of a binary property list.
  ASSERT_GE(data->size(), 8u);
  EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
  EXPECT_EQ(SettingsBridge::decodeDictionary(data), body);

  // Decoding does not report failure: absent data, zero bytes and a list whose root is an array
  // all read as an empty dictionary. A caller therefore can't tell them from a body without
  // values.
  EXPECT_EQ(SettingsBridge::decodeDictionary(std::nullopt), PlistDictionary{});
  EXPECT_EQ(SettingsBridge::decodeDictionary(std::optional<platform::PlistData>(platform::PlistData{})), PlistDictionary{});
  auto array = platform::PropertyList::encode(PlistArray{1, 2}, platform::PropertyList::Format::binary);
  EXPECT_EQ(SettingsBridge::decodeDictionary(array), PlistDictionary{});
  auto xml = platform::PropertyList::encode(body, platform::PropertyList::Format::xml);
  EXPECT_EQ(SettingsBridge::decodeDictionary(xml), body) << "the reader takes any format";
}

TEST(BridgeCoding, PrimitivesReadOnlyValuesThatFit) {
  // Each value tests one conversion: 1 shifted left by 32 is one more than an unsigned 32-bit
  // number can hold, and 1e300 exceeds any 64-bit integer.
  PlistDictionary body{{"one", 1},           {"zero", 0.0},          {"text", "1"},
                       {"big", std::int64_t{1} << 32}, {"negative", -1}, {"real", 3.75},
                       {"huge", 1e300},      {"yes", true}};
  // Numbers pass as booleans, with zero as false, but text does not, not even "1".
  EXPECT_EQ(BridgeCoding::boolean(body, "one"), true);
  EXPECT_EQ(BridgeCoding::boolean(body, "zero"), false);
  EXPECT_EQ(BridgeCoding::boolean(body, "text"), std::nullopt);
  EXPECT_EQ(BridgeCoding::boolean(body, "missing"), std::nullopt);
  // A fraction is cut off, not rounded: 3.75 gives 3.
  EXPECT_EQ(BridgeCoding::integer(body, "real"), 3);
  EXPECT_EQ(BridgeCoding::integer(body, "huge"), std::nullopt);
  EXPECT_EQ(BridgeCoding::integer(body, "text"), std::nullopt);
  EXPECT_EQ(BridgeCoding::unsigned32(body, "big"), std::nullopt);
  EXPECT_EQ(BridgeCoding::unsigned32(body, "negative"), std::nullopt);
  // The conversion also runs the other way, so true reads as the number 1.
  EXPECT_EQ(BridgeCoding::unsigned32(body, "yes"), 1u);
  EXPECT_EQ(BridgeCoding::string(body, "text"), "1");
  EXPECT_EQ(BridgeCoding::string(body, "one"), std::nullopt);
}

// A group is spread over several keys of one flat dictionary. Reading it back gives the whole
// group or nothing, so a partial body can't mix sent values with defaults.
TEST(BridgeCoding, FlattenedGroupsNeedEveryKey) {
  PlistDictionary body;
  BridgeCoding::putShortcut(body, BridgeCoding::menuSearchShortcutKeys, Shortcut{49, 0x900});
  WindowFeatures features;
  features.snap = false;
  BridgeCoding::putFeatures(body, features);
  BridgeCoding::putWindowKeys(body, WindowKeys({6}, {9}, {4}, {1}));
  // The flat key names are checked directly, because a round trip alone would still pass if writer
  // and reader were renamed together.
  EXPECT_EQ(body.at("menuSearchKeyCode"), PlistValue(49));
  EXPECT_EQ(body.at("windowManagementSnap"), PlistValue(false));
  EXPECT_EQ(body.at("windowManagementSnapKey"), PlistValue(4));

  EXPECT_EQ(BridgeCoding::shortcut(body, BridgeCoding::menuSearchShortcutKeys), (Shortcut{49, 0x900}));
  // The key set selects the group: the menu search shortcut in the same body does not answer for
  // the launcher.
  EXPECT_EQ(BridgeCoding::shortcut(body, BridgeCoding::launcherShortcutKeys), std::nullopt);
  EXPECT_EQ(BridgeCoding::features(body), features);
  EXPECT_EQ(BridgeCoding::windowKeys(body), WindowKeys({6}, {9}, {4}, {1}));
  // The stock desktop chord the person chose crosses as chosen; without the mark it reads as
  // chosen only when it is not the stock one.
  PlistDictionary alt;
  BridgeCoding::putWindowKeys(alt, WindowKeys().replacing(WindowKeys::Chord::desktop, ModifierKeys{4}));
  EXPECT_EQ(alt.at("windowManagementDesktopKeysChosen"), PlistValue(true));
  // An assertion, since the following line dereferences the result.
  ASSERT_TRUE(BridgeCoding::windowKeys(alt));
  EXPECT_TRUE(BridgeCoding::windowKeys(alt)->desktopChosen);
  alt.erase("windowManagementDesktopKeysChosen");
  EXPECT_FALSE(BridgeCoding::windowKeys(alt)->desktopChosen);
  // The mark is the one key here whose absence does not void the group. This body holds a desktop
  // chord other than the stock one, so it still reads as chosen.
  body.erase("windowManagementDesktopKeysChosen");
  EXPECT_TRUE(BridgeCoding::windowKeys(body)->desktopChosen);

  // Each group is broken by a single key: two lose one, and the third gets text where a number
  // belongs. One bad key is enough to reject its whole group.
  body.erase("menuSearchModifiers");
  body.erase("windowManagementMenuBar");
  body["windowManagementDesktopKeys"] = "1";
  EXPECT_EQ(BridgeCoding::shortcut(body, BridgeCoding::menuSearchShortcutKeys), std::nullopt);
  EXPECT_EQ(BridgeCoding::features(body), std::nullopt);
  EXPECT_EQ(BridgeCoding::windowKeys(body), std::nullopt);
}

}  // namespace
}  // namespace kivo
