/*
 * Checks that property list values survive encoding and decoding in the binary and XML forms, and
 * that input which is broken, too deep or too large when expanded gives no value. Small builders
 * make the input: some wrap text in markup, others write binary files byte by byte, so that they
 * can hold shapes the encoder would not produce, such as a cycle. A hand-made binary file has the
 * signature, the objects, a table of their offsets and a 32-byte trailer; the offsets are noted
 * while objects are appended, and the trailer comes last because it records where the table
 * begins.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "platform/foundation/Dates.h"

namespace platform {
namespace {

// A string literal passed here ends at its first zero byte, so binary content beyond the signature
// has to be appended separately.
PlistData bytesOf(std::string_view text) { return PlistData(text.begin(), text.end()); }

// The body goes in unescaped, so a caller that wants a readable document must pass well-formed
// markup.
std::string xmlDocument(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + std::string(body) + "</plist>";
}

// The sizes are picked to cross encoding boundaries: 200 fits one byte, 70000 needs four and 2^40
// needs eight. The 300-character string and the 40-element array are too long for the four-bit
// count in a binary marker and need a separate count. The dates are whole seconds, since XML would
// drop a fraction and the comparison would fail.
PlistValue everyKind() {
  PlistDictionary nested{{"inner", PlistArray{PlistValue(true), PlistValue(false)}}};
  return PlistDictionary{
      {"bool", true},
      {"zero", 0},
      {"small", 200},
      {"medium", 70000},
      {"large", std::int64_t{1} << 40},
      {"negative", -1},
      {"minimum", std::numeric_limits<std::int64_t>::min()},
      {"maximum", std::numeric_limits<std::int64_t>::max()},
      {"real", 0.1},
      {"tiny", -2.5e-300},
      {"date", PlistDate{700000000}},
      {"before reference", PlistDate{-86400}},
      {"ascii", "plain text with <markup> & \"quotes\""},
      {"unicode", "Æblegrød 😀 – ünïcødé"},
      {"empty string", ""},
      {"data", PlistData{0x00, 0xFF, 0x10, 0x80}},
      {"empty data", PlistData{}},
      {"array", PlistArray{1, "two", 3.5}},
      {"empty array", PlistArray{}},
      {"nested", nested},
      {"long string", std::string(300, 'x')},
      {"long array", PlistArray(40, PlistValue(7))},
  };
}

TEST(PropertyList, RoundTripsEveryKindInBothForms) {
  for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
    auto encoded = PropertyList::encode(everyKind(), format);
    // ASSERT ends the test here on failure, which the dereferences below rely on.
    ASSERT_TRUE(encoded);
    EXPECT_EQ(PropertyList::detect(*encoded), format);
    auto decoded = PropertyList::decode(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, everyKind()) << (format == PropertyList::Format::xml ? "xml" : "binary");
  }
  // A root that is no container.
  for (const PlistValue& scalar : {PlistValue(42), PlistValue("x"), PlistValue(PlistDate{3})}) {
    auto encoded = PropertyList::encode(scalar, PropertyList::Format::binary);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(PropertyList::decode(*encoded), scalar);
  }
}

TEST(PropertyList, BinaryDatesKeepFractionsAndFarDates) {
  // Far beyond what 32-bit seconds hold, and with a sub-microsecond fraction.
  PlistValue value = PlistArray{PlistDate{63113904000.0}, PlistDate{1.0 / 3}, PlistDate{-63114076800.0}};
  // Equality is exact, so 1.0 / 3, which has no finite binary expansion, must come back with the
  // same bits of its double. Only the binary form can promise that.
  auto encoded = PropertyList::encode(value, PropertyList::Format::binary);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(PropertyList::decode(*encoded), value);
}

TEST(PropertyList, XmlDatesCountFromTwoThousandOne) {
  auto decoded = PropertyList::decode(bytesOf(xmlDocument(
      "<array><date>2001-01-01T00:00:10Z</date><date>2000-12-31T00:00:00Z</date>"
      "<date>2200-01-01T00:00:00Z</date></array>")));
  ASSERT_TRUE(decoded);
  // 2200-01-01 lies 72683 days after the reference date, and 72683 * 86400 = 6279811200, which is
  // more than 32 bits hold.
  EXPECT_EQ(*decoded, (PlistValue(PlistArray{PlistDate{10}, PlistDate{-86400}, PlistDate{6279811200}})));
  // The fraction is cut off, not rounded: 10.75 is written as second 10, where rounding would give
  // 11.
  auto encoded = PropertyList::encode(PlistDate{10.75}, PropertyList::Format::xml);
  ASSERT_TRUE(encoded);
  EXPECT_NE(std::string(encoded->begin(), encoded->end()).find("<date>2001-01-01T00:00:10Z</date>"),
            std::string::npos);
}

// A date that is not a number went out as an empty <date/> and came back as 2001-01-01; in
// binary it stayed a value nothing can show. Neither form takes such a date in.
TEST(PropertyList, DatesThatAreNoDateAreRefusedInBothForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // 1e300 is finite, so a test for NaN and infinity alone would let it through. The last two
  // values lie half a second outside the accepted range, one at each end.
  for (double seconds : {nan, infinity, -infinity, 1e300, -1e300, 63113904000.5, -63114076800.5}) {
    // The same date is tried as the root, behind a valid date in an array and two dictionaries
    // deep, so the check has to walk whole containers and not stop at the first good element.
    for (const PlistValue& value : {PlistValue(PlistDate{seconds}), PlistValue(PlistArray{PlistDate{0}, PlistDate{seconds}}),
                                    PlistValue(PlistDictionary{{"a", PlistDictionary{{"when", PlistDate{seconds}}}}})}) {
      EXPECT_FALSE(PropertyList::encodable(value)) << seconds;
      for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
        EXPECT_FALSE(PropertyList::encode(value, format)) << seconds << " format " << static_cast<int>(format);
      }
    }
  }
  // The edges themselves are dates and keep their value, in XML to the whole second.
  PlistValue edges = PlistArray{Dates::distantPast, Dates::distantFuture, PlistDate{-1e9}, PlistDate{4e9}};
  EXPECT_TRUE(PropertyList::encodable(edges));
  for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
    auto encoded = PropertyList::encode(edges, format);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(PropertyList::decode(*encoded), edges) << static_cast<int>(format);
  }
}

TEST(PropertyList, IntegersBeyondInt64KeepTheirBitPattern) {
  auto decoded = PropertyList::decode(bytesOf(xmlDocument(
      "<array><integer>-5</integer><integer>18446744073709551615</integer>"
      "<integer>9223372036854775808</integer></array>")));
  ASSERT_TRUE(decoded);
  // 18446744073709551615 is 2^64 - 1, all bits set, and so reads as -1; 9223372036854775808 is
  // 2^63, only the top bit set, and reads as the smallest int64.
  EXPECT_EQ(*decoded, (PlistValue(PlistArray{-5, -1, std::numeric_limits<std::int64_t>::min()})));

  // A 16-byte binary integer (how unsigned values above INT64_MAX are stored): low 64 bits.
  PlistData binary = bytesOf("bplist00");
  // The high four bits mark an integer and the low four give its length as a power of two: 2^4 =
  // 16 bytes, most significant first. The object fills bytes 8 to 24, which puts the one-byte
  // offset table at 25, the value stored in trailer[31].
  binary.push_back(0x14);
  for (int index = 0; index < 8; ++index) binary.push_back(0);
  for (int index = 0; index < 8; ++index) binary.push_back(index == 7 ? 0x2A : 0);
  binary.push_back(8);  // offset table
  PlistData trailer(32, 0);
  trailer[6] = 1;
  trailer[7] = 1;
  trailer[15] = 1;
  trailer[31] = 25;
  binary.insert(binary.end(), trailer.begin(), trailer.end());
  EXPECT_EQ(PropertyList::decode(binary), PlistValue(42));
}

TEST(PropertyList, MalformedInputReadsAsNoValue) {
  auto good = *PropertyList::encode(everyKind(), PropertyList::Format::binary);
  // In turn: nothing, the bare signature, less than a trailer, half the file, and all but the last
  // byte. The trailer is found from the end, so losing one byte shifts all its fields.
  for (std::size_t length : {std::size_t{0}, std::size_t{8}, std::size_t{20}, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(PropertyList::decode(std::span(good).first(length))) << length;
  }
  const char* broken[] = {
      "bplist00garbage that is long enough to have a trailer of thirty-two bytes",
      "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>",
      "<?xml version=\"1.0\"?><plist><array><integer>1</integer>",
      "<plist><!-- never closed",
      "\"key\" = \"value\"",
      "{ a = b; ",
  };
  for (const char* text : broken) {
    EXPECT_FALSE(PropertyList::decode(bytesOf(text))) << text;
    // The first text carries the binary signature and others open like XML, so detect cannot
    // answer from the opening bytes alone.
    EXPECT_FALSE(PropertyList::detect(bytesOf(text))) << text;
  }
}

// Nested arrays as each form writes them.
std::string nestedArrays(PropertyList::Format format, int depth) {
  // Formats other than XML get the text form, where parentheses enclose an array: depth 2 gives
  // "(())".
  std::string text;
  if (format == PropertyList::Format::xml) {
    for (int index = 0; index < depth; ++index) text += "<array>";
    for (int index = 0; index < depth; ++index) text += "</array>";
    return xmlDocument(text);
  }
  return std::string(depth, '(') + std::string(depth, ')');
}

// A binary file whose objects are arrays, each holding `fanOut` references to the next one.
PlistData chainedArrays(int count, int fanOut) {
  // With count 3 and fanOut 2 the objects start at 8, 17 and 26, as a marker and two four-byte
  // references take 9 bytes, and the table starts at 27. fanOut must stay below 15, because a low
  // half of 15 in the marker announces a separate count.
  PlistData bytes = bytesOf("bplist00");
  std::vector<std::uint32_t> offsets;
  for (int index = 0; index < count; ++index) {
    offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
    // The last array is empty and ends the chain, so the nesting depth equals count.
    if (index + 1 == count) {
      bytes.push_back(0xA0);
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(0xA0 | fanOut));
    for (int reference = 0; reference < fanOut; ++reference) {
      // References are four bytes wide, high byte first, because 200000 objects are more than two
      // bytes can number.
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>((index + 1) >> shift));
    }
  }
  std::uint32_t table = static_cast<std::uint32_t>(bytes.size());
  for (std::uint32_t offset : offsets) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(offset >> shift));
  }
  PlistData trailer(32, 0);
  trailer[6] = 4;
  trailer[7] = 4;
  // Both trailer fields are eight bytes wide and only their low four are filled. The top object's
  // index between them stays zero, so reading starts at the head of the chain.
  for (int index = 0; index < 4; ++index) {
    trailer[12 + index] = static_cast<std::uint8_t>(count >> (24 - 8 * index));
    trailer[28 + index] = static_cast<std::uint8_t>(table >> (24 - 8 * index));
  }
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

TEST(PropertyList, RefusesNestingBeyondTheLimit) {
  const int limit = PropertyList::maximumDepth;
  for (auto format : {PropertyList::Format::xml, PropertyList::Format::text}) {
    EXPECT_TRUE(PropertyList::decode(bytesOf(nestedArrays(format, limit))));
    EXPECT_FALSE(PropertyList::decode(bytesOf(nestedArrays(format, limit + 1))));
    EXPECT_FALSE(PropertyList::decode(bytesOf(nestedArrays(format, 200000))));
  }
  // Deep markup of any element kind never reaches the XML library.
  std::string deepMarkup;
  for (int index = 0; index < 200000; ++index) deepMarkup += "<dict><key>k</key>";
  EXPECT_FALSE(PropertyList::decode(bytesOf(xmlDocument(deepMarkup))));
  // A plist element is no array or dictionary, so a depth count kept for those two alone would
  // miss this nesting.
  std::string nestedPlists;
  for (int index = 0; index < 100000; ++index) nestedPlists += "<plist>";
  EXPECT_FALSE(PropertyList::decode(bytesOf(xmlDocument(nestedPlists))));

  EXPECT_TRUE(PropertyList::decode(chainedArrays(limit, 1)));
  EXPECT_FALSE(PropertyList::decode(chainedArrays(limit + 1, 1)));
  EXPECT_FALSE(PropertyList::decode(chainedArrays(200000, 1)));

  PlistValue deep = PlistArray{};
  // Counting starts at 1 because the empty array is already one level; the loop ends with exactly
  // limit levels, and the extra wrap below goes one past it.
  for (int index = 1; index < limit; ++index) deep = PlistArray{deep};
  EXPECT_TRUE(PropertyList::encode(deep, PropertyList::Format::binary));
  EXPECT_TRUE(PropertyList::encode(deep, PropertyList::Format::xml));
  deep = PlistArray{deep};
  EXPECT_FALSE(PropertyList::encode(deep, PropertyList::Format::binary));
}

TEST(PropertyList, RefusesSharedReferencesThatExplode) {
  // 2^40 leaves from a few hundred bytes.
  EXPECT_FALSE(PropertyList::decode(chainedArrays(41, 2)));
  // A reference cycle: the top array holds itself.
  PlistData cycle = bytesOf("bplist00");
  // At offset 8 stands an array of one element whose reference is 0, its own index. The third byte
  // is already the offset table, at position 10, and holds that 8.
  cycle.insert(cycle.end(), {0xA1, 0x00, 0x08});
  PlistData trailer(32, 0);
  trailer[6] = 1;
  trailer[7] = 1;
  trailer[15] = 1;
  trailer[31] = 10;
  cycle.insert(cycle.end(), trailer.begin(), trailer.end());
  EXPECT_FALSE(PropertyList::decode(cycle));
}

// A megabyte whose top array refers a million times to one array of sixteen numbers: seventeen
// million values, which once filled 973 MB. What a decode may fill is bounded by its input.
PlistData megabyteFanOut() {
  // These must be constants: the braced byte lists below accept values cut from a wider integer
  // only when the compiler can see that they fit.
  constexpr std::uint32_t top = 1'000'000, inner = 16;
  PlistData bytes = bytesOf("bplist00");
  std::vector<std::uint32_t> offsets{static_cast<std::uint32_t>(bytes.size())};
  // A low half of 15 in the array marker means that the count follows as an integer, here one of
  // four bytes.
  bytes.insert(bytes.end(), {0xAF, 0x12, top >> 24, (top >> 16) & 0xFF, (top >> 8) & 0xFF, top & 0xFF});
  bytes.insert(bytes.end(), top, 0x01);
  offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
  bytes.insert(bytes.end(), {0xAF, 0x10, inner});
  bytes.insert(bytes.end(), inner, 0x02);
  offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
  bytes.insert(bytes.end(), {0x10, 0x07});
  std::uint32_t table = static_cast<std::uint32_t>(bytes.size());
  for (std::uint32_t offset : offsets)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(offset >> shift));
  PlistData trailer(32, 0);
  // Offsets need four bytes, as the second object lies past the first million, while one byte is
  // enough to refer to just three objects.
  trailer[6] = 4;
  trailer[7] = 1;
  trailer[15] = 3;
  for (int index = 0; index < 4; ++index) trailer[28 + index] = static_cast<std::uint8_t>(table >> (24 - 8 * index));
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

TEST(PropertyList, DecodedSizeIsBoundedByTheInput) {
  PlistData fanOut = megabyteFanOut();
  ASSERT_GT(fanOut.size(), 1'000'000u);
  EXPECT_FALSE(PropertyList::decode(fanOut));
  EXPECT_LE(PropertyList::decodeBudget(fanOut.size()), 18u << 20);
  // The budget grows with the input only up to a fixed ceiling, which a gigabyte has reached.
  EXPECT_EQ(PropertyList::decodeBudget(std::size_t{1} << 30), PropertyList::maximumDecodedBytes);
  // The same shape without the fan-out reads: a list of what it holds is no bigger than that.
  fanOut[8 + 2] = 0, fanOut[8 + 3] = 0, fanOut[8 + 4] = 0x10, fanOut[8 + 5] = 0;  // 4096 references
  // Only the count was overwritten, so the file's length, its offsets and therefore its budget are
  // unchanged. The decode now makes 4096 * 17 = 69632 values below the top array, still from one
  // shared array: sharing alone is no ground for refusal.
  EXPECT_TRUE(PropertyList::decode(fanOut));
  // Nor is a dense list of a megabyte, each small value its own object: the writer's usual form.
  PlistArray records;
  for (int index = 0; index < 40'000; ++index)
    records.push_back(PlistDictionary{{"id", index}, {"name", "record " + std::to_string(index)}, {"on", index % 2 == 0}});
  auto dense = PropertyList::encode(records, PropertyList::Format::binary);
  ASSERT_TRUE(dense);
  // The input must be as large as the fan-out file for its acceptance to show that the budget
  // leaves room for ordinary dense data.
  ASSERT_GT(dense->size(), 1'000'000u);
  auto decoded = PropertyList::decode(*dense);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->array()->size(), 40'000u);
}

TEST(PropertyList, FindsDictionaryMembers) {
  PlistValue value = PlistDictionary{{"a", 1}};
  ASSERT_NE(value.find("a"), nullptr);
  EXPECT_EQ(*value.find("a"), PlistValue(1));
  EXPECT_EQ(value.find("b"), nullptr);
  // Looking up a key in a value that is no dictionary gives null, just like a missing key, so
  // callers need not check the kind first.
  EXPECT_EQ(PlistValue(3).find("a"), nullptr);
}

}  // namespace
}  // namespace platform
