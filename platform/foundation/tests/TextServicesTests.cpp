#include "platform/foundation/TextServices.h"

#include <gtest/gtest.h>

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
