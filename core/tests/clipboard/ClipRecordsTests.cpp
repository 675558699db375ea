/*
 * Checks how clips are cut, summarised, encoded and read back. The first tests compare the
 * summary's character limit with a cut made by segmenting the whole text, then follow a text into
 * its summary, content and identity. The later ones encode summaries and contents as property
 * lists, change one part at a time and expect the decoders to refuse what does not fit. The last
 * feeds mutated records to both decoders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/clipboard/ClipContent.h"
#include "core/clipboard/ClipSummary.h"
#include "core/clipboard/NewClip.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/tests/FuzzRun.h"

namespace {

using namespace kivo;
using platform::PlistDictionary;
using platform::PlistValue;
using Bytes = std::vector<std::uint8_t>;

// Builds stored bytes straight from a dictionary, so a test can hold forms that the record types
// themselves would not write. The dereference expects the encoding to succeed.
Bytes encode(PlistDictionary dictionary) {
  return *platform::PropertyList::encode(PlistValue(std::move(dictionary)), platform::PropertyList::Format::binary);
}

// A summary of a large text segments only its start, yet cuts where segmenting the whole text
// would: after a character whose marks run on, inside a flag or emoji sequence, at any size.
TEST(NewClip, ASummaryCutsWhereTheWholeTextsCharactersEnd) {
  // The yardstick for prefixCharacters: it segments everything, however long. The boundaries are
  // taken to include both 0 and the end, so n characters give n + 1 entries, and boundaries[limit]
  // is the byte offset just after the first limit characters.
  auto wholeCut = [](std::string_view text, std::size_t limit) {
    auto boundaries = platform::TextServices::graphemeBoundaries(text);
    return boundaries.size() <= limit + 1 ? std::string(text) : std::string(text.substr(0, boundaries[limit]));
  };
  auto repeat = [](std::string_view part, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
  };
  const std::string flag = "\U0001F1E9\U0001F1F0", family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";
  // Its 1024th character, a family of four, starts 23 bytes before the 16 KiB the limit's
  // window first takes and ends 2 bytes after.
  const std::string straddling = "e" + repeat("\u0301", 515) + repeat("e" + repeat("\u0301", 7), 1022) + family +
                                 "\u200D\U0001F466" + "tail";
  // In the straddling text 1 + 1022 characters come before the family, filling 1031 + 1022 × 15 =
  // 16361 bytes. A limit of 1024 must therefore take the whole family, and 1023 must stop right
  // before it. The two long runs of marks do the same for a single character larger than the
  // window: limit 1 ends after its last mark, limit 2 adds the "b".
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {repeat("abcdefgh", 1 << 17), 1024},                                  // a megabyte of plain text
      {repeat("e\u0301", 20000), 1024},                                     // marks on every letter
      {"a" + repeat("\u0301", 40000) + "bc", 1},                            // one character longer than the window
      {"a" + repeat("\u0301", 40000) + "bc", 2},
      {repeat(flag, 3000), 1024},                                           // pairs of regional indicators
      {straddling, 1024},                                                   // a sequence across the window's end
      {straddling, 1023},
      {repeat("\u00E6", 1024), 1024},                                       // exactly the limit
      {repeat("\u00E6", 1025), 1024},
      {repeat("z", 100), 0},
  };
  for (const auto& [text, limit] : cases) {
    EXPECT_EQ(prefixCharacters(text, limit), wholeCut(text, limit)) << text.size() << " bytes, limit " << limit;
  }
}

TEST(NewClip, FromTextKeepsTheWholeTextInContentAndIdentityButCutsTheSummary) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += (i % 2 ? "e\u0301" : "a");  // 1500 characters, 2250 bytes
  auto clip = NewClip::fromText(text, ClipKind::url, ClipSource{"com.example.app", std::nullopt, std::nullopt});
  EXPECT_EQ(clip.summary.kind, ClipKind::url);
  EXPECT_EQ(clip.summary.text, prefixCharacters(text, 1024));
  // The first 1024 characters are 512 of each sort, at one byte for "a" and three for the accented
  // "e": 512 + 1536 = 2048 bytes.
  EXPECT_EQ(clip.summary.text.size(), 512u + 512u * 3u) << "cut at a character, never inside one";
  ASSERT_EQ(clip.content.items.size(), 1u);
  // Content and identity hold every byte of the text, so two texts that share their first 1024
  // characters still differ in both.
  EXPECT_EQ(clip.content.items[0].at("public.utf8-plain-text"), Bytes(text.begin(), text.end()));
  EXPECT_EQ(clip.identity, Bytes(text.begin(), text.end()));
  EXPECT_TRUE(clip.summary.hasLongText());

  // An empty text still makes one item with an empty plain-text value, rather than content without
  // items.
  auto empty = NewClip::fromText("", ClipKind::text, {});
  EXPECT_EQ(empty.summary.text, "");
  EXPECT_EQ(empty.content.items[0].at("public.utf8-plain-text"), Bytes{});
  EXPECT_TRUE(empty.identity.empty());
  EXPECT_FALSE(empty.summary.hasLongText());
}

TEST(ClipSummary, DerivedValues) {
  ClipSummary image(ClipKind::image, ClipSource{std::nullopt, "Preview", std::nullopt}, "", "640 × 480");
  // The search text of an image is made of its kind, source name and detail; as each optional part
  // is reset below, its separating space goes too.
  EXPECT_EQ(image.searchText(), "image Preview 640 × 480");
  image.source.name.reset();
  EXPECT_EQ(image.searchText(), "image 640 × 480");
  image.detail.reset();
  EXPECT_EQ(image.searchText(), "image");
  // A text clip is searched by its text alone, without the detail. A bundle identifier without a
  // name does not serve as the display name.
  ClipSummary text(ClipKind::text, ClipSource{"com.example", std::nullopt, std::nullopt}, "hello", "ignored");
  EXPECT_EQ(text.searchText(), "hello");
  EXPECT_EQ(text.source.displayName(), "Unknown app");

  // Sums the data of all items, 3 + 4 = 7; the type names add nothing.
  ClipContent content{{{{"a", Bytes(3)}}, {{"b", Bytes(4)}}}};
  EXPECT_EQ(content.byteCount(), 7u);
  EXPECT_EQ(ClipContent{}.byteCount(), 0u);
}

TEST(ClipSummary, EncodesOnlyPresentFieldsAndReadsBackWhatItWrote) {
  ClipSummary bare(ClipKind::text, {}, "x");
  auto decoded = platform::PropertyList::decode(*bare.encoded());
  ASSERT_TRUE(decoded);
  // Comparing the whole dictionary proves that absent fields have no key at all. The source is the
  // exception: it is written even when empty, and decoding requires it.
  EXPECT_EQ(*decoded, PlistValue(PlistDictionary{{"kind", 0}, {"source", PlistDictionary{}}, {"text", "x"}}));
  EXPECT_EQ(ClipSummary::decode(*bare.encoded()), bare);

  ClipSummary full(ClipKind::image, ClipSource{"id", "Name", "/Applications/Name.app"}, "t", "2 × 2", Bytes{1, 2, 3});
  EXPECT_EQ(ClipSummary::decode(*full.encoded()), full);
  // The stored form is a binary property list.
  auto bytes = *full.encoded();
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
}

TEST(ClipSummary, RecordsOfAnotherFormDoNotDecode) {
  PlistDictionary good = {{"kind", 1}, {"source", PlistDictionary{{"name", "N"}}}, {"text", "t"}, {"extra", 5}};
  // The unchanged record must decode first, or the refusals below would prove nothing. Its unknown
  // "extra" key is ignored.
  ASSERT_TRUE(ClipSummary::decode(encode(good)));
  // Changes one key of a fresh copy, or removes it when the value is none, so that each refusal
  // has a single cause.
  auto with = [&](std::string key, std::optional<PlistValue> value) {
    PlistDictionary changed = good;
    if (value) changed[key] = *value; else changed.erase(key);
    return ClipSummary::decode(encode(changed));
  };
  // Kinds run from 0 to 4, so 5 is just past the end; the next line has a valid number in the
  // wrong type.
  EXPECT_FALSE(with("kind", 5));
  EXPECT_FALSE(with("kind", "1"));
  EXPECT_FALSE(with("kind", std::nullopt));
  EXPECT_FALSE(with("source", std::nullopt));
  EXPECT_FALSE(with("source", PlistDictionary{{"name", 3}}));
  EXPECT_FALSE(with("text", std::nullopt));
  // An optional field may be absent, but one of the wrong type refuses the whole record instead of
  // being dropped.
  EXPECT_FALSE(with("detail", Bytes{1}));
  EXPECT_FALSE(with("thumbnail", "png"));
  EXPECT_FALSE(ClipSummary::decode(*platform::PropertyList::encode(PlistValue(platform::PlistArray{}),
                                                                   platform::PropertyList::Format::binary)));
  Bytes future = encode(good);
  future[6] = '1';  // "bplist10": a version no reader knows
  EXPECT_FALSE(ClipSummary::decode(future));
  EXPECT_FALSE(ClipSummary::decode({}));
}

TEST(ClipContent, RoundTripsItemsAndRejectsWrongTypes) {
  // The second item has no types and "public.rtf" has no bytes; both must survive the round trip
  // instead of being left out as empty.
  ClipContent content{{{{"public.utf8-plain-text", Bytes{'h', 'i'}}, {"public.rtf", Bytes{}}}, {}}};
  EXPECT_EQ(ClipContent::decode(*content.encoded()), content);
  EXPECT_EQ(ClipContent::decode(*ClipContent{}.encoded()), ClipContent{});
  // Empty content is a valid record, but a dictionary without "items" is not. Below, an item must
  // be a dictionary and its values must be data, not text.
  EXPECT_FALSE(ClipContent::decode(encode({})));
  EXPECT_FALSE(ClipContent::decode(encode({{"items", platform::PlistArray{PlistValue("x")}}})));
  EXPECT_FALSE(ClipContent::decode(encode({{"items", platform::PlistArray{PlistDictionary{{"t", "text"}}}}})));
}

// Truncated, bit-flipped and spliced variants of stored records: every one decodes to a valid
// record or to nothing, and never crashes. KIVO_FUZZ_ITERATIONS asks for more rounds.
TEST(ClipRecords, DecodersSurviveMutatedInput) {
  // The starting records cover both types, with and without optional fields, and with empty
  // values.
  std::vector<Bytes> corpus = {
      *ClipSummary(ClipKind::image, ClipSource{"a", "b", "c"}, "text", "detail", Bytes{9, 9}).encoded(),
      *ClipSummary(ClipKind::text, {}, "").encoded(),
      *ClipContent{{{{"public.png", Bytes(40, 7)}, {"public.url", Bytes{'u'}}}, {{"x", Bytes{}}}}}.encoded(),
  };
  const auto run = platform::testing::FuzzRun::fromEnvironment(4000, 20240611);
  // Adds the seed to the message of any failure in this scope, so the failing run can be repeated.
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  std::size_t decoded = 0;
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    Bytes input = platform::testing::mutatedInput(corpus, random);
    // Each input goes to both decoders, so each also meets records written for the other type.
    // Whatever decodes must encode again.
    if (auto summary = ClipSummary::decode(input)) {
      ++decoded;
      EXPECT_TRUE(summary->encoded());
    }
    if (auto content = ClipContent::decode(input)) {
      ++decoded;
      EXPECT_TRUE(content->encoded());
    }
  }
  // The count is only reported: a run in which nothing decodes passes as well.
  SUCCEED() << decoded << " variants still decoded";
}

}  // namespace
