#include "platform/foundation/TextServices.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace platform::TextServices;

TEST(TextServices, PrecomposedAndCombiningAccentsFoldAlike) {
  const std::string precomposed = "Caff\u00E8";
  const std::string combining = "Caffe\u0300";
  EXPECT_NE(precomposed, combining);
  EXPECT_TRUE(canonicallyEquivalent(precomposed, combining));
  EXPECT_EQ(foldCaseAndDiacritics(precomposed), "caffe");
  EXPECT_EQ(foldCaseAndDiacritics(combining), "caffe");
  EXPECT_EQ(graphemeClusters(precomposed), graphemeClusters(nfc(combining)));
  EXPECT_EQ(graphemeCount(combining), 5u);
}

TEST(TextServices, FoldingRemovesCaseAndDiacriticsOnly) {
  struct Case {
    std::string input;
    std::string folded;
  };
  const Case cases[] = {
      {"\u00C9", "e"},                // É
      {"\u00DC", "u"},                // Ü
      {"\u03A9", "\u03C9"},           // Ω to ω: case only
      {"\u00DF", "ss"},               // ß folds in full
      {"\u0130", "i"},                // İ: the dot above is a mark
      {"\uFF21", "\uFF41"},           // full-width A stays full-width
      {"\u00F8", "\u00F8"},           // ø has no decomposition: kept
      {"\u00C5", "a"},                // Å
      {"\u2764\uFE0F", "\u2764\uFE0F"},  // emoji keep their presentation selector
      {"\u212B", "a"},                // the Ångström sign is canonically Å
      {"\u1E9E", "ss"},               // capital sharp s
      {"Hello", "hello"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(foldCaseAndDiacritics(item.input), item.folded) << item.input;
  }
}

TEST(TextServices, GraphemeClustersAreUserPerceivedCharacters) {
  struct Case {
    std::string text;
    std::vector<std::string> clusters;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb", {"a", "\r\n", "b"}},
      {"\U0001F1E9\U0001F1F0!", {"\U0001F1E9\U0001F1F0", "!"}},               // a flag
      {"\U0001F44D\U0001F3FDx", {"\U0001F44D\U0001F3FD", "x"}},               // skin tone
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", {"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
      {"e\u0301\u0302z", {"e\u0301\u0302", "z"}},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(graphemeClusters(item.text), item.clusters);
  }
  // Malformed bytes still split, and nothing is lost.
  std::string broken = "a\xC3\xFF" "b";
  std::string joined;
  for (const auto& cluster : graphemeClusters(broken)) {
    joined += cluster;
  }
  EXPECT_EQ(joined, broken);
}

TEST(TextServices, CharacterProperties) {
  EXPECT_TRUE(isLowercase(U'a'));
  EXPECT_FALSE(isLowercase(U'A'));
  EXPECT_TRUE(isUppercase(U'\u00C9'));
  EXPECT_TRUE(isCased(U'\u01C5'));  // title-case ǅ is cased, neither lower nor upper
  EXPECT_FALSE(isLowercase(U'\u01C5'));
  EXPECT_FALSE(isUppercase(U'\u01C5'));
  EXPECT_FALSE(isCased(U'7'));
  EXPECT_EQ(numericType(U'7'), NumericType::decimal);
  EXPECT_EQ(numericType(U'\u00B2'), NumericType::digit);
  EXPECT_EQ(numericType(U'\u00BD'), NumericType::numeric);
  EXPECT_EQ(numericType(U'\u216B'), NumericType::numeric);
  EXPECT_EQ(numericType(U'x'), NumericType::none);
  EXPECT_TRUE(isWhiteSpace(U'\u00A0'));
  EXPECT_TRUE(isWhiteSpace(U'\t'));
  EXPECT_FALSE(isWhiteSpace(U'\u200B'));
}

// ASCII text is answered without ICU; the answers must be ICU's own, control characters and
// CR LF (one character) included.
TEST(TextServices, AsciiAnswersAreIcus) {
  auto icuText = [](const std::string& text) { return icu::UnicodeString::fromUTF8(text); };
  auto utf8 = [](const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
  };
  for (char32_t c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    auto scalar = static_cast<UChar32>(c);
    EXPECT_EQ(isLowercase(c), static_cast<bool>(u_hasBinaryProperty(scalar, UCHAR_LOWERCASE)));
    EXPECT_EQ(isUppercase(c), static_cast<bool>(u_hasBinaryProperty(scalar, UCHAR_UPPERCASE)));
    EXPECT_EQ(isCased(c), static_cast<bool>(u_hasBinaryProperty(scalar, UCHAR_CASED)));
    EXPECT_EQ(isWhiteSpace(c), static_cast<bool>(u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE)));
    EXPECT_EQ(numericType(c) == NumericType::decimal, u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) == U_NT_DECIMAL);
  }
  std::string everyCharacter;
  for (int c = 1; c < 0x80; ++c) everyCharacter += static_cast<char>(c);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  for (const std::string& text : {everyCharacter, std::string("a\r\nb"), std::string("\r\r\n\n\r"), std::string(" Mail\t2 ")}) {
    icu::UnicodeString value = icuText(text);
    EXPECT_EQ(lowercased(text), utf8(icu::UnicodeString(value).toLower(icu::Locale::getRoot())));
    EXPECT_EQ(uppercased(text), utf8(icu::UnicodeString(value).toUpper(icu::Locale::getRoot())));
    EXPECT_EQ(foldCaseAndDiacritics(text), utf8(icu::UnicodeString(value).foldCase()));
    EXPECT_EQ(nfd(text), utf8(icu::Normalizer2::getNFDInstance(status)->normalize(value, status)));
    // ASCII is one byte a character, so ICU's UTF-16 offsets are the byte offsets.
    std::vector<std::size_t> expected{0};
    characters->setText(value);
    characters->first();
    for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next()) {
      expected.push_back(static_cast<std::size_t>(end));
    }
    EXPECT_EQ(graphemeBoundaries(text), expected);
  }
  EXPECT_FALSE(canonicallyEquivalent("Mail", "mail"));
  EXPECT_EQ(trimmingWhitespace("\t Mail \x0b"), "Mail \x0b");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\t Mail \x0b\r\n"), "Mail");
}

TEST(TextServices, LocalizedStandardOrder) {
  EXPECT_EQ(localizedStandardCompare("File 2", "File 10", "en"), std::weak_ordering::less);
  EXPECT_EQ(localizedStandardCompare("Mail", "Maps", "en"), std::weak_ordering::less);
  EXPECT_EQ(localizedStandardCompare("Mac 2", "mac 3", "en"), std::weak_ordering::less);
  EXPECT_EQ(localizedStandardCompare("safari", "Safari", "en"), std::weak_ordering::equivalent);
  EXPECT_EQ(localizedStandardCompare("b", "a", "da-DK"), std::weak_ordering::greater);
  // Danish puts å after z; English does not.
  EXPECT_EQ(localizedStandardCompare("\u00E5", "z", "da_DK"), std::weak_ordering::greater);
  EXPECT_EQ(localizedStandardCompare("\u00E5", "z", "en"), std::weak_ordering::less);
}

// Keys stand in for the comparison wherever names are ordered many times: for any two texts
// the keys must say what the comparison says, in the sign and in equality.
TEST(TextServices, SortKeysOrderAsTheComparisonDoes) {
  auto keyOrder = [](const std::string& a, const std::string& b) {
    // Unsigned bytes, a key before the longer keys it begins, as std::string compares them.
    int order = a.compare(b);
    return order < 0 ? std::weak_ordering::less : order > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
  };
  const std::vector<std::string> texts = {
      "",
      "Program 2",
      "Program 10",
      "Program 02",      // equal in value to "Program 2"
      "Program 2 Writer",
      "Program 10 Writer",
      "program 2",       // case aside
      "PROGRAM 2",
      "Cafe",
      "Caf\u00E9",       // é precomposed
      "Cafe\u0301",      // é with a combining accent
      "\u00C6ble",       // Æble
      "\u00E6ble",
      "\u00D8l",
      "\u00F8l",
      "\u00C5rhus",
      "Aarhus",
      "zebra",
      "Zebra",
      "Mail",
      "Maps",
      "Mac 2",
      "mac 3",
      "12",
      "9",
      "a b",
      "a\tb",
      "ab",
      " ",
      "\u4E2D\u6587",    // Han
      "\U0001F600",      // an emoji
      std::string("a\0b", 3),
      "\xFF\xFE",        // malformed bytes read as U+FFFD
      "a\xC3",           // a truncated sequence
      "\xEF\xBF\xBD",    // U+FFFD itself
  };
  for (const char* locale : {"en", "da_DK", "de"}) {
    for (const auto& a : texts) {
      const std::string keyA = localizedStandardSortKey(a, locale);
      for (const auto& b : texts) {
        EXPECT_EQ(keyOrder(keyA, localizedStandardSortKey(b, locale)), localizedStandardCompare(a, b, locale))
            << locale << ": \"" << a << "\" vs \"" << b << "\"";
      }
    }
  }
  // Danish å after z, and keys of equal names equal.
  EXPECT_GT(localizedStandardSortKey("\u00E5", "da_DK"), localizedStandardSortKey("z", "da_DK"));
  EXPECT_EQ(localizedStandardSortKey("Safari"), localizedStandardSortKey("safari"));
  // A key far longer than any name's still holds the whole text.
  const std::string longName(600, 'x');
  EXPECT_EQ(keyOrder(localizedStandardSortKey(longName), localizedStandardSortKey(longName + "x")),
            std::weak_ordering::less);

  // Random texts of few characters, so that prefixes, digit runs and ties between them come up.
  const std::string pieces[] = {"a", "A", "\u00E5", "\u00E6", "\u00F8", "z", "0", "1", "9", " ", "e\u0301",
                                "\u00E9", "-", "\xC3", "\xFF", "ss", "\u00DF"};
  std::mt19937 random(31);
  std::vector<std::string> made;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 7); n > 0; --n) text += pieces[random() % std::size(pieces)];
    made.push_back(std::move(text));
  }
  for (std::size_t i = 0; i + 1 < made.size(); ++i) {
    for (std::size_t j : {i + 1, (i * 7 + 3) % made.size()}) {
      EXPECT_EQ(keyOrder(localizedStandardSortKey(made[i]), localizedStandardSortKey(made[j])),
                localizedStandardCompare(made[i], made[j]))
          << "\"" << made[i] << "\" vs \"" << made[j] << "\"";
    }
  }
}

TEST(TextServices, TrimmingAndCaseMappings) {
  EXPECT_EQ(trimmingWhitespace(" \t\u00A0hi there\u2003 "), "hi there");
  EXPECT_EQ(trimmingWhitespace("\nhi\n"), "\nhi\n");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\r\n hi \u2028"), "hi");
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \n "), "");
  EXPECT_EQ(lowercased("\u00C9COLE"), "\u00E9cole");
  EXPECT_EQ(uppercased("stra\u00DFe"), "STRASSE");
}

TEST(TextServices, EncodingConversions) {
  const std::string text = "a\u00E9\U0001F600";
  EXPECT_EQ(utf16(text), u"a\u00E9\U0001F600");
  EXPECT_EQ(utf8(utf16(text)), text);
  EXPECT_EQ(scalars(text), U"a\u00E9\U0001F600");
  EXPECT_EQ(utf8(scalars(text)), text);
  EXPECT_TRUE(isValidUtf8(text));
  EXPECT_FALSE(isValidUtf8("\xC3"));
  EXPECT_EQ(scalars("\xC3x"), U"\uFFFDx");
  EXPECT_EQ(firstScalar("\u00E9x"), U'\u00E9');
  EXPECT_TRUE(isSingleScalar("\u00E9"));
  EXPECT_FALSE(isSingleScalar("e\u0301"));
}

}  // namespace
