/*
 * Checks the emoji catalog from its records to browsing and searching. make() merges records that
 * differ only in U+FE0F and assigns them to groups, and the other calls then refer to an emoji by
 * its position in the catalog. Small invented tables pin down the merging, the text encoding and
 * the scores, while the built-in group table is checked member by member. History entries use the
 * key "emoji:" plus the emoji, which links past use to the recent section and to the search bonus.
 */
#include "core/sources/EmojiCatalog.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <initializer_list>
#include <set>

#include "platform/foundation/TextServices.h"

namespace {

using kivo::EmojiCatalog;
using kivo::EmojiRecord;
using kivo::LaunchHistory;
using kivo::LaunchRecord;

// The same character without and with U+FE0F, which asks for the colour form. The catalog must
// treat both as one emoji.
const std::string smiley = "\u263A";
const std::string smileyQualified = "\u263A\uFE0F";

// Covers the awkward cases at once: a newline as separator, 😀 in two groups, members that the
// records do not name, and a group without members.
std::vector<EmojiCatalog::GroupRow> table() {
  return {{"Smileys & Emotion", "😀 " + smileyQualified + "\n😂"}, {"People & Body", "👋 😀"}, {"Empty", ""}};
}

TEST(EmojiCatalog, MergesFormsGroupsAndPacks) {
  // Four records give three emoji, since the two smiley forms merge: the smiley is 0, 😀 is 1 and 🦄
  // is 2.
  auto catalog = EmojiCatalog::make({{smiley, "smiling face", "smiling face"},
                                     {"😀", "grinning face", "grinning face"},
                                     {smileyQualified, "smiling face", "smiling face"},
                                     {"🦄", "единорог", "unicorn"}},
                                    {}, table());
  ASSERT_EQ(catalog.count(), 3u);
  EXPECT_EQ(catalog.emojiAt(0), smileyQualified);  // the table's form took the first one's place
  EXPECT_EQ(catalog.index().at(smiley), 0);
  EXPECT_EQ(catalog.index().at(smileyQualified), 0);
  ASSERT_EQ(catalog.groups().size(), 3u);
  // The order within a group follows the table, not the records. 😂 has no record and is left out.
  EXPECT_EQ(catalog.groups()[0].positions, (std::vector<int>{1, 0}));
  EXPECT_EQ(catalog.groups()[1].positions, std::vector<int>{});  // 😀 shows in its first group only
  EXPECT_EQ(catalog.ungrouped(), std::vector<int>{2});
  // Equal names leave the second slot empty, with mask 0.
  EXPECT_EQ(catalog.offsets()[1], catalog.offsets()[2]);
  // Each emoji has two text slots, at twice its position and the one after it, so slot 1 is the
  // second name of emoji 0.
  EXPECT_EQ(catalog.masks()[1], 0u);
  // The offsets end with one extra entry, the total length, so the last slot has an end too.
  EXPECT_EQ(catalog.offsets().back(), static_cast<std::int32_t>(catalog.bytes().size()));
  EXPECT_EQ(catalog.coded().size(), 7u);  // е д и н о р г, in order of first appearance
  EXPECT_EQ(catalog.haystack(2, 0), kivo::Haystack("единорог"));
  EXPECT_EQ(catalog.haystack(2, 1), kivo::Haystack("unicorn"));

  // The table form first: the later text becomes its alias.
  auto aliased = EmojiCatalog::make({{smileyQualified, "smiling face", "smiling face"}, {smiley, "x", "x"}}, {}, table());
  EXPECT_EQ(aliased.count(), 1u);
  EXPECT_EQ(aliased.emojiAt(0), smileyQualified);
  EXPECT_EQ(aliased.index().at(smiley), 0);

  // Without emoji there are no groups at all, although groups without members are kept when the
  // catalog holds something.
  auto empty = EmojiCatalog::make({}, {}, table());
  EXPECT_TRUE(empty.groups().empty());
  EXPECT_TRUE(empty.browseSections({}, 10).empty());
}

std::vector<std::string> split(const std::string& members) {
  std::vector<std::string> out;
  std::string piece;
  // The added space flushes the last piece. Looking at single bytes is enough, because a space or
  // newline byte never occurs inside a multi-byte UTF-8 character.
  for (char c : members + " ") {
    if (c == ' ' || c == '\n') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  return out;
}

std::vector<UChar32> scalars(const std::string& text) {
  std::vector<UChar32> out;
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(text.size()); i < n;) {
    UChar32 c;
    // U8_NEXT moves i past the whole character, so the loop has no step of its own.
    U8_NEXT(text.data(), i, n, c);
    out.push_back(c);
  }
  return out;
}

// Spelling emoji as code points keeps invisible ones, such as those in the last flag below,
// readable in the source.
std::string fromScalars(std::initializer_list<char32_t> list) {
  std::string out;
  for (char32_t c : list) out += platform::TextServices::utf8(c);
  return out;
}

TEST(EmojiCatalog, TheBrowseGroupsHoldFullyQualifiedEmojiInUnicodeOrder) {
  struct Row {
    const char* title;
    std::size_t count;  // what emojibase-data 17.0.0 names
    std::string first, last;
  };
  // The last flag is one emoji of seven code points, which is why first and last are compared as
  // strings and not as single characters.
  const Row rows[] = {
      {"Smileys & Emotion", 171, fromScalars({0x1F600}), fromScalars({0x1F4A4})},
      {"People & Body", 388, fromScalars({0x1F44B}), fromScalars({0x1FAC6})},
      {"Animals & Nature", 160, fromScalars({0x1F435}), fromScalars({0x1FABE})},
      {"Food & Drink", 131, fromScalars({0x1F347}), fromScalars({0x1F3FA})},
      {"Travel & Places", 219, fromScalars({0x1F30D}), fromScalars({0x1F30A})},
      {"Activities", 85, fromScalars({0x1F383}), fromScalars({0x1FAA2})},
      {"Objects", 266, fromScalars({0x1F453}), fromScalars({0x1FAAA})},
      {"Symbols", 224, fromScalars({0x1F3E7}), fromScalars({0x1F532})},
      {"Flags", 270, fromScalars({0x1F3C1}), fromScalars({0x1F3F4, 0xE0067, 0xE0062, 0xE0077, 0xE006C, 0xE0073, 0xE007F})},
  };
  const auto& table = EmojiCatalog::groupTable();
  // Must stop the test on a mismatch, because the loop below indexes rows by the position in the
  // table.
  ASSERT_EQ(table.size(), std::size(rows));
  std::set<std::string> seen;
  for (std::size_t g = 0; g < table.size(); ++g) {
    SCOPED_TRACE(rows[g].title);
    EXPECT_EQ(table[g].title, rows[g].title);
    auto members = split(table[g].members);
    // A fatal check, so that front() and back() below never meet an empty list.
    ASSERT_EQ(members.size(), rows[g].count);
    EXPECT_EQ(members.front(), rows[g].first);
    EXPECT_EQ(members.back(), rows[g].last);
    for (const std::string& member : members) {
      auto cs = scalars(member);
      // Collects the member without U+FE0F. As seen lives across the groups, an emoji listed twice
      // is found even when the two forms differ or stand in different groups.
      std::string key;
      for (std::size_t i = 0; i < cs.size(); ++i) {
        EXPECT_FALSE(cs[i] >= 0x1F3FB && cs[i] <= 0x1F3FF) << member << " has a skin tone";
        if (cs[i] == 0xFE0F) {
          // Fully qualified: a U+FE0F only where the character before it shows as text by itself.
          EXPECT_TRUE(i > 0 && !u_hasBinaryProperty(cs[i - 1], UCHAR_EMOJI_PRESENTATION)) << member;
        } else {
          key += platform::TextServices::utf8(static_cast<char32_t>(cs[i]));
        }
      }
      // A lone character with a text presentation needs its U+FE0F (U+263A U+FE0F).
      if (cs.size() == 1) {
        EXPECT_TRUE(u_hasBinaryProperty(cs[0], UCHAR_EMOJI_PRESENTATION) || !u_hasBinaryProperty(cs[0], UCHAR_EMOJI))
            << member << " lacks its U+FE0F";
      }
      EXPECT_TRUE(seen.insert(key).second) << member << " is listed twice";
    }
  }
  // When the emoji data give both forms, the catalog keeps the group's.
  const std::string thumbsUp = fromScalars({0x1F44D});
  // The form with U+FE0F comes first in the records, yet the plain one must win because the group
  // table lists that one.
  auto catalog = EmojiCatalog::make({{thumbsUp + "\uFE0F", "thumbs up", "thumbs up"}, {thumbsUp, "thumbs up", "thumbs up"}},
                                    {}, EmojiCatalog::groupTable());
  ASSERT_EQ(catalog.count(), 1u);
  EXPECT_EQ(catalog.emojiAt(0), thumbsUp);
  EXPECT_EQ(catalog.groups()[1].positions, std::vector<int>{0});
}

TEST(EmojiCatalog, CodesOnlyTheFirst127Characters) {
  std::vector<EmojiRecord> records;
  // 130 names of one distinct character each, three more than can get a code of their own.
  for (char32_t c = 0x4E00; c < 0x4E00 + 130; ++c) {
    std::string name = platform::TextServices::utf8(c);
    records.push_back({"e" + std::to_string(c), name, "x"});
  }
  auto catalog = EmojiCatalog::make(records, {}, {});
  EXPECT_EQ(catalog.coded().size(), 127u);
  // Position 127 holds the 128th character, the first without a code. Its byte is 0xFF and its
  // mask has bit 28 set.
  EXPECT_EQ(catalog.bytes()[static_cast<std::size_t>(catalog.offsets()[2 * 127])], 0xFF);
  EXPECT_TRUE(catalog.masks()[2 * 127] & (1u << 28));
  // Positions 127, 128 and 129 share the byte 0xFF, so comparing bytes alone would return three
  // hits instead of one.
  auto hits = catalog.search(platform::TextServices::utf8(char32_t{0x4E00 + 128}), {}, {}, 50);
  ASSERT_EQ(hits.size(), 1u);  // matched exactly through the characters, not the 0xFF bytes
  EXPECT_EQ(hits[0].position, 128);
}

TEST(EmojiCatalog, RecentAndBrowseSections) {
  auto catalog = EmojiCatalog::make({{smiley, "smiling face", "smiling face"},
                                     {"😀", "grinning face", "grinning face"},
                                     {smileyQualified, "smiling face", "smiling face"}},
                                    {}, table());
  LaunchHistory launches;
  // Both smiley forms have history, but they must appear as a single recent emoji.
  launches.records["emoji:" + smiley] = LaunchRecord{1, {100}};
  launches.records["emoji:" + smileyQualified] = LaunchRecord{1, {200}};
  launches.records["emoji:😀"] = LaunchRecord{5, {200}};
  // The latest entries are an emoji outside the catalog and an application; neither may appear
  // among the recents.
  launches.records["emoji:🦕"] = LaunchRecord{5, {300}};
  launches.records["/Applications/Safari.app"] = LaunchRecord{5, {300}};
  // Both emoji were last used at 200, and the larger weight of 😀 does not put it ahead.
  EXPECT_EQ(catalog.recentPositions(launches, 10), (std::vector<int>{0, 1}));
  EXPECT_TRUE(catalog.recentPositions(launches, 0).empty());
  auto sections = catalog.browseSections(launches, 10);
  // The recent section plus three groups, of which two have no members. Without history the recent
  // section is left out.
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].title, "Recently Used");
  EXPECT_EQ(catalog.browseSections({}, 10).size(), 3u);

  auto row = catalog.resultAt(1);
  EXPECT_EQ(row.entry.name, "grinning face");
  // The path equals the history key, so a launch recorded under it is found again by
  // recentPositions().
  EXPECT_EQ(row.entry.path, "emoji:😀");
  EXPECT_EQ(*row.entry.opens.as<kivo::Opening::Emoji>(), kivo::Opening::Emoji{"😀"});
  EXPECT_FALSE(row.subtitle);
}

TEST(EmojiCatalog, SearchScoresNamesKeywordsAndRecency) {
  // Stands in for a keyword index. One answer is not in the catalog and must be ignored.
  auto keywords = [](const std::string& word) -> std::vector<std::string> {
    if (word == "smil") return {"🙂", "not an emoji"};
    if (word == "red heart") return {"❤️"};
    return {};
  };
  auto catalog = EmojiCatalog::make({{"😊", "smiling face", "smiling face"},
                                     {"😀", "grinning face", "grinning face"},
                                     {"🙂", "slightly happy", "slightly happy"},
                                     {"❤️", "red heart", "red heart"},
                                     {"💚", "green heart", "green heart"}},
                                    keywords, {});
  platform::PlistDate now{1'000'000};
  auto smil = catalog.search("smil", {}, now, 50);
  ASSERT_EQ(smil.size(), 2u);
  // Each matched letter scores 22, so four letters in a row at the start give 88. The last number
  // is the length of the name.
  EXPECT_EQ(smil[0], (EmojiCatalog::Kept{0, 88, true, 0, 12}));
  EXPECT_EQ(smil[1].position, 2);  // keyword hit of equal score ranks behind the name match
  EXPECT_FALSE(smil[1].byName);
  EXPECT_EQ(smil[1].score, 88);

  auto face = catalog.search("face", {}, now, 50);
  ASSERT_EQ(face.size(), 2u);
  EXPECT_EQ(face[0], (EmojiCatalog::Kept{0, 72, true, 0, 12}));  // eight bytes skipped: 22 − 16 + 3 × 22
  EXPECT_EQ(face[1], (EmojiCatalog::Kept{1, 70, true, 0, 13}));

  auto heart = catalog.search("red heart", {}, now, 50);
  EXPECT_EQ(heart[0].position, 3);
  // Eight letters at 22 each; the space adds nothing. The hit counts as a keyword hit although the
  // name reads the same.
  EXPECT_EQ(heart[0].score, 176);
  EXPECT_FALSE(heart[0].byName);

  LaunchHistory launches;
  launches.records["emoji:💚"] = LaunchRecord{12, now};
  // The baseline without history: five letters give 110, less 2 for each skipped byte, so "red
  // heart" gets 110 - 8 = 102 and "green heart" 110 - 12 = 98.
  auto plain = catalog.search("heart", {}, now, 50);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], (EmojiCatalog::Kept{3, 102, true, 0, 9}));
  EXPECT_EQ(plain[1], (EmojiCatalog::Kept{4, 98, true, 0, 11}));
  auto hearts = catalog.search("heart", launches, now, 50);
  // The bonus of 8 lifts 98 to 106, past the 102 of the red heart.
  EXPECT_EQ(hearts[0].position, 4);
  EXPECT_EQ(hearts[0].score, 98 + 8);
  launches.records["emoji:💚"] = LaunchRecord{13, now};  // more uses: the bonus stays 8
  EXPECT_EQ(catalog.search("heart", launches, now, 50)[0].score, 98 + 8);
  // Fourteen days halve the bonus to 4, which makes both hearts score 102 and leaves the order to
  // the tie rule.
  launches.records["emoji:💚"] = LaunchRecord{12, {now.secondsSinceReferenceDate - 14 * 86400}};
  auto halved = catalog.search("heart", launches, now, 50);
  EXPECT_EQ(halved[0].position, 4);  // 102 each: the higher weight first
  EXPECT_EQ(halved[0].score, 98 + 4);

  EXPECT_TRUE(catalog.searchSections("   ", {}, now).empty());
  EXPECT_EQ(catalog.search("heart", {}, now, 1).size(), 1u);
  auto sections = catalog.searchSections("heart", {}, now);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].title, std::nullopt);
}

TEST(EmojiCatalog, LongNamesMatchLikeShortOnes) {
  // A name of 76 bytes scores the same as the short one for the same match; the shorter name then
  // ranks first, despite its later position.
  std::string longName = "smile " + std::string(70, 'x');
  auto catalog = EmojiCatalog::make({{"😀", longName, longName}, {"😁", "smile", "smile"}}, {}, {});
  auto hits = catalog.search("smile", {}, {}, 50);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].score, hits[1].score);
  EXPECT_EQ(hits[0].position, 1);
}

TEST(Emoji, SettingsAndSmallRules) {
  namespace Emoji = kivo::Emoji;
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_FALSE(Emoji::isEnabled(*defaults));
  EXPECT_EQ(Emoji::prefix(*defaults), ":");
  // Refused are a quote mark, a letter, a space and anything longer than one character. The
  // default stays in force until a valid prefix is set.
  for (const char* refused : {"'", "a", " ", "::"}) EXPECT_FALSE(Emoji::setPrefix(refused, *defaults)) << refused;
  EXPECT_TRUE(Emoji::setPrefix(";", *defaults));
  EXPECT_EQ(Emoji::prefix(*defaults), ";");
  // Regions are cut off and English is always included, but not twice.
  EXPECT_EQ(Emoji::catalogLanguages({"da-DK", "en-US"}), (std::vector<std::string>{"da", "en"}));
  EXPECT_EQ(Emoji::catalogLanguages({"en-GB"}), std::vector<std::string>{"en"});
  EXPECT_EQ(Emoji::catalogLanguages({}), std::vector<std::string>{"en"});
  EXPECT_TRUE(Emoji::hasSkinTone("👋🏽"));
  EXPECT_FALSE(Emoji::hasSkinTone("👋"));
  kivo::EmojiPanel panel{":", nullptr, "/Kivo.app"};
  // Outer spaces are dropped before and after the prefix is removed. Text without the prefix gives
  // nothing, so it is not taken as an emoji search.
  EXPECT_EQ(panel.rest("  :heart "), "heart");
  EXPECT_EQ(panel.rest("heart"), std::nullopt);

  // The checked-in table: nine groups, each member once even with U+FE0F removed, no skin tones.
  const auto& rows = EmojiCatalog::groupTable();
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows.front().title, "Smileys & Emotion");
  EXPECT_EQ(rows.back().title, "Flags");
  std::vector<EmojiRecord> records;
  std::size_t members = 0;
  for (const auto& row : rows) {
    std::string_view rest = row.members;
    while (!rest.empty()) {
      auto end = rest.find_first_of(" \n");
      auto member = rest.substr(0, end);
      if (!member.empty()) {
        EXPECT_FALSE(Emoji::hasSkinTone(member)) << member;
        records.push_back({std::string(member), "n", "n"});
        ++members;
      }
      // The test for npos is needed: npos + 1 wraps to 0, which would keep the same text and loop
      // forever.
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
  }
  // The group table is left to the default here. An equal count shows that no two members merge,
  // and an empty ungrouped list that each one finds its group.
  auto full = EmojiCatalog::make(records, {});
  EXPECT_EQ(full.count(), members);
  EXPECT_TRUE(full.ungrouped().empty());
  EXPECT_EQ(full.emojiAt(full.groups().front().positions.front()), "😀");
  EXPECT_EQ(full.emojiAt(full.groups()[0].positions.back()), "💤");
}

}  // namespace
