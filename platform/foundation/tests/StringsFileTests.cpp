/*
 * Feeds property-list text to the parser as bytes and compares the resulting values. parse accepts
 * a value of various kinds, table insists on a dictionary, and both answer with an empty result
 * when the input is refused. The same sample is read in several encodings, and the UTF conversions
 * that the helpers lean on are tested separately at the end.
 */
#include "platform/foundation/StringsFile.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

PlistData bytesOf(std::string_view text) { return PlistData(text.begin(), text.end()); }

// The text as UTF-16 with a byte-order mark.
PlistData utf16(std::string_view utf8, bool littleEndian) {
  PlistData bytes = littleEndian ? PlistData{0xFF, 0xFE} : PlistData{0xFE, 0xFF};
  for (char16_t unit : StringsFile::utf16FromUtf8(utf8)) {
    std::uint8_t high = static_cast<std::uint8_t>(unit >> 8);
    std::uint8_t low = static_cast<std::uint8_t>(unit & 0xFF);
    // For R, U+0052, this writes 52 00 in little-endian order and 00 52 in big-endian order.
    bytes.push_back(littleEndian ? low : high);
    bytes.push_back(littleEndian ? high : low);
  }
  return bytes;
}

constexpr std::string_view sample =
    "/* Bundle name */\n"
    "\"CFBundleDisplayName\" = \"Lommeregner 😀\";\n"
    "// a line comment\n"
    "CFBundleName = Regner;\n"
    "\"escapes\" = \"tab\\there \\\"quoted\\\" back\\\\slash \\U00e6\\UD83D\\uDE00 \\101 line\\nbreak\";\n"
    "'single' = 'it';\n"
    "\"Same\";\n";

TEST(StringsFile, ReadsStringsFilesInEveryEncoding) {
  std::map<std::string, std::string, std::less<>> expected{
      {"CFBundleDisplayName", "Lommeregner 😀"},
      {"CFBundleName", "Regner"},
      {"escapes", "tab\there \"quoted\" back\\slash æ😀 A line\nbreak"},
      {"single", "it"},
      {"Same", "Same"},
  };
  std::string text(sample);
  std::vector<PlistData> encodings{bytesOf(text), bytesOf("\xEF\xBB\xBF" + text), utf16(text, true),
                                   utf16(text, false)};
  PlistData noMark = utf16(text, true);
  // Without its two mark bytes the text is still little-endian UTF-16, and the parser has to
  // recognise that from the content.
  noMark.erase(noMark.begin(), noMark.begin() + 2);
  encodings.push_back(noMark);
  for (const auto& bytes : encodings) {
    EXPECT_EQ(StringsFile::table(bytes), expected);
  }
}

TEST(StringsFile, ReadsTheNestedForms) {
  // The comma after the last list item adds no element, and the space inside the data is skipped,
  // giving the bytes 0F A3 B2.
  auto value = StringsFile::parse(bytesOf("{ list = (a, \"b c\", (), {},); data = <0fA3 b2>; empty = \"\"; }"));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, (PlistValue(PlistDictionary{
                        {"list", PlistArray{"a", "b c", PlistArray{}, PlistDictionary{}}},
                        {"data", PlistData{0x0F, 0xA3, 0xB2}},
                        {"empty", ""},
                    })));
  // Text holding nothing but comments and blanks is an empty dictionary, not an error.
  EXPECT_EQ(StringsFile::parse(bytesOf("  /* nothing */ ")), PlistValue(PlistDictionary{}));
  EXPECT_EQ(StringsFile::parse(bytesOf("\"just a string\"")), PlistValue("just a string"));
}

TEST(StringsFile, RefusesMalformedText) {
  const char* broken[] = {
      "\"a\" = \"b\"",        // no semicolon
      "\"a\" = \"b",          // unterminated string
      "\"a\" = ;",            // no value
      "/* open comment",      //
      "{ a = b; ",            // no closing brace
      "( a, b",               //
      "( a b )",              // no comma
      "<0fa>",                // odd hex digits
      "<0fzz>",               //
      "\"a\" = \"b\"; }",     // stray brace
      "\"bad \xC3\x28\" = x;",  // invalid UTF-8
      "\"a\\",                // escape at the end
  };
  for (const char* text : broken) {
    // The text is printed on failure to show which case was accepted.
    EXPECT_FALSE(StringsFile::parse(bytesOf(text))) << text;
  }
  EXPECT_FALSE(StringsFile::parse(PlistData{0xFF, 0xFE, 0x41}));  // torn UTF-16 unit
  EXPECT_FALSE(StringsFile::table(bytesOf("(a, b)")));           // no dictionary
}

TEST(StringsFile, ConvertsBetweenUtfForms) {
  EXPECT_EQ(StringsFile::utf8FromUtf16(u"a\xD83D\xDE00z"), "a😀z");
  // A high surrogate with no low one after it becomes U+FFFD, and the x that follows is kept.
  EXPECT_EQ(StringsFile::utf8FromUtf16(std::u16string_view(u"\xD83Dx", 2)), "\xEF\xBF\xBDx");
  // C3 opens a two-byte sequence that 28 cannot continue, so C3 alone is replaced and 28 is read
  // as a parenthesis. The parser, by contrast, refuses text with these bytes.
  EXPECT_EQ(StringsFile::utf16FromUtf8("\xC3\x28"), u"\xFFFD(");
  EXPECT_EQ(StringsFile::utf16FromUtf8("ø😀"), u"ø\xD83D\xDE00");
}

}  // namespace
}  // namespace platform
