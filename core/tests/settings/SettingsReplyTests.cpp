/*
 * Checks how a settings reply turns into property list bytes and back, and how its reader treats
 * bodies that are incomplete, mistyped or damaged. One filled sample feeds most of the tests: it
 * goes through encode and decode, is read by libplist, or is taken as a dictionary, spoilt key by
 * key and read again. The fuzz tests work one level lower, on bytes, and compare direct decoding
 * with decoding by way of the dictionary. Each call builds a new sample, so a test can change its
 * own copy freely.
 */
#include "core/settings/SettingsReply.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdlib>
#include <random>

#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsRequest.h"
#include "core/tests/settings/BridgeSamples.h"
#include "platform/foundation/tests/FuzzRun.h"

namespace kivo {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;
using Permission = SettingsReply::Permission;

// A field left unset here writes no key and reads back equal, so the round trip would not notice
// if its coding were lost. A field added to the reply therefore needs a value here or in
// fillSharedSettings.
SettingsReply everyField() {
  SettingsReply reply;
  fillSharedSettings(reply);
  reply.shortcut = Shortcut{49, 0x1000};
  reply.isTaken = false;
  reply.registered = true;
  reply.appearance = "dark";
  reply.isEnabled = true;
  reply.requiresApproval = false;
  reply.hasAccessibility = true;
  // Neighbouring flags alternate, so two members swapped on only one side of the coding show up as
  // a difference.
  reply.features = WindowFeatures{true, false, true, false, true, false};
  reply.caffeineMenuBar = true;
  reply.destination = SettingsDestination::emoji;
  reply.focusHistoryCount = 12;
  reply.focusTimerMenuBar = false;
  reply.focusTimerSound = true;
  reply.focusTimerNotification = false;
  reply.focusNotificationAuthorized = true;
  reply.snippetsEnabled = true;
  reply.snippetExpansion = false;
  reply.snippetPrefix = ";";
  reply.fileSearchPrefixEnabled = true;
  reply.fileSearchInList = false;
  reply.fileSearchPrefix = "'";
  reply.windowKeys = WindowKeys({6}, {9}, {4}, {1});
  reply.clipboardHistoryEnabled = true;
  reply.clipboardHistoryShortcut = Shortcut{9, 0x300};
  reply.clipboardHistoryShortcutIsTaken = false;
  reply.clipboardHistoryShortcutIsShadowed = true;
  reply.menuSearchEnabled = true;
  reply.menuSearchShortcut = Shortcut{46, 0x900};
  reply.menuSearchShortcutIsTaken = true;
  reply.menuSearchShortcutShadowedBy = ShortcutOwner::clipboardHistory;
  reply.instantSendEnabled = false;
  reply.instantSendCopyFallback = true;
  reply.instantSendShortcut = Shortcut{1, 0x1800};
  reply.instantSendShortcutIsTaken = false;
  reply.instantSendShortcutShadowedBy = ShortcutOwner::launcher;
  reply.windowSwitcherEnabled = true;
  reply.windowSwitcherShortcut = Shortcut{48, 0x100};
  reply.windowSwitcherShortcutShadowedBy = ShortcutOwner::instantSend;
  reply.windowSwitcherShortcutIsTaken = true;
  reply.hasScreenRecording = false;
  reply.bookmarksInList = true;
  reply.bookmarksKeyword = "b";
  reply.hasFullDiskAccess = false;
  reply.emojiPrefix = ":";
  reply.fluxIsRunning = false;
  reply.controlKeyNavigation = true;
  reply.automaticUpdates = false;
  reply.menuBarIcon = true;
  reply.showsIntro = false;
  reply.showsTour = true;
  reply.invitesTour = false;
  reply.showsSetup = true;
  reply.setupFolders = Setup::Folders{true, false, true};
  // The two sources differ in each flag, and only the first has a count, so both a number and its
  // absence must survive the trip.
  BookmarkSource safari{.name = "Safari", .bundleIdentifier = "com.apple.Safari", .isEnabled = true, .count = 420,
                        .isReadable = false, .needsFullDiskAccess = true};
  BookmarkSource arc{.name = "Arc", .bundleIdentifier = "company.thebrowser.Browser", .isEnabled = false,
                     .count = std::nullopt, .isReadable = true, .needsFullDiskAccess = false};
  reply.bookmarks = std::vector<BookmarkSource>{safari, arc};
  UsageSummary usage;
  // The loop runs to dayCount because the summary's reader refuses a list that is a day short or a
  // day long. The first three days have no count, the fourth has 3 * 2 = 6, and so on.
  for (int day = 0; day < UsageSummary::dayCount; ++day) {
    usage.days.push_back({platform::PlistDate{788918400.0 + 86400.0 * day},
                          day < 3 ? std::nullopt : std::optional<std::int64_t>(day * 2)});
  }
  // Not the sum of the days, which is 864, so a total worked out again on reading would not match.
  usage.total = 1234;
  // Three days after the first start, 788918400 + 3 * 86400 = 789177600, which is the first day
  // that has a count.
  usage.since = platform::PlistDate{789177600.0};
  reply.usage = usage;
  reply.mostUsed = std::vector<UsageTopItem>{{"/Applications/Mail.app", "Mail", 40}, {"/Applications/Notes.app", "Noter", 7}};
  reply.focusHistory = FocusHistory{{FocusSession{"Deep work", "Rapport", 2700, false, platform::PlistDate{790000000}},
                                     FocusSession{"Sprint", "", 900, true, platform::PlistDate{789990000}}}};
  IntroOutline outline;
  outline.frames = {{{10, 20, 600, 400}, 18, false}, {{30, 40, 560, 44}, 10, true}};
  outline.caret = {50, 52, 2, 20};
  reply.introOutline = outline;
  reply.tourProgress = TourProgress{3, 1, true};
  reply.tourInvitation = TourInvitation::tour;
  // The gap has to stay in the middle: if it closed up, the third rectangle would read back as the
  // second.
  reply.tourTargets = TourTargets{IntroRect{1, 2, 3, 4}, std::nullopt, IntroRect{0, 0, 640, 480}};
  return reply;
}

TEST(SettingsReply, EveryFieldRoundTrips) {
  SettingsReply reply = everyField();
  EXPECT_EQ(SettingsReply::decode(reply.encode()), reply);
}

// Reads the body with libplist itself, a reader that shares no code with ours.
TEST(SettingsReply, BodiesAreStandardBinaryPropertyLists) {
  auto data = everyField().encode();
  // The body is dereferenced from here on, so a missing one must end the test.
  ASSERT_TRUE(data);
  ASSERT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(data->data()), static_cast<std::uint32_t>(data->size()), &root);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);
  // Comparing the number of top-level keys catches one lost in the encoding without naming them
  // all.
  EXPECT_EQ(plist_dict_get_size(root), everyField().dictionary().size());

  // A node that is no integer leaves value at 0, and none of the numbers expected below is 0, so
  // it cannot pass by accident.
  auto integerOf = [&](const char* key) {
    std::uint64_t value = 0;
    plist_t node = plist_dict_get_item(root, key);
    EXPECT_NE(node, nullptr) << key;
    plist_get_uint_val(node, &value);
    return value;
  };
  EXPECT_EQ(integerOf("keyCode"), 49u);
  EXPECT_EQ(integerOf("windowSwitcherModifiers"), 0x100u);
  EXPECT_EQ(integerOf("windowManagementSnapKey"), 4u);
  // Starts at neither 0 nor 1, so a flag that libplist did not fill in can be told from a stored
  // false.
  std::uint8_t flag = 2;
  plist_get_bool_val(plist_dict_get_item(root, "windowManagementResize"), &flag);
  EXPECT_EQ(flag, 0);
  char* text = nullptr;
  // libplist hands back an allocated copy of the text, which the caller has to free.
  plist_get_string_val(plist_dict_get_item(root, "menuSearchShortcutShadowedBy"), &text);
  EXPECT_STREQ(text, "clipboardHistory");
  std::free(text);
  // Nested values keep the key names of their stored form.
  struct Nested {
    const char* key;
    const char* member;
  };
  for (auto [key, member] : {Nested{"panelLayout", "panelExtraWidth"}, Nested{"nightLight", "nightLightZone"},
                             Nested{"calculator", "decimals"}, Nested{"clipboardHistory", "lifetimes"},
                             Nested{"folderBrowsing", "typedPaths"}, Nested{"tourProgress", "isPanelShown"},
                             Nested{"usage", "days"}, Nested{"screenshots", "destination"}}) {
    plist_t node = plist_dict_get_item(root, key);
    ASSERT_EQ(plist_get_node_type(node), PLIST_DICT) << key;
    EXPECT_NE(plist_dict_get_item(node, member), nullptr) << key << "." << member;
  }
  // The sample gives each of these lists two elements, so a size of 2 shows that none was dropped.
  for (const char* key : {"fileSearchRules", "caffeine", "focusTimer", "focusHistory", "snippets", "bookmarks", "mostUsed"}) {
    plist_t node = plist_dict_get_item(root, key);
    ASSERT_EQ(plist_get_node_type(node), PLIST_ARRAY) << key;
    EXPECT_EQ(plist_array_get_size(node), 2u) << key;
  }
  // The second folder is false in the sample; a size of 3 shows that it is written all the same.
  plist_t folders = plist_dict_get_item(root, "setupFolders");
  ASSERT_EQ(plist_get_node_type(folders), PLIST_DICT);
  EXPECT_EQ(plist_dict_get_size(folders), 3u);
  plist_free(root);
}

TEST(SettingsReply, OneFieldIsOneKeyAndUnknownNamesReadAsAbsent) {
  SettingsReply refused;
  refused.registered = false;
  // False is a value and gets its key; only a field without a value is left out.
  EXPECT_EQ(SettingsBridge::decodeDictionary(refused.encode()), (PlistDictionary{{"registered", false}}));
  // With no key to write there is no body at all, rather than an encoded empty dictionary.
  EXPECT_EQ(SettingsReply{}.encode(), std::nullopt);

  // The changes go into one body that is read once, so the checks also show that a spoilt field
  // does not pull down its neighbours.
  PlistDictionary body = everyField().dictionary();
  // Differs from the enumerator general only in its capital, as "Tour" below differs from tour:
  // names have to match in case too.
  body["destination"] = "General";
  body["menuSearchShortcutShadowedBy"] = "nobody";
  // The window features are read as a group, and one missing key makes the whole group absent.
  body.erase("windowManagementMenuBar");
  // Leaves the modifiers without a key code, which is half a shortcut and reads as none.
  body.erase("instantSendKeyCode");
  // One folder of three is not enough: the result is no folders, not two more taken as false.
  body["setupFolders"] = PlistDictionary{{"desktop", true}};
  body["idleListOrder"] = "MostUsed";
  body["webSearchEngine"] = "altavista";
  body["appPreferences"] = "Safari";
  body["tourInvitation"] = "Tour";
  // Adds a third element that has only a name. The push goes through the pointer to the list
  // inside body, so body itself changes.
  body.at("bookmarks").array()->push_back(PlistDictionary{{"name", "Broken"}});
  body["panelLayout"] = platform::PlistArray{};
  SettingsReply read = SettingsReply::fromDictionary(body);
  EXPECT_EQ(read.destination, std::nullopt);
  EXPECT_EQ(read.menuSearchShortcutShadowedBy, std::nullopt);
  EXPECT_EQ(read.features, std::nullopt);
  EXPECT_EQ(read.instantSendShortcut, std::nullopt);
  EXPECT_EQ(read.setupFolders, std::nullopt);
  EXPECT_EQ(read.idleListOrder, std::nullopt);
  EXPECT_EQ(read.appPreferences, std::nullopt);
  EXPECT_EQ(read.tourInvitation, std::nullopt);
  EXPECT_EQ(read.webSearch->engine, SearchEngine::google) << "an engine we do not know reads as Google";
  EXPECT_EQ(read.webSearch->alias, "g");
  EXPECT_EQ(read.bookmarks, everyField().bookmarks) << "the element the source reader refuses is dropped";
  // A missing browser key, unlike an unknown engine name, costs the whole web search setting. The
  // reply in read was built earlier and keeps its values.
  body.erase("webSearchBrowser");
  // A value that is no list makes the field absent, where a single bad element was only dropped.
  body["bookmarks"] = PlistDictionary{};
  EXPECT_EQ(SettingsReply::fromDictionary(body).webSearch, std::nullopt);
  EXPECT_EQ(SettingsReply::fromDictionary(body).bookmarks, std::nullopt);
  EXPECT_EQ(read.panelLayout, std::nullopt);
  EXPECT_EQ(read.fileSearchRules, everyField().fileSearchRules);
  EXPECT_EQ(read.windowSwitcherShortcutShadowedBy, ShortcutOwner::instantSend);
  EXPECT_EQ(read.windowSwitcherShortcutIsTaken, true);
}

// When the first argument is true, enabling is allowed whatever is granted. When it is false, each
// permission in the set must be present and true in the reply.
TEST(SettingsReply, AllowsEnablingOnlyWithEveryNeededPermission) {
  SettingsReply none;
  SettingsReply accessibility;
  accessibility.hasAccessibility = true;
  SettingsReply both = accessibility;
  both.hasScreenRecording = true;
  // Here the permission is known to be refused, while in none both fields are absent; the two
  // cases have to give the same answer.
  SettingsReply noRecording = accessibility;
  noRecording.hasScreenRecording = false;
  const std::set<Permission> needsBoth{Permission::accessibility, Permission::screenRecording};

  EXPECT_TRUE(none.allowsEnabling(true, needsBoth));
  // An empty set asks for nothing, so it passes even though no permission is known.
  EXPECT_TRUE(none.allowsEnabling(false, {}));
  EXPECT_FALSE(none.allowsEnabling(false, {Permission::accessibility}));
  EXPECT_TRUE(accessibility.allowsEnabling(false, {Permission::accessibility}));
  EXPECT_FALSE(noRecording.allowsEnabling(false, needsBoth));
  EXPECT_TRUE(both.allowsEnabling(false, needsBoth));
}

// Mutated bodies: whatever arrives, decoding answers (possibly with every field absent) and
// never crashes. KIVO_FUZZ_ITERATIONS asks for a longer run.
TEST(SettingsBridgeFuzz, DecodingNeverFails) {
  SettingsRequest request;
  request.isEnabled = true;
  request.windowKeys = WindowKeys{};
  request.snippetPrefix = "ø";
  std::vector<platform::PlistData> corpus = {*everyField().encode(), *request.encode()};
  // Mixes a real, a string, a date and raw data in one array and leaves two folders out of
  // setupFolders, so mutations also start from a body that is only partly readable.
  corpus.push_back(*platform::PropertyList::encode(
      PlistValue(PlistDictionary{{"setupFolders", PlistDictionary{{"desktop", 1}}},
                                 {"list", platform::PlistArray{1.5, "x", platform::PlistDate{3}, platform::PlistData{1, 2}}}}),
      platform::PropertyList::Format::binary));

  const auto run = platform::testing::FuzzRun::fromEnvironment(6000, 20260221);
  // A failure prints the seed. The generator starts from it alone, and draws are reduced with %
  // instead of library distributions, whose results may differ between platforms, so the same seed
  // repeats the same mutations.
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    // A copy, so the corpus stays intact for later rounds. The bodies are not empty, which the
    // modulo by bytes.size() below relies on.
    platform::PlistData bytes = corpus[random() % corpus.size()];
    switch (random() % 4) {
      case 0:
        // The + 1 lets the length run from 0 to the full size, so an empty body and an untouched
        // one can both come up.
        bytes.resize(random() % (bytes.size() + 1));
        break;
      case 1:
        // One to eight single-bit flips; the same bit can be drawn twice and flip back.
        for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips) {
          bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        break;
      case 2: {
        const platform::PlistData& other = corpus[random() % corpus.size()];
        // Keeps the first cut bytes and appends the other body's tail: cut 100 and from 40 in a
        // 300 byte body give 100 + 260 = 360 bytes. The name other refers to the corpus, not to
        // bytes, so resizing bytes leaves it alone.
        std::size_t cut = random() % bytes.size();
        std::size_t from = random() % other.size();
        bytes.resize(cut);
        bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
      default:
        for (int writes = 1 + static_cast<int>(random() % 4); writes > 0; --writes) {
          bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        }
        break;
    }
    std::optional<platform::PlistData> data = bytes;
    PlistDictionary body = SettingsBridge::decodeDictionary(data);
    // Two routes over the same bytes must agree, so a round can fail on a difference as well as on
    // a crash.
    EXPECT_EQ(SettingsReply::decode(data), SettingsReply::fromDictionary(body));
    EXPECT_EQ(SettingsRequest::decode(data), SettingsRequest::fromDictionary(body));
  }
}

// A reader that calls itself once per level could run out of stack on 5000 nested arrays; the
// expected answer is an empty reply.
TEST(SettingsBridgeFuzz, DeeplyNestedAndOversizedBodiesReadAsEmpty) {
  std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>isEnabled</key>";
  for (int level = 0; level < 5000; ++level) deep += "<array>";
  for (int level = 0; level < 5000; ++level) deep += "</array>";
  deep += "</dict></plist>";
  EXPECT_EQ(SettingsReply::decode(platform::PlistData(deep.begin(), deep.end())), SettingsReply{});

  // Pads a good body with zeros to one byte past the limit, the smallest size that is too large.
  platform::PlistData oversized = *everyField().encode();
  oversized.resize(SettingsBridge::maximumBodySize + 1, 0);
  EXPECT_EQ(SettingsReply::decode(oversized), SettingsReply{});
}

}  // namespace
}  // namespace kivo
